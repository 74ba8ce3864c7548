/*
 * Tests a monitor that stores published frames in a ring sized from frame size × frames × channels
 * (rounded up), keeps only one publish call or value in 2^n, drops the oldest samples when full,
 * and hands samples out through drain or a partial read.
 */
#include "dsp/signal/SignalMonitor.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{

using kq::SignalMonitor;

// Collects everything that drain returns, which leaves the monitor empty.
std::vector<float> drained(SignalMonitor& m)
{
    std::vector<float> out;
    m.drain(out);
    return out;
}

TEST(SignalMonitor, RingSizeIsFrameTimesFramesTimesChannelsRoundedUp)
{
    struct Case
    {
        int frameSize, frames, channels;
        size_t capacity;
    };
    // 64·1·16 = 1024 exactly; 64·1·6 = 384 rounds up to 512; 1·8·1 = 8 and all zeros both give the
    // 64 minimum.
    const Case cases[] = {{1, 1, 1, 64},      {1, 8, 1, 64},   {64, 1, 16, 1024},
                          {2048, 1, 4, 8192}, {64, 1, 6, 512}, {0, 0, 0, 64}};
    for (const Case& c : cases)
        EXPECT_EQ(SignalMonitor(c.frameSize, c.frames, c.channels, 0).capacity(), c.capacity)
            << c.frameSize << "x" << c.frames << "x" << c.channels;
}

TEST(SignalMonitor, DecimationWritesOneCallIn2PowerN)
{
    SignalMonitor every(1, 8, 1, 0);
    // Decimation 4 keeps one call in 2^4 = 16, namely calls 16, 32 and 48.
    SignalMonitor sixteenth(1, 8, 1, 4);
    for (int call = 1; call <= 48; ++call)
    {
        const float v = static_cast<float>(call);
        every.publishFrame(&v, 1);
        sixteenth.publishFrame(&v, 1);
    }
    EXPECT_EQ(drained(every).size(), 48u);
    EXPECT_EQ(drained(sixteenth), (std::vector<float>{16.f, 32.f, 48.f}));
}

TEST(SignalMonitor, FullRingDropsTheOldestSample)
{
    SignalMonitor m(1, 1, 1, 0); // a ring of 64 samples
    for (int i = 0; i < 64; ++i)
    {
        const float v = static_cast<float>(i);
        m.publishFrame(&v, 1);
    }
    EXPECT_EQ(m.getReadAvailable(), 64u);
    for (int i = 64; i < 70; ++i)
    {
        const float v = static_cast<float>(i);
        m.publishFrame(&v, 1);
    }
    const std::vector<float> out = drained(m);
    ASSERT_EQ(out.size(), 64u);
    EXPECT_EQ(out.front(), 6.f);
    EXPECT_EQ(out.back(), 69.f);
}

TEST(SignalMonitor, ValuesOneByOneGoOutAsOneFrame)
{
    SignalMonitor perVoice(1, 1, 8, 0);
    std::vector<float> voices(8);
    std::iota(voices.begin(), voices.end(), 1.f);
    perVoice.publishSamples(voices.data(), voices.size());
    EXPECT_EQ(drained(perVoice), voices);

    // with decimation 1 every second value is kept, counting across calls
    SignalMonitor half(1, 1, 8, 1);
    // The count runs across calls: values 1, 2, 3, 1, 2, 3 are the 1st to 6th, and keeping every
    // second one yields 2, 1, 3.
    half.publishSamples(voices.data(), 3); // keeps 2
    half.publishSamples(voices.data(), 3); // keeps 1 and 3
    EXPECT_EQ(drained(half), (std::vector<float>{2.f, 1.f, 3.f}));

    // more kept values than the frame holds: the surplus is dropped
    SignalMonitor small(1, 4, 2, 0);
    // Each frame here holds 2 channels, so of the 8 values only 1 and 2 fit.
    small.publishSamples(voices.data(), 8);
    EXPECT_EQ(drained(small), (std::vector<float>{1.f, 2.f}));
}

TEST(SignalMonitor, DrainingTakesEverythingOnce)
{
    SignalMonitor m(4, 4, 1, 0);
    EXPECT_TRUE(drained(m).empty());
    const float frame[] = {1.f, 2.f, 3.f, 4.f};
    m.publishFrame(frame, 4);
    m.publishFrame(frame, 4);
    EXPECT_EQ(drained(m).size(), 8u);
    EXPECT_TRUE(drained(m).empty());

    float part[3];
    m.publishFrame(frame, 4);
    // A partial read leaves the remaining sample, 4, for the next drain.
    EXPECT_EQ(m.read(part, 3), 3u);
    EXPECT_EQ(part[2], 3.f);
    EXPECT_EQ(drained(m), (std::vector<float>{4.f}));
}

} // namespace
