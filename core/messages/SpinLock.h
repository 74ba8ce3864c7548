#pragma once

#include <atomic>
#include <thread>

namespace kq
{

// A lock for process-wide records touched for a few instructions at a time (instance
// counts, shared drivers). Never held while a mutex is taken or a callback runs.
// [thread-safe]
class SpinLock
{
public:
    void lock()
    {
        while (mFlag.exchange(1, std::memory_order_acquire) != 0)
            std::this_thread::yield();
    }
    void unlock() { mFlag.store(0, std::memory_order_release); }

private:
    std::atomic<int> mFlag{0};
};

// Holds a SpinLock for its scope.
class SpinLockGuard
{
public:
    explicit SpinLockGuard(SpinLock& lock) : mLock(lock) { mLock.lock(); }
    ~SpinLockGuard() { mLock.unlock(); }
    SpinLockGuard(const SpinLockGuard&) = delete;
    SpinLockGuard& operator=(const SpinLockGuard&) = delete;

private:
    SpinLock& mLock;
};

} // namespace kq
