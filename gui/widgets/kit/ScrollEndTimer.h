#pragma once

// Ends a wheel run: a one-shot kq::Timer on the shared timer driver whose
// callback only raises a flag, which the widget's animate slot takes. The
// driver ticks on the host's main thread in the plug-in; the flag is atomic so
// that a driver ticking elsewhere still publishes it safely.
// [main-thread] start, pushBack, stop, takeEnded; the callback wherever the
// driver ticks.

#include <atomic>
#include <cstdint>

#include "core/messages/Timer.h"

namespace kq
{

class ScrollEndTimer
{
public:
    ScrollEndTimer() = default;
    ScrollEndTimer(const ScrollEndTimer&) = delete;
    ScrollEndTimer& operator=(const ScrollEndTimer&) = delete;

    // One call delayMs from now (replacing a pending one).
    void start(int64_t delayMs);
    // The pending call comes delayMs after the driver's next tick.
    void pushBack(int64_t delayMs) { mTimer.setStartDelay(delayMs); }
    // No call until started again; a flag already raised stays raised.
    void stop() { mTimer.stop(); }
    // The flag was raised; lowers it.
    bool takeEnded() { return mEnded.exchange(false, std::memory_order_acq_rel); }
    void clearEnded() { mEnded.store(false, std::memory_order_release); }

private:
    std::atomic<bool> mEnded{false}; // written by the callback, taken by the widget
    Timer mTimer; // last: destroyed (and unregistered) before the flag
};

} // namespace kq
