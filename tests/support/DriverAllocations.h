#pragma once

// The leak checker's switches, present only in sanitized builds.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace kq::test
{

// Mesa and LLVM allocate caches while a GL context is made and while it draws
// that live until the process ends; their code keeps no frame pointers, so the
// leak checker can neither attribute nor suppress them by library. Allocations
// of this thread inside the scope are not checked; tests check our own teardown
// with the count of live NanoVG contexts instead.
struct DriverAllocations
{
    DriverAllocations()
    {
        if (__lsan_disable) __lsan_disable();
    }
    ~DriverAllocations()
    {
        if (__lsan_enable) __lsan_enable();
    }
    DriverAllocations(const DriverAllocations&) = delete;
    DriverAllocations& operator=(const DriverAllocations&) = delete;
};

} // namespace kq::test
