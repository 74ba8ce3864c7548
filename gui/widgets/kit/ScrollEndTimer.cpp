/*
 * Schedules the one-shot timer callback that raises the flag takeEnded reads.
 */
#include "gui/widgets/kit/ScrollEndTimer.h"

namespace kq
{

void ScrollEndTimer::start(int64_t delayMs)
{
    mTimer.callOnce([this] { mEnded.store(true, std::memory_order_release); }, delayMs);
}

} // namespace kq
