#pragma once

// Moves a continuous position through a list of items with kinetic physics:
// scroll input moves the position, a quiet or released gesture flings and
// then springs exactly onto an item; at the ends of a clamped list the excess
// becomes a rubber-band overscroll that springs back.
//
// The owner passes the item count to every call (it may change between calls),
// calls drag / moveBy / release from its input handling and update once per
// frame, and redraws while update reports `changed`. Scale converts the owner's
// units (pixels, wheel notches) into items: input moves by delta × scale items.
//
// `index` range: wrapping lists keep it in 0 … count - 1. A clamped list keeps
// it in 0 … count, so it can be ONE PAST THE LAST ITEM (the position may rest
// at count); owners that index their items with it must clamp it to count - 1.
// A negative index means "no item yet". [main-thread]

#include "gui/framework/motion/KineticState.h"

namespace kq
{

class KineticScroller
{
public:
    struct UpdateResult
    {
        bool changed = false; // redraw
        int steps = 0;        // change of `index`
        bool stopped = false; // the motion came to rest
        bool bounced = false; // a fling hit an end and now springs back
    };

    struct DragResult
    {
        bool changed = false;
        int steps = 0;
        // The rubber band was at rest before this input and is stretched after
        // it: the input ran into an end of a clamped list.
        bool overscrollStarted = false;
    };

    static constexpr float kSpringConstant = 20.f;
    static constexpr int kReleaseDelayMs = 250;    // a scroll gesture ends after this quiet time
    static constexpr int kFlingDecisionMs = 80;    // quiet time after which a fast gesture flings
    static constexpr float kMinReleaseSpeed = 150.f; // units per second

    bool wrap = true;      // false: clamped to 0 … count
    bool stepMode = false; // every scroll event moves exactly one item
    float position = 0.f;  // continuous position in items
    int index = 0;         // see the header comment for its range
    KineticState kinetics;
    bool springingBack = false; // the spring returns the overscroll to 0, not the position to an item
    int releaseCountdown = -1;  // ms before a scroll gesture counts as released; -1 = none
    float releaseScale = 0.f;   // scale of the last fractional scroll event

    KineticScroller() = default;

    // Motion stopped where it is: kinetics "inactive", no spring-back, no countdown.
    void stop();
    // Moves `index` by n items without animation (a negative index first becomes
    // -n with the position -n). `position` is left alone, so a following
    // snapToItem animates the change. Nothing happens for count <= 0.
    void advanceIndex(int n, int count);
    // Moves `position` by a distance in items and returns the change of `index`.
    // On a clamped list with scale != 0 an excess past an end becomes overscroll
    // and movement while overscrolled first pulls the band back.
    int moveBy(float distance, float scale, int count);
    // Springs `position` onto `index`. With wrapping, direction > 0 always
    // travels forward and direction < 0 backward; 0 takes the shorter way.
    // count <= 0 stops the motion.
    void snapToItem(int direction, int count);
    // The end of a gesture: springs back an overscroll, flings with the tracked
    // velocity (shortened or stretched to end exactly on an item) or snaps.
    void release(float scale, int count);
    // One scroll or drag input at an event time in seconds with its delta in the
    // owner's units. A delta of a whole item or more (any non-zero delta in step
    // mode) moves exactly one item in the direction of delta × scale and springs
    // there; a smaller one moves the position by that fraction and arms the
    // 250 ms release countdown.
    DragResult drag(double eventTime, float delta, float scale, int count);
    // A velocity sample of -distance × sign(scale) at an event time in seconds.
    void addVelocitySample(float distance, float scale, double eventTime);
    // The per-frame step with the milliseconds since the previous one.
    UpdateResult update(int ms, int count);

private:
    void stopMotion();
    // Rest position of a spring target: wrapped into 0 … count or clamped to it.
    float restPosition(float target, int count) const;
};

} // namespace kq
