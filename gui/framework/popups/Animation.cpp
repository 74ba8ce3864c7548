/*
 * Advances an Animation's elapsed time and reports its progress through the step callback and then
 * the done callback.
 */
#include "gui/framework/popups/Animation.h"

#include <algorithm>
#include <utility>

namespace kq
{

// The duration is clamped so that advance never divides by zero.
Animation::Animation(int durationMs, StepFunction stepFunction, DoneFunction doneFunction,
                     bool repeatFlag, bool runningFlag)
    : duration(std::max(durationMs, 1)), step(std::move(stepFunction)),
      done(std::move(doneFunction)), repeat(repeatFlag), running(runningFlag)
{
}

bool Animation::advance(int ms)
{
    if (!running) return false;
    elapsed += ms;
    bool ended = false;
    if (elapsed >= duration)
    {
        if (repeat)
        {
            elapsed -= duration;
        }
        else
        {
            running = false;
            // Clamping the elapsed time makes the final step fraction exactly 1, and done runs
            // only after that step.
            elapsed = duration;
            ended = true;
        }
    }
    if (step) step(static_cast<float>(elapsed) / static_cast<float>(duration));
    if (ended && done) done();
    return ended;
}

} // namespace kq
