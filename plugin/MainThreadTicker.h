#pragma once

// Runs a tick on the host's main thread every period: the shared timer driver
// every 16 ms, so that every kq::Timer of the plug-in (the engine's message
// drain, parameter sync and program changes) runs there, or the editor's frame.
// When the host offers "clap.timer-support", a host timer of that period does
// it (the host calls the plug-in's on_timer); otherwise a small thread of our
// own asks for request_callback every period and the tick happens in the
// on_main_thread that follows. A host with neither gets no ticks.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "clap/ext/timer-support.h"
#include "clap/host.h"

namespace kq
{
class Timers;
}

class MainThreadTicker
{
public:
    static constexpr uint32_t kPeriodMs = 16;

    MainThreadTicker() = default;
    ~MainThreadTicker();
    MainThreadTicker(const MainThreadTicker&) = delete;
    MainThreadTicker& operator=(const MainThreadTicker&) = delete;

    using Tick = std::function<void()>;

    // Starts ticking the driver for this host every kPeriodMs; a running
    // ticker is stopped first. [main-thread]
    void start(const clap_host_t* host, kq::Timers* driver);
    // The same for any tick and period. [main-thread]
    void start(const clap_host_t* host, uint32_t periodMs, Tick tick);
    // No ticks after this returns: the host timer is unregistered, the thread
    // joined. [main-thread]
    void stop();

    // The host's timer call: ticks when the id is ours. [main-thread]
    void onTimer(clap_id timerId);
    // The host's on_main_thread: ticks when the callback thread asked for it
    // since the last tick. [main-thread]
    void onMainThread();

    bool usesHostTimer() const { return mHostTimer != nullptr; }
    bool usesCallbackThread() const { return mThread.joinable(); }

private:
    void threadMain();

    const clap_host_t* mHost{nullptr};
    Tick mTick;
    uint32_t mPeriodMs{kPeriodMs};
    std::atomic<bool> mAsked{false}; // set by the thread before request_callback
    const clap_host_timer_support_t* mHostTimer{nullptr}; // set while a host timer is registered
    clap_id mTimerId{CLAP_INVALID_ID};

    std::thread mThread;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStopping{false}; // guarded by mMutex
};
