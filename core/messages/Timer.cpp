/*
 * Binds each timer to the shared driver for the timer's whole life. Construction takes a driver
 * reference and registers; destruction unregisters, then drops the reference, which may delete the
 * driver. The control methods only rewrite the timer's fields under its mutex, and the driver's
 * tick reads them to decide when to call.
 */
#include "core/messages/Timer.h"

#include "core/messages/Timers.h"

namespace kq
{

Timer::Timer()
{
    Timers* d = acquireSharedTimers();
    lastCallTime = d->now();
    mTimers.store(d, std::memory_order_release);
    d->addTimer(this);
}

Timer::~Timer()
{
    if (Timers* d = mTimers.load(std::memory_order_acquire)) d->removeTimer(this);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        callback = nullptr;
    }
    releaseSharedTimers();
}

int64_t Timer::now() const
{
    Timers* d = mTimers.load(std::memory_order_acquire);
    return d ? d->now() : Timers::steadyNow();
}

void Timer::start(std::function<void()> f, int64_t period)
{
    // The clock is read before the timer's mutex is taken, because ticks take the driver's mutex
    // and then the timer's; the reverse order could deadlock.
    const int64_t t = now();
    std::lock_guard<std::mutex> lock(mMutex);
    callback = std::move(f);
    periodMs = period;
    startDelayMs = 0;
    lastCallTime = t;
    count = -1;
}

void Timer::callOnce(std::function<void()> f, int64_t period)
{
    const int64_t t = now();
    std::lock_guard<std::mutex> lock(mMutex);
    callback = std::move(f);
    periodMs = period;
    startDelayMs = 0;
    lastCallTime = t;
    count = 1;
}

void Timer::stop()
{
    std::lock_guard<std::mutex> lock(mMutex);
    count = 0;
}

void Timer::setStartDelay(int64_t delayMs)
{
    std::lock_guard<std::mutex> lock(mMutex);
    startDelayMs = delayMs;
}

bool Timer::isActive() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return count != 0;
}

} // namespace kq
