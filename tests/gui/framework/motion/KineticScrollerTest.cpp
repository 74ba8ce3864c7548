#include <gtest/gtest.h>

#include <cmath>

#include "gui/framework/motion/KineticScroller.h"

using namespace kq;

namespace
{
// The owner's side of the clock: event times in seconds for input, frame
// lengths in milliseconds for update. Nothing reads a real clock.
struct FakeClock
{
    double seconds = 100.0;
    void advance(int ms) { seconds += ms / 1000.0; }
};

// Runs frames of frameMs until the scroller reports that it stopped; returns
// the number of frames, or -1 when it did not stop within maxFrames.
int runUntilStopped(KineticScroller& s, int count, int frameMs = 16, int maxFrames = 1000)
{
    for (int frame = 1; frame <= maxFrames; ++frame)
    {
        if (s.update(frameMs, count).stopped) return frame;
    }
    return -1;
}

KineticScroller clampedAt(float position, int index)
{
    KineticScroller s;
    s.wrap = false;
    s.position = position;
    s.index = index;
    return s;
}
} // namespace

TEST(KineticScroller, StartsInactiveOnItemZero)
{
    KineticScroller s;
    EXPECT_TRUE(s.wrap);
    EXPECT_FALSE(s.stepMode);
    EXPECT_EQ(s.index, 0);
    EXPECT_EQ(s.releaseCountdown, -1);
    EXPECT_EQ(s.kinetics.state, "inactive"_sym);
    EXPECT_EQ(s.kinetics.maxSpeed, 1000.f);
    const auto r = s.update(16, 5);
    EXPECT_FALSE(r.changed || r.stopped || r.bounced);
}

TEST(KineticScroller, MoveByWrapsAroundTheList)
{
    KineticScroller s;
    s.position = 4.7f; // rounds to item 5, which is item 0
    s.index = 0;
    EXPECT_EQ(s.moveBy(0.6f, 1.f, 5), 0);
    EXPECT_NEAR(s.position, 0.3f, 1e-5);
    EXPECT_EQ(s.index, 0);
    EXPECT_EQ(s.moveBy(-0.9f, 1.f, 5), 4); // to 4.4: index 4
    EXPECT_NEAR(s.position, 4.4f, 1e-5);
    EXPECT_EQ(s.moveBy(-1e-9f, 1.f, 5), 0);
}

// At the end of a clamped list the position stops at count (the index is then
// one past the last item); the excess in owner units waits below 10, then
// stretches the band by a twentieth, and a movement back uses the band up
// before the position moves.
TEST(KineticScroller, ClampedEndTurnsExcessIntoOverscroll)
{
    KineticScroller s = clampedAt(9.5f, 10);
    EXPECT_EQ(s.moveBy(0.55f, 0.01f, 10), 0);
    EXPECT_EQ(s.position, 10.f);
    EXPECT_EQ(s.index, 10);
    EXPECT_EQ(s.kinetics.overscroll, 0.f); // 5 units held back
    EXPECT_NEAR(s.kinetics.overscrollPending, -5.f, 1e-3);

    s.moveBy(0.06f, 0.01f, 10); // 6 more: 11 units join the band
    EXPECT_NEAR(s.kinetics.overscroll, -0.55f, 1e-4);
    EXPECT_EQ(s.moveBy(0.2f, 0.01f, 10), 0); // 20 more units, absorbed by the band
    EXPECT_NEAR(s.kinetics.overscroll, -1.55f, 1e-4);
    EXPECT_EQ(s.position, 10.f);

    EXPECT_EQ(s.moveBy(-0.5f, 0.01f, 10), 0); // 31 of 50 units undo the band, 19 move
    EXPECT_EQ(s.kinetics.overscroll, 0.f);
    EXPECT_NEAR(s.position, 9.81f, 1e-4);
    EXPECT_EQ(s.moveBy(-0.4f, 0.01f, 10), -1);
    EXPECT_EQ(s.index, 9);

    // With scale 0 nothing becomes overscroll.
    KineticScroller t = clampedAt(0.f, 0);
    EXPECT_EQ(t.moveBy(-3.f, 0.f, 10), 0);
    EXPECT_EQ(t.position, 0.f);
    EXPECT_EQ(t.kinetics.overscroll, 0.f);
    EXPECT_EQ(t.kinetics.overscrollPending, 0.f);
}

// One notch of a whole item (or any notch in step mode) moves exactly one item
// in the direction of delta × scale and springs there.
TEST(KineticScroller, WholeNotchMovesOneItemAndSprings)
{
    struct Case
    {
        const char* name;
        bool stepMode;
        float delta, scale;
        int steps;      // reported change of index
        float restsAt;  // final position
    };
    const Case cases[] = {
        {"one notch forward", false, 1.f, 1.f, 1, 1.f},
        {"two notches still one item", false, 2.f, 1.f, 1, 1.f},
        {"negative scale reverses", false, 1.f, -1.f, 4, 4.f}, // 0 -> 4 in a list of 5
        {"step mode, tiny delta", true, 0.1f, 1.f, 1, 1.f},
        {"step mode, backwards", true, -0.01f, 2.f, 4, 4.f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KineticScroller s;
        s.stepMode = c.stepMode;
        const auto r = s.drag(100.0, c.delta, c.scale, 5);
        EXPECT_TRUE(r.changed);
        EXPECT_EQ(r.steps, c.steps);
        EXPECT_FALSE(r.overscrollStarted);
        EXPECT_EQ(s.kinetics.state, "spring"_sym);
        EXPECT_EQ(s.releaseCountdown, -1);
        EXPECT_GT(runUntilStopped(s, 5), 0);
        EXPECT_EQ(s.position, c.restsAt);
        EXPECT_EQ(s.index, static_cast<int>(c.restsAt));
        EXPECT_EQ(s.kinetics.state, "inactive"_sym);
    }

    // From "no item yet" the first notch lands on item 0.
    KineticScroller s;
    s.index = -1;
    EXPECT_EQ(s.drag(100.0, -1.f, 1.f, 5).steps, -1);
    EXPECT_EQ(s.index, 0);
    // A clamped list does not step past count.
    KineticScroller t = clampedAt(10.f, 10);
    EXPECT_EQ(t.drag(100.0, 1.f, 1.f, 10).steps, 0);
    EXPECT_EQ(t.index, 10);
}

TEST(KineticScroller, FractionalScrollMovesThePositionAndArmsTheRelease)
{
    KineticScroller s;
    const auto r = s.drag(100.0, 0.25f, 1.f, 5);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(r.steps, 0);
    EXPECT_FLOAT_EQ(s.position, 0.25f);
    EXPECT_EQ(s.releaseCountdown, 250);
    EXPECT_EQ(s.releaseScale, 1.f);
    EXPECT_EQ(s.kinetics.state, "inactive"_sym);
    EXPECT_EQ(s.drag(100.01, 0.3f, 1.f, 5).steps, 1); // 0.55 rounds to item 1
}

// Fractional events every 10 ms, then silence: 80 ms after the last event a
// gesture of 150 units/s or more flings and comes to rest exactly on an item;
// a slower one snaps to the nearest item once 250 ms have passed.
TEST(KineticScroller, QuietGestureFlingsOrSnaps)
{
    struct Case
    {
        float delta;           // owner units per event (10 ms apart)
        const char* thenState; // once the quiet time decides
        int decidedAfterFrames;
    };
    for (const Case c : {Case{2.f, "fling", 8}, Case{1.f, "spring", 26}})
    {
        SCOPED_TRACE(testing::Message() << "delta " << c.delta);
        KineticScroller s = clampedAt(50.f, 50);
        FakeClock clock;
        int quietFrames = 0;
        for (int event = 0; event < 10; ++event)
        {
            s.drag(clock.seconds, c.delta, 0.01f, 100);
            s.update(10, 100);
            clock.advance(10);
            quietFrames = 1;
        }
        EXPECT_NEAR(std::fabs(s.kinetics.velocity), c.delta * 100.f, 0.5f);
        while (quietFrames < c.decidedAfterFrames - 1)
        {
            s.update(10, 100);
            ++quietFrames;
        }
        EXPECT_EQ(s.kinetics.state, "inactive"_sym) << "decided early";
        s.update(10, 100);
        EXPECT_EQ(s.kinetics.state, Symbol(c.thenState));
        EXPECT_EQ(s.releaseCountdown, -1);

        if (s.kinetics.state == "fling"_sym)
        {
            // The fling is stretched to end on an item: when it hands over to
            // the spring the position is already there.
            while (s.kinetics.state == "fling"_sym)
                s.update(10, 100);
            EXPECT_NEAR(s.position, std::round(s.position), 1e-3);
            EXPECT_GT(s.position, 50.2f); // kept going the gesture's way
        }
        const float expected = c.delta == 2.f ? 51.f : 50.f;
        EXPECT_GT(runUntilStopped(s, 100, 10), 0);
        EXPECT_EQ(s.position, expected);
        EXPECT_EQ(s.index, static_cast<int>(expected));
    }
}

// A clamped fling that runs into the end turns into a spring-back of the
// overscroll; it rests at count, one past the last item.
TEST(KineticScroller, FlingIntoTheEndBouncesBack)
{
    KineticScroller s = clampedAt(9.f, 9);
    s.kinetics.velocity = -1000.f;
    s.release(0.01f, 10);
    ASSERT_EQ(s.kinetics.state, "fling"_sym);
    bool bounced = false;
    for (int frame = 0; frame < 200 && !bounced; ++frame)
        bounced = s.update(16, 10).bounced;
    ASSERT_TRUE(bounced);
    EXPECT_TRUE(s.springingBack);
    EXPECT_EQ(s.kinetics.state, "spring"_sym);
    EXPECT_EQ(s.position, 10.f);
    EXPECT_GT(runUntilStopped(s, 10), 0);
    EXPECT_EQ(s.kinetics.overscroll, 0.f);
    EXPECT_FALSE(s.springingBack);
    EXPECT_EQ(s.position, 10.f);
    EXPECT_EQ(s.index, 10);
}

TEST(KineticScroller, ReleaseSpringsBackOverscrollOrSnapsWhenSlow)
{
    KineticScroller s = clampedAt(10.f, 10);
    FakeClock clock;
    EXPECT_FALSE(s.drag(clock.seconds, 5.f, 0.01f, 10).overscrollStarted); // held back
    clock.advance(10);
    EXPECT_TRUE(s.drag(clock.seconds, 6.f, 0.01f, 10).overscrollStarted);
    clock.advance(10);
    EXPECT_FALSE(s.drag(clock.seconds, 6.f, 0.01f, 10).overscrollStarted); // already stretched
    ASSERT_NE(s.kinetics.overscroll, 0.f);
    s.release(0.01f, 10);
    EXPECT_TRUE(s.springingBack);
    EXPECT_EQ(s.kinetics.state, "spring"_sym);
    EXPECT_GT(runUntilStopped(s, 10), 0);
    EXPECT_EQ(s.kinetics.overscroll, 0.f);
    EXPECT_EQ(s.position, 10.f);

    KineticScroller slow;
    slow.position = 2.3f;
    slow.index = 2;
    slow.kinetics.velocity = 0.5f;
    slow.release(1.f, 5);
    EXPECT_EQ(slow.kinetics.state, "spring"_sym);
    EXPECT_GT(runUntilStopped(slow, 5), 0);
    EXPECT_EQ(slow.position, 2.f);
}

// snapToItem picks the way round a wrapping list that matches the direction.
TEST(KineticScroller, SnapFollowsTheDirectionRoundTheList)
{
    struct Case
    {
        int direction;
        float target, offset;
        bool forward;
    };
    for (const Case c : {Case{1, 5.f, -0.1f, true}, Case{0, 5.f, -0.1f, true},
                         Case{-1, 0.f, 4.9f, false}})
    {
        SCOPED_TRACE(c.direction);
        KineticScroller s;
        s.position = 4.9f;
        s.index = 0;
        s.snapToItem(c.direction, 5);
        EXPECT_NEAR(s.kinetics.springTarget, c.target, 1e-5);
        EXPECT_NEAR(s.kinetics.springOffset, c.offset, 1e-5);
        float last = s.position;
        for (;;)
        {
            const auto r = s.update(16, 5);
            if (r.stopped) break;
            if (c.forward)
                EXPECT_GE(s.position, last - 1e-6f);
            else
                EXPECT_LE(s.position, last + 1e-6f);
            last = s.position;
        }
        EXPECT_EQ(s.position, 0.f);
        EXPECT_EQ(s.index, 0);
    }
}

TEST(KineticScroller, AdvanceIndexMovesWithoutAnimation)
{
    KineticScroller s;
    s.index = -1;
    s.advanceIndex(2, 5); // from none: lands on item 0, two items ahead of the position
    EXPECT_EQ(s.index, 0);
    EXPECT_EQ(s.position, -2.f);
    EXPECT_EQ(s.kinetics.state, "inactive"_sym);
    s.advanceIndex(-1, 5);
    EXPECT_EQ(s.index, 4);
    s.snapToItem(-1, 5);
    EXPECT_GT(runUntilStopped(s, 5), 0);
    EXPECT_EQ(s.position, 4.f);

    KineticScroller t = clampedAt(4.f, 4);
    t.advanceIndex(3, 5);
    EXPECT_EQ(t.index, 5);
    t.advanceIndex(-9, 5);
    EXPECT_EQ(t.index, 0);
}

// An empty list (count 0 or less) moves nothing and never divides by its count.
TEST(KineticScroller, EmptyListIsSafe)
{
    for (int count : {0, -3})
    {
        SCOPED_TRACE(count);
        for (bool wrap : {true, false})
        {
            KineticScroller s;
            s.wrap = wrap;
            s.position = 1.5f;
            s.index = 1;
            EXPECT_EQ(s.moveBy(2.f, 1.f, count), 0);
            s.advanceIndex(1, count);
            EXPECT_EQ(s.index, 1);
            const auto whole = s.drag(100.0, 1.f, 1.f, count);
            EXPECT_FALSE(whole.changed);
            EXPECT_EQ(s.index, 1);
            EXPECT_EQ(s.drag(100.01, 0.5f, 1.f, count).steps, 0);
            s.snapToItem(1, count);
            EXPECT_EQ(s.kinetics.state, "inactive"_sym);
            s.kinetics.startSpring(0.001f, 0.f, 3.f, 20.f);
            EXPECT_TRUE(s.update(16, count).stopped);
            EXPECT_EQ(s.position, 0.f);
            EXPECT_TRUE(std::isfinite(s.position));
        }
    }
}

TEST(KineticScroller, NewInputStopsARunningMotion)
{
    KineticScroller s;
    s.drag(100.0, 1.f, 1.f, 5);
    s.update(16, 5);
    ASSERT_EQ(s.kinetics.state, "spring"_sym);
    s.drag(100.02, 0.2f, 1.f, 5);
    EXPECT_EQ(s.kinetics.state, "inactive"_sym);
    EXPECT_EQ(s.releaseCountdown, 250);
    s.stop();
    EXPECT_EQ(s.releaseCountdown, -1);
    EXPECT_FALSE(s.springingBack);
}

// A pointer drag: velocity samples and moves with the owner's factor, then a
// release flings on in the direction the position was moving.
TEST(KineticScroller, PointerDragReleaseFlingsTheSameWay)
{
    KineticScroller s;
    s.position = 10.f;
    s.index = 10;
    FakeClock clock;
    const float factor = -0.01f; // 100 pixels per item; dragging down goes back
    for (int i = 0; i < 6; ++i)
    {
        clock.advance(16);
        s.addVelocitySample(8.f, factor, clock.seconds); // 8 px down per frame
        s.moveBy(factor * 8.f, factor, 20);
        s.update(16, 20);
    }
    EXPECT_NEAR(s.position, 9.52f, 1e-4);
    EXPECT_NEAR(s.kinetics.velocity, 500.f, 1.f);
    s.release(factor, 20);
    ASSERT_EQ(s.kinetics.state, "fling"_sym);
    float last = s.position;
    while (s.kinetics.state == "fling"_sym)
    {
        s.update(16, 20);
        EXPECT_LE(s.position, last + 1e-6f);
        last = s.position;
    }
    EXPECT_GT(runUntilStopped(s, 20), 0);
    EXPECT_LT(s.position, 9.52f);
    EXPECT_EQ(s.position, std::round(s.position));
    EXPECT_EQ(s.index, static_cast<int>(s.position));
}
