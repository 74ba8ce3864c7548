#pragma once

#include <cstdint>

#include "core/messages/Timers.h"

namespace kq::test
{

// Drives the shared timer driver on a fake clock: holds one reference to it
// (as a plug-in instance does), gives it a clock that only this object moves,
// starts it in main-thread mode and ticks it every 16 fake milliseconds. Timers
// made while it lives (widgets' scroll timers included) fire on those ticks,
// on the test's thread. One at a time.
class FakeTimerClock
{
public:
    FakeTimerClock();
    ~FakeTimerClock();
    FakeTimerClock(const FakeTimerClock&) = delete;
    FakeTimerClock& operator=(const FakeTimerClock&) = delete;

    // Moves the clock forward by ms in whole ticks of 16 ms (the last one
    // shorter when ms is not a multiple), ticking the driver after each.
    void advanceMs(int64_t ms);
    // Milliseconds since construction.
    int64_t elapsedMs() const { return (mNow - kStart) / Timers::kTicksPerMs; }

private:
    static constexpr int64_t kStart = 1'000'000'000;
    int64_t mNow = kStart;
    Timers* mDriver = nullptr;
};

} // namespace kq::test
