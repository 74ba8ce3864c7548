/*
 * Implements the closed-form curves and the sample handling of KineticState. Each start function
 * sets the state symbol and clears velocity tracking. Fling and spring positions are computed from
 * elapsedSeconds since startTime rather than integrated, so the path does not depend on frame
 * lengths. Velocity and drag samples share lastSampleTime. The band lives in overscrollTotal, and
 * the visible overscroll is that total divided by 20.
 */
#include "gui/framework/motion/KineticState.h"

#include <algorithm>
#include <cmath>

namespace kq
{

namespace
{
// Fling curve: v(t) = (v0 + 25) e^(-4t) - 25, so the speed falls by a constant
// 25 units/s on top of an exponential decay and reaches 0 in finite time.
constexpr float kFlingDecay = 4.f;
constexpr float kFlingFriction = 25.f;

float signOf(float x) { return x > 0.f ? 1.f : (x < 0.f ? -1.f : 0.f); }

// dt of a sample at time after the last one, or 0 when there is no usable
// interval (no previous sample, a zero time, a gap of 0.1 s or more, or time
// running backwards).
double usableInterval(double time, double lastSampleTime)
{
    // An event time of 0 means none.
    if (time == 0.0 || lastSampleTime == 0.0) return 0.0;
    const double dt = time - lastSampleTime;
    return (dt > 0.0 && dt < KineticState::kMaxSampleInterval) ? dt : 0.0;
}

// Solves v(t) = 0: (v0 + 25)e^(-4t) = 25 gives t = ln(1 + v0 / 25) / 4, and 4 speed / 100 equals
// speed / 25. Example: speed 75 stops after ln 4 / 4 ≈ 0.35 s.
float flingStopTime(float speed) { return std::log(1.f + 4.f * speed / 100.f) / kFlingDecay; }
} // namespace

void KineticState::stop()
{
    state = "inactive"_sym;
    velocity = 0.f;
    lastSampleTime = 0.0;
    dragAccumulator = 0.f;
    overscroll = 0.f;
    overscrollTotal = 0.f;
    overscrollPending = 0.f;
}

void KineticState::startTracking()
{
    state = "tracking"_sym;
    velocity = 0.f;
    lastSampleTime = 0.0;
    // The total is rebuilt from the visible band, so a drag continues from where the band is.
    overscrollTotal = overscroll * kOverscrollDivisor;
    dragAccumulator = 0.f;
    overscrollPending = 0.f;
}

void KineticState::startFling(float speed, float scale)
{
    state = "fling"_sym;
    startTime = now;
    velocity = 0.f;
    lastSampleTime = 0.0;
    flingSpeed = std::min(std::fabs(speed), maxSpeed);
    // A speed of exactly 0 gets the positive direction.
    flingSign = speed > 0.f ? 1.f : -1.f;
    flingScale = scale;
    flingTravelled = 0.f;
}

void KineticState::startSpring(float offset, float startVelocity, float target, float constant)
{
    springConstant = constant;
    state = "spring"_sym;
    velocity = 0.f;
    lastSampleTime = 0.0;
    springOffset = offset;
    springVelocity = startVelocity;
    springTarget = target;
    startTime = now;
}

float KineticState::elapsedSeconds() const { return static_cast<float>((now - startTime) * 0.001); }

bool KineticState::flingDone() const { return elapsedSeconds() >= flingStopTime(flingSpeed); }

float KineticState::flingStep()
{
    const float t = elapsedSeconds();
    // The distance is the integral of v(t). flingTravelled holds the part already handed out, so
    // each call returns only the increment.
    const float x = (1.f - std::exp(-kFlingDecay * t)) * (flingSpeed + kFlingFriction) / kFlingDecay -
                    kFlingFriction * t;
    const float step = (x - flingTravelled) * flingSign * flingScale;
    flingTravelled = x;
    return step;
}

float KineticState::flingVelocity() const
{
    const float t = elapsedSeconds();
    return ((flingSpeed + kFlingFriction) * std::exp(-kFlingDecay * t) - kFlingFriction) * flingSign;
}

float KineticState::springPosition() const
{
    const float t = elapsedSeconds();
    // At t = 0 this equals springOffset, and the exponential factor drives it towards 0.
    return std::exp(-t * springConstant / 1.6f) * (springOffset + t * springVelocity / 2.f);
}

float KineticState::addVelocitySample(float distance, double time)
{
    const double dt = usableInterval(time, lastSampleTime);
    lastSampleTime = time;
    if (dt == 0.0)
    {
        velocity = 0.f;
        return 0.f;
    }
    velocity = static_cast<float>(distance / dt);
    return static_cast<float>(dt);
}

void KineticState::addDragSample(float distance, double time)
{
    // Samples with the same non-zero event time add up into one distance.
    if (time != 0.0 && time == lastSampleTime)
    {
        dragAccumulator += distance;
        return;
    }
    const double dt = usableInterval(time, lastSampleTime);
    if (dt != 0.0)
    {
        // The distance gathered at the previous time, over the interval to this one, gives the
        // velocity; it is averaged with the previous velocity when that is non-zero.
        const float v = static_cast<float>(dragAccumulator / dt);
        velocity = velocity != 0.f ? (velocity + v) / 2.f : v;
    }
    else
    {
        velocity = 0.f;
    }
    lastSampleTime = time;
    // This sample starts the next accumulation.
    dragAccumulator = distance;
}

float KineticState::clampedVelocity(float step, double time) const
{
    double dt = usableInterval(time, lastSampleTime);
    // Falls back to one 60 Hz frame. With maxSpeed 1000 the limit is ≈ 16.7 units.
    if (dt == 0.0) dt = 1.0 / 60.0;
    const float limit = static_cast<float>(dt) * maxSpeed;
    return std::clamp(step, -limit, limit);
}

void KineticState::accumulateWheel(float excess)
{
    const float x = excess + overscrollPending;
    overscrollPending = 0.f;
    // Small excesses add up until their sum reaches 10 in magnitude. Example: 6 waits; a following
    // 5 makes 11, which joins the total, and overscroll becomes total / 20.
    if (std::fabs(x) >= kOverscrollThreshold)
    {
        overscrollTotal += x;
        overscroll = overscrollTotal / kOverscrollDivisor;
    }
    else
    {
        overscrollPending = x;
    }
}

float KineticState::addWheelSample(float movement)
{
    const float a = movement + overscrollTotal;
    const float b = a / kOverscrollDivisor;
    // While the new total keeps the band's sign, or is exactly 0, it is absorbed. Example: total
    // 40 (overscroll 2) plus movement -50 gives -10, the sign flips, the band is cleared and -10
    // is returned.
    if (b == 0.f || signOf(b) == signOf(overscroll))
    {
        overscrollTotal = a;
        overscroll = b;
        return 0.f;
    }
    overscroll = 0.f;
    overscrollTotal = 0.f;
    overscrollPending = 0.f;
    return a;
}

float flingTravel(float v)
{
    // The negated test also returns 0 for NaN.
    if (!(v > 0.f)) return 0.f;
    const float t = flingStopTime(v);
    return (1.f - std::exp(-kFlingDecay * t)) * (v + kFlingFriction) / kFlingDecay - kFlingFriction * t;
}

float flingDistance(float d)
{
    const float m = std::fabs(d);
    // With m = |d|, the speed is 4m + 25 ln(1 + 4m / 25), and the sign of d is put back
    // afterwards.
    const float speed = 4.f * m + kFlingFriction * std::log(1.f + 4.f * m / kFlingFriction);
    return d < 0.f ? -speed : speed;
}

} // namespace kq
