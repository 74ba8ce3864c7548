#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace kq
{

class Timers;

// Calls a function every periodMs milliseconds, a set number of times or until
// stopped, driven by the shared kq::Timers tick (16 ms). A timer fires on the
// first tick at or after last call + period. Constructed stopped; registered with
// the shared driver from construction to destruction.
//
// The fields are the timer's state; start, callOnce and stop set them under the
// timer's mutex. Code on the ticking thread may also write them directly (a
// start delay written after callOnce pushes the pending call back).
class Timer
{
public:
    Timer();
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Repeats f every periodMs until stopped; the first call comes one period
    // after now. [main-thread]
    void start(std::function<void()> f, int64_t periodMs);
    // One call of f one period after now, then the timer is stopped. [main-thread]
    void callOnce(std::function<void()> f, int64_t periodMs);
    // No further calls until started again; safe inside the timer's own
    // callback. [main-thread]
    void stop();
    // Pushes a pending call back: on the next tick the timer's next call is set
    // delayMs after that tick (a stopped timer stays stopped). [main-thread]
    void setStartDelay(int64_t delayMs);

    bool isActive() const;
    // The driver's clock, 100-ns units.
    int64_t now() const;

    // 0 stopped, > 0 calls left, < 0 repeat until stopped.
    int count{0};
    std::function<void()> callback;
    int64_t periodMs{0};
    // When > 0 on a running timer, the next tick sets lastCallTime so that the
    // next call comes startDelayMs after that tick, and clears it.
    int64_t startDelayMs{0};
    int64_t lastCallTime{0}; // 100-ns units of the driver's clock

private:
    friend class Timers;

    mutable std::mutex mMutex;
    std::atomic<Timers*> mTimers{nullptr}; // cleared when its driver goes away first
};

} // namespace kq
