// A published signal written on one thread and drained on another, with the
// writer overrunning the reader all the time. Built under ThreadSanitizer too.

#include "dsp/signal/SignalMonitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

TEST(PublishedSignalThread, ReaderSeesOrderedUntornSamplesWhileTheWriterOverruns)
{
    constexpr int kBlockSize = 7;        // does not divide the ring: overruns land mid-block
    constexpr float kLimit = 16000000.f; // the count stays exact in float (below 2^24)
    constexpr size_t kWantedBatches = 300;
    kq::SignalMonitor monitor(1, 1, 1, 0); // ring of 64 samples
    ASSERT_EQ(monitor.capacity(), 64u);

    std::atomic<bool> enough{false};
    std::atomic<bool> done{false};
    float written = 0.f; // read by the test thread only after join
    std::thread writer(
        [&]
        {
            float block[kBlockSize];
            float next = 1.f; // the samples count 1, 2, 3 ...
            while (!enough.load(std::memory_order_acquire) && next < kLimit)
            {
                for (float& v : block)
                    v = next++;
                monitor.publishFrame(block, kBlockSize);
            }
            written = next - 1.f;
            done.store(true, std::memory_order_release);
        });

    std::vector<float> batch;
    float last = 0.f;
    size_t batches = 0;
    bool ordered = true, contiguous = true;
    const auto drainOnce = [&]
    {
        monitor.drain(batch);
        if (batch.empty()) return;
        if (++batches >= kWantedBatches) enough.store(true, std::memory_order_release);
        // one read is one contiguous stretch of the sequence, newer than the last
        if (batch.front() <= last) ordered = false;
        for (size_t i = 1; i < batch.size(); ++i)
            if (batch[i] != batch[i - 1] + 1.f) contiguous = false;
        last = batch.back();
    };
    while (!done.load(std::memory_order_acquire))
        drainOnce();
    writer.join();
    drainOnce();

    EXPECT_TRUE(ordered);
    EXPECT_TRUE(contiguous);
    EXPECT_EQ(last, written); // the newest sample always arrives
    EXPECT_GT(batches, 1u);
    EXPECT_LE(batch.size(), monitor.capacity());
}

TEST(PublishedSignalThread, NothingIsLostWithoutOverrun)
{
    // The ring holds everything the writer makes: every sample arrives once, in order.
    constexpr int kValues = 4000;
    kq::SignalMonitor monitor(1, kValues, 1, 0);
    std::thread writer(
        [&]
        {
            for (int i = 1; i <= kValues; ++i)
            {
                const float v = static_cast<float>(i);
                monitor.publishSamples(&v, 1);
            }
        });
    std::vector<float> all, batch;
    while (all.size() < static_cast<size_t>(kValues))
    {
        monitor.drain(batch);
        all.insert(all.end(), batch.begin(), batch.end());
    }
    writer.join();
    ASSERT_EQ(all.size(), static_cast<size_t>(kValues));
    for (int i = 0; i < kValues; ++i)
        ASSERT_EQ(all[static_cast<size_t>(i)], static_cast<float>(i + 1));
}

} // namespace
