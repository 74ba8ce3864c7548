#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace kq
{

class Timer;

// The process-wide timer driver. Every kq::Timer registers here; each tick calls
// the timers whose period has elapsed. In main-thread mode the plug-in layer
// calls tickMainThreadDriver every kTickIntervalMs from the host's main thread,
// so every callback runs there; worker-thread mode ticks from a thread of its
// own. Time comes from a steady clock (or an injected one) in 100-ns units, so
// wall-clock jumps neither stall nor rush timers. Should the clock itself jump,
// a leap forward makes each due timer fire once (not once per missed period)
// and a step back counts as no time passing, so no timer waits out the step.
//
// Callbacks run with no lock held: a callback may stop, start, create or destroy
// timers (its own included) and may drop the last reference to the driver.
class Timers
{
public:
    using Clock = std::function<int64_t()>; // current time in 100-ns units

    static constexpr int64_t kTicksPerMs = 10000;
    static constexpr int kTickIntervalMs = 16;

    Timers();
    ~Timers();
    Timers(const Timers&) = delete;
    Timers& operator=(const Timers&) = delete;

    // Records the mode; does nothing more when already running. Main-thread mode
    // makes this the driver that tickMainThreadDriver ticks; worker-thread mode
    // starts the worker (std::system_error when the thread cannot be made).
    // [main-thread]
    void start(bool mainThread);

    // Stops ticking: clears the running flag, detaches this driver from
    // tickMainThreadDriver, joins the worker (detaches it when called from it).
    void stop();

    bool isRunning() const { return mRunning.load(std::memory_order_acquire); }
    bool isMainThreadMode() const { return mMainThreadMode; }

    // Runs the due timers once: a timer fires when now - last call >= period, at
    // most once per tick. A tick entered from inside one of its callbacks does
    // nothing. [main-thread] in main-thread mode
    void tick();

    // Ticks the driver that was started in main-thread mode; nothing when there
    // is none (never started, or stopped since). [main-thread]
    static void tickMainThreadDriver();

    // Replaces the clock (tests inject a fake one). Set it before timers start.
    void setClock(Clock clock);
    // The clock reading plus every backward step seen so far: never decreases.
    int64_t now() const;
    // The default clock: std::chrono::steady_clock in 100-ns units.
    static int64_t steadyNow();

    size_t timerCount() const;

private:
    friend class Timer;
    friend void resetSharedTimers(Timers*);
    friend void releaseSharedTimers();

    void addTimer(Timer* t);
    void removeTimer(Timer* t);
    // Runs one tick; false when the driver deleted itself during the tick.
    bool tickAndSurvive();
    // now() with mMutex held.
    int64_t monotonicNow() const;
    void threadMain();
    // Stops and deletes d, or defers the deletion to the end of the tick that
    // d is running on this thread.
    static void retire(Timers* d);

    mutable std::mutex mMutex;         // guards everything below but mRunning
    std::atomic<bool> mRunning{false}; // written by start/stop, read by the worker
    bool mMainThreadMode{false};
    std::set<Timer*> mTimers;
    std::thread mThread;
    Clock mClock;
    mutable int64_t mLastReading{0}; // last raw clock value
    mutable int64_t mBackSteps{0};   // sum of the backward steps of the clock
    mutable bool mHaveReading{false};

    // Tick state.
    std::vector<Timer*> mDue; // this tick's timers; destroyed ones are nulled
    bool mTicking{false};
    std::thread::id mTickThread;
    Timer* mRunningTimer{nullptr}; // timer whose callback runs right now
    std::condition_variable mCallbackDone;
    bool mDeleteAfterTick{false};
};

// Replaces the shared driver with d (may be null); the previous one is stopped
// and deleted. Only for the reference counting below: timers registered with
// the previous driver are detached from it. [thread-safe]
void resetSharedTimers(Timers* d);

// Takes one reference to the shared driver, creating a fresh one (not running)
// for the first; returns it. Every kq::Timer holds one, and every plug-in
// instance holds one for its whole life. [thread-safe]
Timers* acquireSharedTimers();

// Drops one reference; the last one stops and deletes the driver. [thread-safe]
void releaseSharedTimers();

// The current shared driver, null when none; takes no reference. [thread-safe]
Timers* sharedTimers();

} // namespace kq
