#pragma once

// Allocation counting for tests that prove a path allocates nothing. Linking
// AllocationCounter.cpp (any use of AllocationWindow pulls it in) replaces
// every form of the global operator new and delete in the test binary with
// malloc/free-based versions, so AddressSanitizer still checks the memory.
// Unarmed, the replacements only allocate.

namespace kq::test
{

namespace detail
{
void countAllocation() noexcept;
}

// Counts the calls of the global operator new (every form) made while it is
// alive by the thread that made it; other threads are not counted. Windows on
// one thread may nest: an allocation counts in every open window of its thread.
class AllocationWindow
{
public:
    AllocationWindow();
    ~AllocationWindow();
    AllocationWindow(const AllocationWindow&) = delete;
    AllocationWindow& operator=(const AllocationWindow&) = delete;

    // Allocations counted so far.
    int count() const { return mCount; }

private:
    friend void detail::countAllocation() noexcept;

    AllocationWindow* mOuter; // the window this one was opened in, or null
    int mCount{0};
};

// Allocations counted in a window around one new int that the compiler may not
// remove (its pointer passes through a volatile): 1 when the counting operator
// new is installed, whatever the optimisation level.
int countProbeAllocation();

} // namespace kq::test
