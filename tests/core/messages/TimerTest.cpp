#include "core/messages/Timer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/messages/Timers.h"
#include "tests/support/FakeTimerClock.h"

namespace kq
{
namespace
{

constexpr int64_t kTickMs = Timers::kTickIntervalMs;

// Holds one reference to the shared driver (as a plug-in instance does), gives
// it a fake clock and ticks it by hand every 16 fake milliseconds.
class TimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(sharedTimers(), nullptr) << "a previous test leaked a timer reference";
        driver = acquireSharedTimers();
        driver->setClock([this] { return nowTicks; });
    }
    void TearDown() override { releaseSharedTimers(); }

    int64_t nowMs() const { return (nowTicks - kStart) / Timers::kTicksPerMs; }
    // Advances the fake clock by one tick interval and ticks the main-thread driver.
    void tick()
    {
        nowTicks += kTickMs * Timers::kTicksPerMs;
        Timers::tickMainThreadDriver();
    }
    void runFor(int64_t ms)
    {
        for (int64_t t = 0; t < ms; t += kTickMs)
            tick();
    }

    static constexpr int64_t kStart = 1'000'000'000;
    int64_t nowTicks = kStart;
    Timers* driver = nullptr;
};

TEST_F(TimerTest, PeriodFiresOnFirstTickAtOrAfterEachPeriod)
{
    driver->start(true);
    Timer timer;
    std::vector<int64_t> fired;
    timer.start([&] { fired.push_back(nowMs()); }, 500);
    runFor(1600);
    // Ticks fall on multiples of 16 ms: 512 is the first at or after 500, then
    // 1024 >= 512 + 500, then 1536 >= 1024 + 500.
    EXPECT_EQ(fired, (std::vector<int64_t>{512, 1024, 1536}));
}

TEST_F(TimerTest, ClockJumpsNeitherBurstNorStall)
{
    driver->start(true);
    Timer timer;
    int calls = 0;
    timer.start([&] { ++calls; }, 500);
    runFor(512);
    ASSERT_EQ(calls, 1);

    // 10 s forward (20 periods missed): one call on the next tick, then the
    // period counts from that call: 480 ms later nothing, 512 ms later the next.
    nowTicks += 10'000 * Timers::kTicksPerMs;
    tick();
    EXPECT_EQ(calls, 2);
    runFor(480);
    EXPECT_EQ(calls, 2);
    runFor(32);
    EXPECT_EQ(calls, 3);

    // 10 s back: the jump counts as no time passing, so the next call comes
    // about one period later instead of 10 s later.
    nowTicks -= 10'000 * Timers::kTicksPerMs;
    runFor(600);
    EXPECT_EQ(calls, 4);
}

TEST_F(TimerTest, CountedAndSpecialTimersTable)
{
    driver->start(true);
    struct Case
    {
        const char* name;
        void (*setup)(Timer&, int&);
        int ticks;
        int expectedCalls;
        bool activeAfter;
    };
    const Case cases[] = {
        {"callOnce fires once", [](Timer& t, int& n) { t.callOnce([&n] { ++n; }, 50); }, 40, 1,
         false},
        {"period 0 fires every tick", [](Timer& t, int& n) { t.start([&n] { ++n; }, 0); }, 10, 10,
         true},
        {"period below a tick fires once per tick",
         [](Timer& t, int& n) { t.start([&n] { ++n; }, 5); }, 10, 10, true},
        {"count 3 fires three times",
         [](Timer& t, int& n)
         {
             t.start([&n] { ++n; }, 16);
             t.count = 3;
         },
         20, 3, false},
        {"stopped timer is skipped",
         [](Timer& t, int& n)
         {
             t.start([&n] { ++n; }, 0);
             t.stop();
         },
         10, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Timer timer;
        int calls = 0;
        c.setup(timer, calls);
        for (int i = 0; i < c.ticks; ++i)
            tick();
        EXPECT_EQ(calls, c.expectedCalls);
        EXPECT_EQ(timer.isActive(), c.activeAfter);
    }
    EXPECT_EQ(driver->timerCount(), 0u);
}

TEST_F(TimerTest, CallOnceLeavesTimerRegisteredAndRestartable)
{
    driver->start(true);
    Timer timer;
    int calls = 0;
    timer.callOnce([&] { ++calls; }, 0);
    runFor(100);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(timer.count, 0);
    EXPECT_EQ(driver->timerCount(), 1u);
    timer.start([&] { ++calls; }, 0);
    tick();
    EXPECT_EQ(calls, 2);
}

TEST_F(TimerTest, StartDelayPushesThePendingCallBack)
{
    driver->start(true);
    Timer timer;
    std::vector<int64_t> fired;
    timer.callOnce([&] { fired.push_back(nowMs()); }, 100);
    timer.startDelayMs = 300;
    runFor(600);
    // The first tick (16 ms) takes the delay: the call comes at the first tick at
    // or after 16 + 300.
    EXPECT_EQ(fired, (std::vector<int64_t>{320}));
    EXPECT_EQ(timer.startDelayMs, 0);
}

TEST_F(TimerTest, TimerMadeBeforeDriverStartsFiresOnlyOnceItRuns)
{
    Timer timer;
    int calls = 0;
    timer.start([&] { ++calls; }, 0);
    runFor(100);
    EXPECT_EQ(calls, 0);
    driver->start(true);
    tick();
    EXPECT_EQ(calls, 1);
}

TEST_F(TimerTest, SecondStartLeavesTheFirstInPlace)
{
    driver->start(true);
    driver->start(true);
    EXPECT_TRUE(driver->isRunning());
    Timer timer;
    int calls = 0;
    timer.start([&] { ++calls; }, 0);
    tick();
    EXPECT_EQ(calls, 1); // exactly one tick per tick entry
}

TEST_F(TimerTest, CallbackMayStopRestartOrDestroyItsOwnTimer)
{
    driver->start(true);
    Timer stopper;
    int stops = 0;
    stopper.start(
        [&]
        {
            ++stops;
            stopper.stop();
        },
        0);

    Timer restarter;
    int restarts = 0;
    restarter.start(
        [&]
        {
            if (++restarts == 1) restarter.callOnce([&] { restarts += 10; }, 32);
        },
        0);

    auto selfDestroyer = std::make_unique<Timer>();
    int destroyed = 0;
    selfDestroyer->start(
        [&]
        {
            ++destroyed;
            selfDestroyer.reset();
        },
        0);

    runFor(160);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(restarts, 11);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(selfDestroyer, nullptr);
    EXPECT_EQ(driver->timerCount(), 2u);
}

TEST_F(TimerTest, CallbackMayCreateAndDestroyOtherTimers)
{
    driver->start(true);
    std::vector<std::unique_ptr<Timer>> made;
    int childCalls = 0;
    Timer maker;
    maker.callOnce(
        [&]
        {
            made.push_back(std::make_unique<Timer>());
            made.back()->start([&] { ++childCalls; }, 0);
        },
        0);

    // Two timers that each destroy the other; whichever runs first wins and the
    // other must not run afterwards in the same tick.
    auto a = std::make_unique<Timer>();
    auto b = std::make_unique<Timer>();
    int aCalls = 0, bCalls = 0;
    a->start(
        [&]
        {
            ++aCalls;
            b.reset();
        },
        0);
    b->start(
        [&]
        {
            ++bCalls;
            a.reset();
        },
        0);

    tick();
    EXPECT_EQ(childCalls, 0); // made during the tick: runs from the next one
    EXPECT_EQ(aCalls + bCalls, 1);
    EXPECT_TRUE(!a || !b);
    tick();
    EXPECT_EQ(childCalls, 1);
    EXPECT_EQ(driver->timerCount(), 3u); // maker, child, the survivor
}

TEST_F(TimerTest, ReentrantTickFromACallbackDoesNothing)
{
    driver->start(true);
    Timer timer;
    int calls = 0;
    timer.start(
        [&]
        {
            ++calls;
            Timers::tickMainThreadDriver();
            driver->tick();
        },
        0);
    tick();
    EXPECT_EQ(calls, 1);
}

TEST(TimerLifecycleTest, LastReferenceFreesTheDriverAndLaterTicksDoNothing)
{
    ASSERT_EQ(sharedTimers(), nullptr);
    {
        Timer timer;
        Timers* d = sharedTimers();
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->isRunning());
        Timers* plugin = acquireSharedTimers(); // a plug-in instance's reference
        EXPECT_EQ(plugin, d);
        d->start(true);
        releaseSharedTimers();
        EXPECT_EQ(sharedTimers(), d); // the timer still holds the driver
    }
    EXPECT_EQ(sharedTimers(), nullptr);
    Timers::tickMainThreadDriver(); // must not reach the freed driver (ASan)
    // A later first user gets a fresh driver that must be started again.
    Timer again;
    EXPECT_FALSE(sharedTimers()->isRunning());
}

TEST(TimerLifecycleTest, CallbackDroppingTheLastReferenceDuringItsTick)
{
    ASSERT_EQ(sharedTimers(), nullptr);
    auto only = std::make_unique<Timer>();
    auto later = std::make_unique<Timer>();
    sharedTimers()->start(true);
    int calls = 0;
    // Whichever runs first destroys both timers: the driver's last references go
    // inside its own tick.
    auto destroyBoth = [&]
    {
        ++calls;
        only.reset();
        later.reset();
    };
    only->start(destroyBoth, 0);
    later->start(destroyBoth, 0);
    Timers::tickMainThreadDriver();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sharedTimers(), nullptr);
    Timers::tickMainThreadDriver();
}

TEST(TimerLifecycleTest, SteadyClockNeverGoesBack)
{
    int64_t last = Timers::steadyNow();
    for (int i = 0; i < 1000; ++i)
    {
        const int64_t now = Timers::steadyNow();
        ASSERT_GE(now, last);
        last = now;
    }
}

} // namespace
} // namespace kq

namespace kq
{
namespace
{

// The seam the widget tests use: the shared driver ticked on a fake clock. A
// start delay set through the timer pushes a pending call back each time it is
// set, and never wakes a stopped timer.
TEST(TimerStartDelay, SetStartDelayPushesBackAndLeavesStoppedTimersAlone)
{
    test::FakeTimerClock clock;
    Timer timer;
    std::vector<int64_t> fired;
    timer.callOnce([&] { fired.push_back(clock.elapsedMs()); }, 125);
    clock.advanceMs(96);
    timer.setStartDelay(125); // taken by the tick at 112: the call comes at 237 or later
    clock.advanceMs(64);
    timer.setStartDelay(125); // taken at 176: call at 301 or later
    clock.advanceMs(400);
    EXPECT_EQ(fired, (std::vector<int64_t>{304}));

    timer.callOnce([&] { fired.push_back(clock.elapsedMs()); }, 125);
    timer.stop();
    timer.setStartDelay(125);
    clock.advanceMs(400);
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_FALSE(timer.isActive());
}

} // namespace
} // namespace kq
