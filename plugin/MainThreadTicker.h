#pragma once

// Ticks the shared timer driver on the host's main thread every 16 ms, so that
// every kq::Timer of the plug-in (the engine's message drain, parameter sync
// and program changes) runs there. When the host offers "clap.timer-support",
// a host timer of 16 ms does it (the host calls the plug-in's on_timer);
// otherwise a small thread of our own asks for request_callback every 16 ms
// and the tick happens in on_main_thread. A host with neither gets no ticks.

#include <condition_variable>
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

    // Starts ticking the driver for this host; a running ticker is stopped
    // first. [main-thread]
    void start(const clap_host_t* host, kq::Timers* driver);
    // No ticks after this returns: the host timer is unregistered, the thread
    // joined. [main-thread]
    void stop();

    // The host's timer call: ticks when the id is ours. [main-thread]
    void onTimer(clap_id timerId);
    // The host's on_main_thread: ticks when the callback thread asked for it.
    // [main-thread]
    void onMainThread();

    bool usesHostTimer() const { return mHostTimer != nullptr; }
    bool usesCallbackThread() const { return mThread.joinable(); }

private:
    void threadMain();

    const clap_host_t* mHost{nullptr};
    kq::Timers* mDriver{nullptr};
    const clap_host_timer_support_t* mHostTimer{nullptr}; // set while a host timer is registered
    clap_id mTimerId{CLAP_INVALID_ID};

    std::thread mThread;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStopping{false}; // guarded by mMutex
};
