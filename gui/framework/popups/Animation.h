#pragma once

// One timed effect of a popup: a step callback receives the elapsed fraction
// of the duration each frame, an optional done callback runs when a
// non-repeating animation reaches its end. Owned by a kq::AnimationTree, which
// advances it. [main-thread]

#include <functional>

namespace kq
{

class Animation
{
public:
    using StepFunction = std::function<void(float)>; // fraction of the duration elapsed
    using DoneFunction = std::function<void()>;

    // Durations below 1 ms are taken as 1 ms, so the fraction is always defined.
    Animation(int durationMs, StepFunction step, DoneFunction done, bool repeat, bool running);

    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    // Adds ms to the elapsed time. A repeating animation subtracts its duration
    // once when it reaches it (so a step longer than the duration can give a
    // fraction above 1); another stops at its duration. Then the step callback
    // gets elapsed / duration, and the done callback runs when the animation
    // ended in this call. Does nothing while not running. Returns true when
    // the animation ended in this call.
    bool advance(int ms);

    int duration; // ms, at least 1
    StepFunction step;
    DoneFunction done; // may be empty
    bool repeat;
    bool running;  // a stopped animation keeps its elapsed time
    int elapsed = 0; // ms
};

} // namespace kq
