/*
 * Turns a frame rate into a timer period: for 60, round(1000 / 66) gives 15 ms.
 */
#include "gui/framework/platform/FrameTimer.h"

#include <cmath>

namespace kq
{

int frameTimerIntervalMs(int frameRate)
{
    if (frameRate <= 0) frameRate = 30;
    const float product = static_cast<float>(frameRate) * 1.1f;
    return static_cast<int>(std::lround(1000.0 / static_cast<double>(product)));
}

} // namespace kq
