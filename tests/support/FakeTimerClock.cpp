/*
 * Pins the shared timer driver to a fake clock that only advanceMs moves, and clears the clock
 * lambda, which captures this, before releasing the driver.
 */
#include "tests/support/FakeTimerClock.h"

#include <algorithm>

namespace kq::test
{

FakeTimerClock::FakeTimerClock()
{
    mDriver = acquireSharedTimers();
    mDriver->setClock([this] { return mNow; });
    mDriver->start(true);
}

FakeTimerClock::~FakeTimerClock()
{
    mDriver->setClock(nullptr);
    releaseSharedTimers();
}

void FakeTimerClock::advanceMs(int64_t ms)
{
    while (ms > 0)
    {
        // For example, advancing 40 ms gives steps of 16, 16 and 8 ms, with a tick after each.
        const int64_t step = std::min<int64_t>(ms, Timers::kTickIntervalMs);
        mNow += step * Timers::kTicksPerMs;
        ms -= step;
        Timers::tickMainThreadDriver();
    }
}

} // namespace kq::test
