#include "dsp/voice/ComplexOscillator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

// Two instances starting at once share one set of tables, built once.
TEST(OscTablesThread, ConcurrentFirstUseBuildsOneTable)
{
    std::atomic<bool> go{false};
    const OscTables* seen[2] = {nullptr, nullptr};
    float probe[2] = {0.f, 0.f};
    auto start = [&](int i)
    {
        while (!go.load())
            std::this_thread::yield();
        ComplexOscillator osc;
        osc.setSampleRate(48000.f);
        seen[i] = &ComplexOscillator::sharedTables();
        probe[i] = seen[i]->squareRows[22 * 64 + 5];
    };
    std::thread a(start, 0), b(start, 1);
    go.store(true);
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(probe[0], probe[1]);
    EXPECT_LT(probe[0], -0.8f); // the narrowest square row near x = -1
}

} // namespace
