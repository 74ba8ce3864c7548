#include <gtest/gtest.h>

#include <cmath>

#include "gui/framework/motion/KineticState.h"

using namespace kq;

namespace
{
// Advances the state's clock in frames of frameMs until the fling is done;
// returns the elapsed milliseconds and the distance handed out.
struct FlingRun
{
    double ms = 0;
    float distance = 0;
};
FlingRun runFling(KineticState& k, int frameMs)
{
    FlingRun run;
    while (!k.flingDone() && run.ms < 5000)
    {
        k.now += frameMs;
        run.ms += frameMs;
        run.distance += k.flingStep();
    }
    return run;
}
} // namespace

// The fling stops when its speed reaches 0, at ln(1 + 4v/100) / 4 seconds, and
// hands out exactly flingTravel(v) in total, whatever the frame length.
TEST(KineticState, FlingEndsWhenItsSpeedReachesZero)
{
    struct Case
    {
        float speed;
        double stopSeconds; // ln(1 + 4v / 100) / 4
    };
    for (const Case c : {Case{100.f, std::log(5.0) / 4}, Case{1000.f, std::log(41.0) / 4},
                         Case{-400.f, std::log(17.0) / 4}})
    {
        for (int frameMs : {1, 16})
        {
            SCOPED_TRACE(testing::Message() << "speed " << c.speed << " frame " << frameMs);
            KineticState k;
            k.now = 5000;
            k.startFling(c.speed, 2.f);
            EXPECT_EQ(k.state, "fling"_sym);
            EXPECT_FALSE(k.flingDone());
            const FlingRun run = runFling(k, frameMs);
            EXPECT_GE(run.ms / 1000.0, c.stopSeconds - 1e-4);
            EXPECT_LT(run.ms / 1000.0, c.stopSeconds + frameMs / 1000.0);
            const float sign = c.speed > 0 ? 1.f : -1.f;
            EXPECT_NEAR(run.distance, flingTravel(std::fabs(c.speed)) * sign * 2.f, 0.05f);
            EXPECT_NEAR(k.flingVelocity(), 0.f, 25.f * 4 * frameMs / 1000.f + 0.5f);
        }
    }
    // The documented stop times: 0.40 s at 100 units/s, 0.93 s at 1000.
    EXPECT_NEAR(std::log(1 + 4 * 100 / 100.0) / 4, 0.40, 0.005);
    EXPECT_NEAR(std::log(1 + 4 * 1000 / 100.0) / 4, 0.93, 0.005);
}

TEST(KineticState, FlingIsLimitedToMaxSpeedAndKeepsItsSign)
{
    KineticState k;
    k.startFling(-5000.f, 1.f);
    EXPECT_EQ(k.flingSpeed, 1000.f);
    EXPECT_EQ(k.flingSign, -1.f);
    EXPECT_FLOAT_EQ(k.flingVelocity(), -1000.f);
    k.startFling(0.f, 1.f);
    EXPECT_EQ(k.flingSign, -1.f); // not positive
    EXPECT_TRUE(k.flingDone());
}

TEST(KineticState, FlingTravelAndTheSpeedForADistance)
{
    EXPECT_EQ(flingTravel(0.f), 0.f);
    EXPECT_EQ(flingTravel(-50.f), 0.f);
    EXPECT_NEAR(flingTravel(100.f), (1 - 1 / 5.f) * 125 / 4 - 25 * std::log(5.f) / 4, 1e-4);
    for (float d : {30.f, 100.f, 1000.f})
    {
        // flingDistance inverts flingTravel approximately (within 6% from 30 units up).
        EXPECT_NEAR(flingTravel(flingDistance(d)), d, 0.06f * d) << d;
        EXPECT_EQ(flingDistance(-d), -flingDistance(d));
    }
    EXPECT_FLOAT_EQ(flingDistance(25.f), 100.f + 25.f * std::log(5.f));
    EXPECT_EQ(flingDistance(0.f), 0.f);
}

TEST(KineticState, SpringDecaysFromItsOffset)
{
    KineticState k;
    k.now = 1000;
    k.startSpring(-2.f, 0.f, 7.f, 20.f);
    EXPECT_EQ(k.state, "spring"_sym);
    EXPECT_FLOAT_EQ(k.springPosition(), -2.f);
    k.now += 420; // e^(-0.42 × 20 / 1.6) ≈ 1/190
    EXPECT_NEAR(k.springPosition() / -2.f, 1.f / 200.f, 0.0006f);
    k.startSpring(0.f, 10.f, 0.f, 20.f);
    k.now += 100; // e^(-1.25) × 0.1 × 10 / 2
    EXPECT_NEAR(k.springPosition(), std::exp(-1.25f) * 0.5f, 1e-6);
}

TEST(KineticState, VelocitySamplesNeedAUsableInterval)
{
    struct Case
    {
        const char* name;
        double last, time;
        float velocity, result;
    };
    const Case cases[] = {
        {"no previous sample", 0.0, 10.0, 0.f, 0.f},
        {"time 0", 10.0, 0.0, 0.f, 0.f},
        {"50 ms", 10.0, 10.05, 200.f, 0.05f},
        {"a gap of 0.2 s", 10.0, 10.2, 0.f, 0.f},
        {"same time", 10.0, 10.0, 0.f, 0.f},
        {"backwards", 10.0, 9.99, 0.f, 0.f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KineticState k;
        k.velocity = 77.f;
        k.lastSampleTime = c.last;
        const float r = k.addVelocitySample(10.f, c.time);
        EXPECT_NEAR(k.velocity, c.velocity, 0.01f);
        EXPECT_NEAR(r, c.result, 1e-6);
        EXPECT_EQ(k.lastSampleTime, c.time);
    }
}

TEST(KineticState, DragSamplesAccumulateAndAverage)
{
    KineticState k;
    k.addDragSample(3.f, 1.0);
    k.addDragSample(2.f, 1.0); // same event time: accumulates
    EXPECT_EQ(k.dragAccumulator, 5.f);
    EXPECT_EQ(k.velocity, 0.f);
    k.addDragSample(4.f, 1.01); // 5 units over 10 ms
    EXPECT_NEAR(k.velocity, 500.f, 0.1f);
    EXPECT_EQ(k.dragAccumulator, 4.f);
    k.addDragSample(1.f, 1.03); // 4 units over 20 ms = 200, averaged with 500
    EXPECT_NEAR(k.velocity, 350.f, 0.1f);
    k.addDragSample(1.f, 1.2); // a gap of 0.17 s
    EXPECT_EQ(k.velocity, 0.f);
    EXPECT_EQ(k.lastSampleTime, 1.2);
}

TEST(KineticState, ClampedStepUsesTheSampleIntervalOrASixtieth)
{
    KineticState k;
    k.maxSpeed = 600.f;
    EXPECT_FLOAT_EQ(k.clampedVelocity(50.f, 2.0), 10.f); // no sample: 1/60 s × 600
    k.lastSampleTime = 2.0;
    EXPECT_NEAR(k.clampedVelocity(-50.f, 2.005), -3.f, 1e-4);
    EXPECT_FLOAT_EQ(k.clampedVelocity(2.f, 2.005), 2.f);
    EXPECT_FLOAT_EQ(k.clampedVelocity(50.f, 2.5), 10.f);
}

// The rubber band: excess below 10 units waits; at 10 or more it joins the
// band at a twentieth; movement back past the end clears it.
TEST(KineticState, RubberBandThresholdAndRelease)
{
    KineticState k;
    k.accumulateWheel(4.f);
    k.accumulateWheel(4.f);
    EXPECT_EQ(k.overscroll, 0.f);
    EXPECT_EQ(k.overscrollPending, 8.f);
    k.accumulateWheel(4.f);
    EXPECT_EQ(k.overscrollPending, 0.f);
    EXPECT_EQ(k.overscrollTotal, 12.f);
    EXPECT_FLOAT_EQ(k.overscroll, 0.6f);

    EXPECT_EQ(k.addWheelSample(8.f), 0.f); // pushes further out: absorbed
    EXPECT_FLOAT_EQ(k.overscroll, 1.f);
    EXPECT_EQ(k.addWheelSample(-15.f), 0.f); // pulls back but stays out
    EXPECT_FLOAT_EQ(k.overscroll, 0.25f);
    EXPECT_FLOAT_EQ(k.addWheelSample(-9.f), -4.f); // crosses the end: 4 left over
    EXPECT_EQ(k.overscroll, 0.f);
    EXPECT_EQ(k.overscrollTotal, 0.f);

    k.overscroll = 2.f;
    k.startTracking();
    EXPECT_EQ(k.state, "tracking"_sym);
    EXPECT_EQ(k.overscrollTotal, 40.f);
    k.stop();
    EXPECT_EQ(k.state, "inactive"_sym);
    EXPECT_EQ(k.overscroll, 0.f);
    EXPECT_EQ(k.overscrollTotal, 0.f);
}
