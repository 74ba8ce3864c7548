/*
 * Implements the scroller on top of KineticState. Input arrives through drag or moveBy, and update
 * advances a fling, a spring or the release countdown once per frame. Most motions end in
 * snapToItem, which springs position onto index. The spring works in offsets: its target is the
 * item position, and springPosition gives the displacement from it. On clamped lists, excess past
 * an end goes into the rubber band, which release, or a fling hitting an end, springs back to 0
 * with springingBack set.
 */
#include "gui/framework/motion/KineticScroller.h"

#include <algorithm>
#include <cmath>

namespace kq
{

namespace
{
float signOf(float x) { return x > 0.f ? 1.f : (x < 0.f ? -1.f : 0.f); }

// i taken modulo count into 0 … count - 1; count > 0.
int wrapIndex(int i, int count) { return ((i % count) + count) % count; }

// p taken modulo count into [0, count); count > 0.
float wrapPosition(float p, int count)
{
    const float c = static_cast<float>(count);
    // Example: p = -0.5 with count 5 gives -0.5 - (-1 × 5) = 4.5.
    p -= std::floor(p / c) * c;
    // Rounding can leave p exactly at count for a tiny negative input.
    return p >= c ? 0.f : p;
}
} // namespace

void KineticScroller::stopMotion()
{
    kinetics.stop();
    springingBack = false;
    // -1 disarms the release countdown branch in update.
    releaseCountdown = -1;
}

void KineticScroller::stop() { stopMotion(); }

void KineticScroller::advanceIndex(int n, int count)
{
    if (count <= 0) return;
    if (index < 0)
    {
        // With no item yet, index becomes -n, so that adding n below lands exactly on item 0.
        index = -n;
        position = static_cast<float>(-n);
    }
    const int next = index + n;
    // A clamped list allows count itself, one past the last item.
    index = wrap ? wrapIndex(next, count) : std::clamp(next, 0, count);
}

int KineticScroller::moveBy(float distance, float scale, int count)
{
    if (count <= 0) return 0;
    if (index < 0)
    {
        index = 0;
        position = 0.f;
    }
    const int old = index;
    if (wrap)
    {
        position = wrapPosition(position + distance, count);
        // On a wrapping list, index follows the rounded position: 4.6 with count 5 rounds to 5 and
        // wraps to 0.
        index = wrapIndex(static_cast<int>(std::round(position)), count);
        return index - old;
    }

    const float s = std::fabs(scale);
    float p = position + distance;
    // The band only takes the movement first while it is already stretched. Items are divided by
    // |scale| to get the owner's units, and the sign is flipped as in the velocity samples.
    if (scale != 0.f && kinetics.overscroll != 0.f)
    {
        // The movement first goes to the rubber band (in the owner's units).
        const float rest = kinetics.addWheelSample(-distance / s);
        // The band absorbed all of it, so position and index stay.
        if (rest == 0.f) return 0;
        // Only the movement left over after the band is used up moves the position.
        p = position - rest * s;
    }
    const float c = static_cast<float>(count);
    const float q = std::clamp(p, 0.f, c);
    position = q;
    index = std::clamp(static_cast<int>(std::round(q)), 0, count);
    // The part that clamping cut off is converted back to owner units and fed to the band, subject
    // to its threshold of 10.
    if (scale != 0.f && p != q) kinetics.accumulateWheel(-(p - q) / s);
    return index - old;
}

void KineticScroller::snapToItem(int direction, int count)
{
    if (count <= 0)
    {
        stopMotion();
        return;
    }
    const float c = position;
    float d = static_cast<float>(index) - c;
    if (wrap)
    {
        const float n = static_cast<float>(count);
        // Wrapped: d is brought to its nearest equivalent, then forced to the requested direction.
        // Example: count 10, index 9, position 0.5 gives d = 8.5 - round(0.85) × 10 = -1.5.
        d -= std::round(d / n) * n;
        if (direction > 0 && d < 0.f) d += n;
        if (direction < 0 && d > 0.f) d -= n;
    }
    stopMotion();
    // The spring starts at offset -d from target d + c, which is the current position c. On a
    // wrapped list the target may lie outside 0 … count; restPosition folds it back when the
    // spring ends.
    kinetics.startSpring(-d, 0.f, d + c, kSpringConstant);
}

void KineticScroller::release(float scale, int count)
{
    // A stretched band on a clamped list takes priority: it springs back using the tracked
    // velocity, and no fling happens.
    if (!wrap && kinetics.overscroll != 0.f)
    {
        releaseCountdown = -1;
        kinetics.startSpring(kinetics.overscroll, kinetics.velocity, 0.f, kSpringConstant);
        springingBack = true;
        return;
    }
    const float v = kinetics.velocity;
    if (std::fabs(v) > 1.f)
    {
        stopMotion();
        // The negative sign undoes the sign flip applied when the samples were taken.
        float s = -std::fabs(scale);
        if (count != 0)
        {
            const float speed = std::min(std::fabs(v), kinetics.maxSpeed);
            const float travel = flingTravel(speed) * signOf(v) * s; // in items
            // The fling is rescaled so that its whole travel ends on the nearest whole item.
            // Example: position 2.3 and travel 1.5 give target 4 and toTarget 1.7, so s is
            // stretched by 1.7 / 1.5.
            const float target = std::round(position + travel);
            const float toTarget = target - position;
            // If rounding leaves no travel, or puts the target behind the start, a snap replaces
            // the fling.
            if (travel == 0.f || toTarget * travel <= 0.f)
            {
                snapToItem(0, count);
                return;
            }
            s *= toTarget / travel;
        }
        kinetics.startFling(v, s);
        return;
    }
    // A release at |v| ≤ 1 just snaps.
    snapToItem(0, count);
}

KineticScroller::DragResult KineticScroller::drag(double eventTime, float delta, float scale,
                                                  int count)
{
    // Any running state is stopped first, and kinetics.stop also clears the band, so bandWasAtRest
    // is read afterwards.
    if (kinetics.state != "inactive"_sym) stopMotion();
    const bool bandWasAtRest = kinetics.overscroll == 0.f;

    const float e = delta * scale;
    // e is the delta in items. Step mode turns any non-zero e into ±1; otherwise e is limited to
    // ±1.
    const float f = stepMode ? signOf(e) : std::clamp(e, -1.f, 1.f);
    DragResult result;
    if (std::fabs(f) >= 1.f)
    {
        if (count <= 0) return result;
        const int dir = f > 0.f ? 1 : -1;
        if (index < 0)
        {
            index = -dir;
            position = static_cast<float>(-dir);
        }
        const int old = index;
        const int next = index + dir;
        index = wrap ? wrapIndex(next, count) : std::clamp(next, 0, count);
        snapToItem(dir, count);
        result.changed = true;
        result.steps = index - old;
    }
    else
    {
        // Each fractional move rearms the countdown, so update releases or snaps only once the
        // input goes quiet.
        releaseCountdown = kReleaseDelayMs;
        releaseScale = scale;
        kinetics.addDragSample(-delta * signOf(scale), eventTime);
        result.changed = true;
        result.steps = moveBy(f, scale, count);
    }
    result.overscrollStarted = bandWasAtRest && kinetics.overscroll != 0.f;
    return result;
}

void KineticScroller::addVelocitySample(float distance, float scale, double eventTime)
{
    kinetics.addVelocitySample(-distance * signOf(scale), eventTime);
}

float KineticScroller::restPosition(float target, int count) const
{
    if (count <= 0) return 0.f;
    // Example: target -1 with count 5 rests at 4.
    if (wrap) return target - std::floor(target / count) * count;
    return std::clamp(target, 0.f, static_cast<float>(count));
}

KineticScroller::UpdateResult KineticScroller::update(int ms, int count)
{
    UpdateResult result;
    kinetics.now += ms;
    const Symbol state = kinetics.state;
    if (state == "fling"_sym)
    {
        if (kinetics.flingDone())
        {
            // The fling has stopped, so the position springs onto the index it reached.
            snapToItem(0, count);
        }
        else
        {
            // flingStep already includes flingScale, so it is in items. flingScale is passed as
            // the scale used for the band conversion.
            result.steps = moveBy(kinetics.flingStep(), kinetics.flingScale, count);
            // The fling ran past an end and stretched the band; its current velocity carries into
            // the spring-back.
            if (!wrap && kinetics.overscroll != 0.f)
            {
                const float v = kinetics.flingVelocity();
                kinetics.startSpring(kinetics.overscroll, v, 0.f, kSpringConstant);
                springingBack = true;
                result.bounced = true;
            }
        }
        result.changed = true;
    }
    else if (state == "spring"_sym)
    {
        const float x = kinetics.springPosition();
        if (springingBack)
        {
            // The spring-back ends once less than 1 unit of band remains. Until then, the band and
            // its ×20 total are rewritten from the spring.
            if (std::fabs(x) < 1.f)
            {
                stopMotion();
                result.stopped = true;
            }
            else
            {
                kinetics.overscroll = x;
                kinetics.overscrollTotal = x * KineticState::kOverscrollDivisor;
            }
        }
        else if (std::fabs(x) < 0.005f)
        {
            // Within 0.005 items of the target, the position is set exactly to the rest position.
            position = restPosition(kinetics.springTarget, count);
            stopMotion();
            result.stopped = true;
        }
        else
        {
            position = kinetics.springTarget + x;
        }
        result.changed = true;
    }
    else if (releaseCountdown >= 0)
    {
        releaseCountdown -= ms;
        // The quiet time is 250 minus the countdown. With 16 ms frames it first reaches 80 on the
        // fifth frame. From then on a gesture at 150 units/s or more flings, and once the
        // countdown drops below 0 the gesture snaps.
        const bool quietLongEnough = kReleaseDelayMs - releaseCountdown >= kFlingDecisionMs;
        if (quietLongEnough && std::fabs(kinetics.velocity) >= kMinReleaseSpeed)
            release(releaseScale, count);
        else if (releaseCountdown < 0)
            snapToItem(0, count);
    }
    return result;
}

} // namespace kq
