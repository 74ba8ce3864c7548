#pragma once

// Scrolling physics with closed-form curves: velocity tracking from samples,
// a decaying fling, a spring that settles on a target and a rubber-band
// overscroll beyond a hard end. Used by kq::KineticScroller and by widgets
// that scroll by pixels.
//
// Units: distances are the owner's units (usually pixels), velocities owner
// units per second, `now` milliseconds, sample times seconds (event times).
// The owner advances `now`; nothing here reads a real clock, so tests drive it
// with any sequence of frame times. [main-thread] (the editor's thread)

#include "core/text/Symbol.h"

namespace kq
{

struct KineticState
{
    // "inactive", "tracking", "fling" or "spring".
    Symbol state = "inactive"_sym;
    double now = 0.0;             // the owner's clock in ms
    float velocity = 0.f;         // tracked speed, units per second
    double lastSampleTime = 0.0;  // seconds (event time) of the last sample; 0 = none
    float dragAccumulator = 0.f;  // distance gathered since the last velocity sample
    float maxSpeed = 1000.f;      // limit for flings and clamped steps, units per second
    double startTime = 0.0;       // `now` when the current fling or spring started
    float flingSpeed = 0.f;       // 0 <= flingSpeed <= maxSpeed
    float flingSign = 1.f;        // +1 or -1
    float flingScale = 1.f;       // fling distance to the owner's units
    float flingTravelled = 0.f;   // fling distance already handed out by flingStep
    float springOffset = 0.f;     // displacement at startTime
    float springVelocity = 0.f;   // velocity at startTime
    float springTarget = 0.f;     // rest position
    float springConstant = 20.f;  // stiffness of the spring curve
    float overscroll = 0.f;       // visible rubber band: overscrollTotal / 20
    float overscrollTotal = 0.f;  // accumulated excess beyond an end
    float overscrollPending = 0.f; // excess gathered while below the threshold of 10

    static constexpr float kOverscrollThreshold = 10.f;
    static constexpr float kOverscrollDivisor = 20.f;
    static constexpr double kMaxSampleInterval = 0.1; // seconds; older samples reset the velocity

    // "inactive"; velocity, sample time, accumulator and the whole rubber band cleared.
    void stop();
    // "tracking" for a pointer drag; the rubber band's excess is rebuilt from `overscroll`.
    void startTracking();
    // A fling at speed (sign = direction), limited to maxSpeed, whose distance the
    // owner receives multiplied by scale.
    void startFling(float speed, float scale);
    // A spring from offset (relative to target) with a start velocity.
    void startSpring(float offset, float startVelocity, float target, float constant);

    // Seconds since startTime, in single precision.
    float elapsedSeconds() const;

    // The fling's speed has reached 0: t >= ln(1 + 4 speed / 100) / 4.
    bool flingDone() const;
    // The fling distance since the previous call, times sign and scale.
    float flingStep();
    // v(t) = (speed + 25) e^(-4t) - 25, times the sign.
    float flingVelocity() const;
    // e^(-t k / 1.6) × (offset + t × velocity / 2): the displacement from the target.
    float springPosition() const;

    // velocity = distance / dt for a sample 0 < dt < 0.1 s after the previous
    // one (dt returned), else velocity 0 (0 returned). Time in seconds; 0 = none.
    float addVelocitySample(float distance, double time);
    // Drag samples: distances of equal times accumulate; at a new time the
    // accumulated distance over the interval becomes the velocity (averaged with
    // a non-zero previous one), or 0 after a gap of 0.1 s or more.
    void addDragSample(float distance, double time);
    // The step limited to ± dt × maxSpeed; dt = time since the last sample, or
    // 1/60 s when there is none or it is not in (0, 0.1) s.
    float clampedVelocity(float step, double time) const;
    // An excess beyond an end joins the rubber band once it reaches 10 units in
    // magnitude (smaller ones wait in overscrollPending).
    void accumulateWheel(float excess);
    // A movement while overscrolled: absorbed by the band (0 returned) while the
    // band keeps its direction, else the band is cleared and the movement left
    // over after using it up is returned.
    float addWheelSample(float movement);
};

// The whole distance of a fling started at speed v (0 for v <= 0).
float flingTravel(float v);
// The approximate start speed whose fling travels d: 4d + 25 ln(1 + 4d / 25);
// odd in d, so a negative distance gives the negated speed.
float flingDistance(float d);

} // namespace kq
