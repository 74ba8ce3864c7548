/*
 * Replaces every form of the global operator new and delete with malloc/free-based versions, and
 * counts each operator new call into the windows open on the calling thread. Windows form a
 * per-thread stack linked through mOuter: constructing one makes it tInnermost, destroying it
 * restores the window it was opened in, so windows must end in the reverse order of their opening.
 * countAllocation walks that chain, so an allocation made inside nested windows counts in each of
 * them. The nothrow forms reuse the throwing helpers and turn bad_alloc into null, and every
 * delete form calls free, which releases memory from both malloc and aligned_alloc.
 */
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace kq::test
{

namespace
{
// The innermost open window of this thread; trivially initialised, so safe to
// reach from operator new at any point of a thread's life.
thread_local AllocationWindow* tInnermost = nullptr;
} // namespace

// With no window open on this thread the loop body never runs, so allocations outside windows cost
// only one null check.
void detail::countAllocation() noexcept
{
    for (AllocationWindow* w = tInnermost; w != nullptr; w = w->mOuter)
        ++w->mCount;
}

AllocationWindow::AllocationWindow() : mOuter(tInnermost)
{
    tInnermost = this;
}

AllocationWindow::~AllocationWindow()
{
    // Popping to mOuter rather than to null is what lets an inner window close while the outer one
    // keeps counting.
    tInnermost = mOuter;
}

int countProbeAllocation()
{
    AllocationWindow window;
    // The volatile pointer keeps the compiler from removing the new/delete pair, so the result
    // shows whether the counting operator new is installed at all.
    int* volatile probe = new int(1);
    delete probe;
    return window.count();
}

} // namespace kq::test

namespace
{

void* allocate(std::size_t size)
{
    kq::test::detail::countAllocation();
    // A zero size is raised to 1 so that malloc's possible null return for zero bytes is never
    // mistaken for failure; operator new must return a distinct non-null pointer.
    if (void* p = std::malloc(std::max<std::size_t>(size, 1))) return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align)
{
    // The count is taken before the allocation, so an attempt that fails and throws is still
    // counted.
    kq::test::detail::countAllocation();
    const auto a = static_cast<std::size_t>(align);
    // aligned_alloc wants a size that is a multiple of the alignment
    if (void* p = std::aligned_alloc(a, (std::max<std::size_t>(size, 1) + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t align)
{
    return allocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align)
{
    return allocateAligned(size, align);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // allocate throws bad_alloc when malloc fails; catching it here lets this noexcept form report
    // failure as null instead.
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAligned(size, align);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAligned(size, align);
    }
    catch (...)
    {
        return nullptr;
    }
}
// free accepts null, so deleting a null pointer through any of these forms does nothing.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
