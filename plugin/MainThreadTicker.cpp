/*
 * Drives a tick callback on the host's main thread. It uses a registered host timer when the host
 * can give one, and otherwise a private thread that wakes every period and calls request_callback.
 * start always stops first, so only one source is live at a time. stop unregisters the timer,
 * wakes and joins the thread, and clears the pending request. onTimer and onMainThread each check
 * that their own source is the active one, and mAsked carries the thread's request to the next
 * on_main_thread.
 */
#include "plugin/MainThreadTicker.h"

#include <chrono>
#include <cstring>

#include "core/messages/Timers.h"

MainThreadTicker::~MainThreadTicker()
{
    stop();
}

void MainThreadTicker::start(const clap_host_t* host, kq::Timers* driver)
{
    // A null driver only stops the ticker, since there is nothing to tick.
    if (!driver)
    {
        stop();
        return;
    }
    start(host, kPeriodMs, [driver] { driver->tick(); });
}

void MainThreadTicker::start(const clap_host_t* host, uint32_t periodMs, Tick tick)
{
    stop();
    mHost = host;
    mTick = std::move(tick);
    // A zero period would make wait_for return at once and loop without pause, so it becomes 1 ms.
    mPeriodMs = periodMs > 0 ? periodMs : 1;
    if (!host || !mTick) return;

    const auto* timerSupport = host->get_extension
                                   ? static_cast<const clap_host_timer_support_t*>(
                                         host->get_extension(host, CLAP_EXT_TIMER_SUPPORT))
                                   : nullptr;
    if (timerSupport && timerSupport->register_timer)
    {
        clap_id id = CLAP_INVALID_ID;
        // Registration counts only when the host reports success and also hands back a valid id;
        // otherwise the callback thread is tried next.
        if (timerSupport->register_timer(host, mPeriodMs, &id) && id != CLAP_INVALID_ID)
        {
            mHostTimer = timerSupport;
            mTimerId = id;
            return;
        }
    }

    if (!host->request_callback) return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Cleared under the lock before the thread starts, so the flag left by an earlier stop
        // does not end the new thread at once.
        mStopping = false;
    }
    try
    {
        mThread = std::thread(&MainThreadTicker::threadMain, this);
    }
    catch (...)
    {
        // No thread: the timers do not run; the instance still works for audio.
    }
}

void MainThreadTicker::stop()
{
    if (mHostTimer)
    {
        if (mHostTimer->unregister_timer) mHostTimer->unregister_timer(mHost, mTimerId);
        mHostTimer = nullptr;
        mTimerId = CLAP_INVALID_ID;
    }
    if (mThread.joinable())
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStopping = true;
        }
        mWake.notify_all();
        mThread.join();
    }
    // A request posted by the joined thread is dropped, so no late on_main_thread produces a tick
    // after stop.
    mAsked.store(false);
}

void MainThreadTicker::onTimer(clap_id timerId)
{
    if (mHostTimer && timerId == mTimerId && mTick) mTick();
}

void MainThreadTicker::onMainThread()
{
    if (mThread.joinable() && mAsked.exchange(false) && mTick) mTick();
}

void MainThreadTicker::threadMain()
{
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mStopping)
    {
        // With a predicate, wait_for returns true only once mStopping is set, so a stop during the
        // wait ends the loop without another request.
        if (mWake.wait_for(lock, std::chrono::milliseconds(mPeriodMs),
                           [this] { return mStopping; }))
            break;
        // The lock is released around request_callback, so stop can take it and set mStopping
        // without waiting on the host.
        lock.unlock();
        mAsked.store(true);
        mHost->request_callback(mHost);
        lock.lock();
    }
}
