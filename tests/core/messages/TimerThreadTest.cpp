#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/messages/Timer.h"
#include "core/messages/Timers.h"

namespace kq
{
namespace
{

// Waits up to a few seconds for a condition; not a timing assertion.
template <class F> bool eventually(F condition)
{
    for (int i = 0; i < 2000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return condition();
}

TEST(TimerThreadTest, WorkerModeTicksAndStopsCleanly)
{
    ASSERT_EQ(sharedTimers(), nullptr);
    Timers* driver = acquireSharedTimers();
    std::atomic<int> calls{0};
    auto timer = std::make_unique<Timer>();
    timer->start([&] { ++calls; }, 0);
    driver->start(false);
    EXPECT_TRUE(eventually([&] { return calls.load() >= 3; }));
    // Destroying a timer on another thread while the worker may be calling it
    // waits for that call to end.
    timer.reset();
    const int after = calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(calls.load(), after);
    releaseSharedTimers(); // stops and joins the worker
    EXPECT_EQ(sharedTimers(), nullptr);
}

TEST(TimerThreadTest, WorkerCallbackDroppingTheLastReference)
{
    ASSERT_EQ(sharedTimers(), nullptr);
    std::atomic<bool> done{false};
    auto* timer = new Timer();
    sharedTimers()->start(false);
    timer->callOnce(
        [&]
        {
            delete timer; // the last reference: the driver goes once this tick ends
            done = true;
        },
        0);
    EXPECT_TRUE(eventually([&] { return done.load(); }));
    EXPECT_TRUE(eventually([] { return sharedTimers() == nullptr; }));
}

} // namespace
} // namespace kq
