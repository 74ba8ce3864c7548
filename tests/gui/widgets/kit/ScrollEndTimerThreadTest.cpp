#include "gui/widgets/kit/ScrollEndTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/messages/Timers.h"

namespace kq
{
namespace
{

// A driver ticking on its own worker thread: the callback raises the flag
// there while this thread starts, pushes back and takes it. The flag and the
// timer's fields are the only shared state; ThreadSanitizer watches them.
TEST(ScrollEndTimerThread, FlagCrossesFromTheWorkerThread)
{
    Timers* driver = acquireSharedTimers();
    driver->start(false);
    {
        ScrollEndTimer timer;
        for (int run = 0; run < 5; ++run)
        {
            timer.start(20);
            timer.pushBack(20);
            bool ended = false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!ended && std::chrono::steady_clock::now() < deadline)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                ended = timer.takeEnded();
            }
            EXPECT_TRUE(ended) << "run " << run;
        }
        timer.start(20);
        timer.stop(); // destroyed while the worker may be ticking
    }
    releaseSharedTimers();
}

} // namespace
} // namespace kq
