/*
 * Runs the process-wide timer driver. Each tick snapshots the registered timers, fires those whose
 * period has elapsed on a clock that never goes back, and calls their callbacks with no lock held.
 * Timers register and unregister under the driver's mutex, and unregistering waits out a callback
 * of that timer running on another thread. A spin-locked reference count creates the shared driver
 * for its first user and retires it with the last. The deletion is deferred to the end of a tick
 * when the retiring call comes from that tick's own thread.
 */
#include "core/messages/Timers.h"

#include <chrono>

#include "core/messages/SpinLock.h"
#include "core/messages/Timer.h"

namespace kq
{

namespace
{

// Process-wide record of the shared driver, guarded by a spin lock that is
// held for a few instructions and never while a mutex is taken.
SpinLock gSpin;
Timers* gCurrentDriver = nullptr;
int gReferenceCount = 0;

// The driver that tickMainThreadDriver ticks; cleared when that driver stops.
std::atomic<Timers*> gMainThreadDriver{nullptr};

} // namespace

int64_t Timers::steadyNow()
{
    using namespace std::chrono;
    // Converts steady-clock ticks to units of 1/10,000,000 s, the driver's 100-ns units.
    return duration_cast<duration<int64_t, std::ratio<1, 10000000>>>(
               steady_clock::now().time_since_epoch())
        .count();
}

Timers::Timers() : mClock(&Timers::steadyNow) {}

Timers::~Timers()
{
    stop();
    std::lock_guard<std::mutex> lock(mMutex);
    // Registered timers outlive their driver here; nulling their pointer makes their now() fall
    // back to the steady clock and makes their destructor skip unregistering.
    for (Timer* t : mTimers)
        t->mTimers.store(nullptr, std::memory_order_release);
}

void Timers::setClock(Clock clock)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mClock = clock ? std::move(clock) : Clock(&Timers::steadyNow);
    mHaveReading = false;
    mBackSteps = 0;
}

int64_t Timers::now() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return monotonicNow();
}

int64_t Timers::monotonicNow() const
{
    const int64_t reading = mClock();
    // Example: readings 100, 80, 90 build up back steps of 20 and return 100, 100, 110.
    if (mHaveReading && reading < mLastReading) mBackSteps += mLastReading - reading;
    mLastReading = reading;
    mHaveReading = true;
    return reading + mBackSteps;
}

size_t Timers::timerCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTimers.size();
}

void Timers::start(bool mainThread)
{
    mMainThreadMode = mainThread;
    if (isRunning()) return;
    if (mainThread)
    {
        mRunning.store(true, std::memory_order_release);
        gMainThreadDriver.store(this, std::memory_order_release);
    }
    else
    {
        // Set before the thread exists so that threadMain's first loop check passes; it is reset
        // and the exception rethrown when the thread cannot be made.
        mRunning.store(true, std::memory_order_release);
        try
        {
            mThread = std::thread(&Timers::threadMain, this);
        }
        catch (...)
        {
            mRunning.store(false, std::memory_order_release);
            throw;
        }
    }
}

void Timers::stop()
{
    mRunning.store(false, std::memory_order_release);
    Timers* self = this;
    // Clears the main-thread slot only when it still points to this driver, leaving another
    // started driver in place.
    gMainThreadDriver.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    if (mThread.joinable())
    {
        if (mThread.get_id() == std::this_thread::get_id())
        {
            mThread.detach(); // a callback on the worker stopped its own driver
        }
        else
        {
            mThread.join();
        }
    }
}

void Timers::tickMainThreadDriver()
{
    if (Timers* d = gMainThreadDriver.load(std::memory_order_acquire)) d->tick();
}

void Timers::tick()
{
    tickAndSurvive();
}

bool Timers::tickAndSurvive()
{
    std::unique_lock<std::mutex> lock(mMutex);
    if (mTicking) return true;
    const int64_t now = monotonicNow();
    mTicking = true;
    mTickThread = std::this_thread::get_id();
    // The snapshot lets callbacks add or remove timers mid-tick; removeTimer nulls removed
    // entries, so a destroyed timer is never touched.
    mDue.assign(mTimers.begin(), mTimers.end());

    for (size_t i = 0; i < mDue.size(); ++i)
    {
        Timer* t = mDue[i];
        if (!t) continue;
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> timerLock(t->mMutex);
            if (t->count == 0) continue;
            if (t->startDelayMs > 0)
            {
                // Example: with a period of 100 ms, a delay of 500 ms and a tick at N, the last
                // call becomes N + 400 ms, so the next call is due at N + 500 ms.
                t->lastCallTime = now + (t->startDelayMs - t->periodMs) * kTicksPerMs;
                t->startDelayMs = 0;
                continue;
            }
            // A period of 100 ms is 1,000,000 units; after a clock leap, lastCallTime is set to
            // now, so a late timer fires once.
            if (now - t->lastCallTime < t->periodMs * kTicksPerMs) continue;
            // State is updated before the call so that a callback's own stop or start wins.
            if (t->count > 0) --t->count;
            t->lastCallTime = now;
            fn = t->callback;
        }
        if (!fn) continue;
        // Recorded so that removeTimer on another thread waits until this callback returns.
        mRunningTimer = t;
        lock.unlock();
        fn(); // may destroy t, other timers or this driver's last reference
        fn = nullptr;
        lock.lock();
        mRunningTimer = nullptr;
        mCallbackDone.notify_all();
    }

    mDue.clear();
    mTicking = false;
    mCallbackDone.notify_all();
    // Read while the lock is held; the deletion happens after unlocking, and no member is touched
    // afterwards.
    const bool deleteSelf = mDeleteAfterTick;
    lock.unlock();
    if (deleteSelf)
    {
        delete this;
        return false;
    }
    return true;
}

void Timers::threadMain()
{
    using namespace std::chrono;
    while (isRunning())
    {
        const auto deadline = steady_clock::now() + milliseconds(kTickIntervalMs);
        std::this_thread::sleep_until(deadline);
        if (!isRunning()) break;
        // The driver deleted itself, so the loop must not read mRunning again.
        if (!tickAndSurvive()) return;
    }
}

void Timers::addTimer(Timer* t)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mTimers.insert(t);
}

void Timers::removeTimer(Timer* t)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mTimers.erase(t);
    // The wait below is skipped on the tick thread itself, where a callback destroying its own
    // timer would otherwise wait forever.
    for (Timer*& due : mDue)
    {
        if (due == t) due = nullptr;
    }
    // A callback of t running on another thread finishes before t goes away.
    mCallbackDone.wait(lock, [&]
                       { return mRunningTimer != t || mTickThread == std::this_thread::get_id(); });
}

void Timers::retire(Timers* d)
{
    if (!d) return;
    d->stop();
    {
        std::unique_lock<std::mutex> lock(d->mMutex);
        // A retire from inside one of d's callbacks cannot delete d under its running tick, so
        // that tick deletes d when it finishes.
        if (d->mTicking && d->mTickThread == std::this_thread::get_id())
        {
            d->mDeleteAfterTick = true; // the tick on this thread deletes it when done
            return;
        }
        // A tick on another thread (only possible when a stopped worker was
        // detached) ends before the driver goes away.
        d->mCallbackDone.wait(lock, [&] { return !d->mTicking; });
    }
    delete d;
}

void resetSharedTimers(Timers* d)
{
    Timers* previous;
    {
        SpinLockGuard guard(gSpin);
        previous = gCurrentDriver;
        gCurrentDriver = d;
    }
    // Retired outside the spin lock, which is never held while a mutex is taken.
    if (previous != d) Timers::retire(previous);
}

Timers* acquireSharedTimers()
{
    SpinLockGuard guard(gSpin);
    if (gReferenceCount == 0 || !gCurrentDriver) gCurrentDriver = new Timers();
    ++gReferenceCount;
    return gCurrentDriver;
}

void releaseSharedTimers()
{
    Timers* last = nullptr;
    {
        SpinLockGuard guard(gSpin);
        if (gReferenceCount <= 0) return;
        if (--gReferenceCount == 0)
        {
            last = gCurrentDriver;
            gCurrentDriver = nullptr;
        }
    }
    // retire ignores null, which is what it gets while references remain.
    Timers::retire(last);
}

Timers* sharedTimers()
{
    SpinLockGuard guard(gSpin);
    return gCurrentDriver;
}

} // namespace kq
