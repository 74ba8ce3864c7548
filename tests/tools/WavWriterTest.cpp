/*
 * Checks the WAV writer by reading its files back through libsndfile. writeWavFile writes a whole
 * signal in one call. WavWriter is opened, fed blocks of per-channel sample pointers, then closed
 * or discarded, and it counts the samples that integer formats clip along the way. Every file goes
 * into one scratch folder per process through tempPath. The cases reuse the same names, so each
 * case overwrites or removes the file left by the one before.
 */
#include "tools/WavWriter.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>

#include "tests/support/ScratchFolder.h"
#include "tools/TestHost.h"

namespace testhost
{
namespace
{

// In a folder of this process's own, so runs in other build trees never share a file.
std::string tempPath(const std::string& name)
{
    // Static, so the folder is made on the first call and kept for the rest of the process.
    static const kq::test::ScratchFolder folder;
    return folder.str() + "/rovov-wav-" + name;
}

// A ramp from -1.25 to 1.25 on channel 0 and a sine on channel 1.
std::vector<std::vector<float>> signal(size_t frames)
{
    std::vector<std::vector<float>> c(2, std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i)
    {
        // Runs from -1.25 at the first frame to 1.25 at the last. For 3000 frames, roughly the
        // first and last 300 samples lie beyond full scale, while the sine's 0.5 peak never does.
        c[0][i] = static_cast<float>(-1.25 + 2.5 * static_cast<double>(i) / static_cast<double>(frames - 1));
        c[1][i] = static_cast<float>(0.5 * std::sin(0.01 * static_cast<double>(i)));
    }
    return c;
}

// Each sample format read back through libsndfile: its type, rate, channels,
// and every sample within the format's step (integers clipped at full scale).
TEST(WavWriterTest, FormatsReadBackThroughLibsndfile)
{
    const struct
    {
        WavSampleFormat format;
        int subtype;
        // The tolerance is one integer step; 0 marks float, which must keep every sample.
        double step;
    } cases[] = {
        {WavSampleFormat::Float32, SF_FORMAT_FLOAT, 0.},
        {WavSampleFormat::Int24, SF_FORMAT_PCM_24, 1. / (1 << 23)},
        {WavSampleFormat::Int16, SF_FORMAT_PCM_16, 1. / (1 << 15)},
    };
    const auto source = signal(3000);
    for (const auto& c : cases)
    {
        const std::string path = tempPath("format.wav");
        std::string error;
        ASSERT_TRUE(writeWavFile(path, source, 44100, c.format, &error)) << error;
        WavContents back;
        ASSERT_TRUE(readWavFile(path, back, &error)) << error;
        EXPECT_EQ(back.sndfileFormat, SF_FORMAT_WAV | c.subtype);
        EXPECT_EQ(back.sampleRate, 44100u);
        ASSERT_EQ(back.channels, 2);
        ASSERT_EQ(back.samples[0].size(), 3000u);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < 3000; ++i)
            {
                // Integer formats must hold the clamped value, and float the original.
                const double want = c.step > 0. ? std::clamp(source[ch][i], -1.f, 1.f) : source[ch][i];
                ASSERT_NEAR(back.samples[ch][i], want, c.step + 1e-7) << ch << " " << i;
            }
        std::filesystem::remove(path);
    }
}

// Integer samples beyond full scale are clipped to it and counted; float
// samples keep them.
TEST(WavWriterTest, ClippedSamplesAreCountedInIntegerFormats)
{
    const auto source = signal(3000);
    size_t over = 0;
    for (const auto& channel : source)
        for (float x : channel)
            over += std::fabs(x) > 1.f;
    ASSERT_GT(over, 0u);
    const struct
    {
        WavSampleFormat format;
        size_t clipped;
    } cases[] = {
        {WavSampleFormat::Float32, 0},
        {WavSampleFormat::Int24, over},
        {WavSampleFormat::Int16, over},
    };
    for (const auto& c : cases)
    {
        const std::string path = tempPath("clipped.wav");
        WavWriter w;
        std::string error;
        ASSERT_TRUE(w.open(path, 2, 48000, c.format, &error)) << error;
        // Three writes of 1000 frames each, so the count must add up across writes.
        for (size_t at = 0; at < 3000; at += 1000)
        {
            const float* planes[2] = {source[0].data() + at, source[1].data() + at};
            ASSERT_TRUE(w.write(planes, 1000, &error)) << error;
        }
        EXPECT_EQ(w.samplesClipped(), c.clipped) << static_cast<int>(c.format);
        ASSERT_TRUE(w.close(&error)) << error;
        // The count is still readable after the file is closed.
        EXPECT_EQ(w.samplesClipped(), c.clipped) << "kept after closing";

        // A new file counts afresh; full scale itself is no clipping.
        const std::vector<float> full{1.f, -1.f, 0.5f};
        const float* planes[2] = {full.data(), full.data()};
        // Reopening the same writer starts a fresh count, and samples at exactly 1 and -1 are not
        // counted.
        ASSERT_TRUE(w.open(path, 2, 48000, c.format, &error)) << error;
        ASSERT_TRUE(w.write(planes, 3, &error)) << error;
        EXPECT_EQ(w.samplesClipped(), 0u);
        w.discard();
    }
}

TEST(WavWriterTest, FailuresNameTheFileAndTheSystemsReason)
{
    WavWriter w;
    std::string error;
    EXPECT_FALSE(w.open("/nonexistent-folder/out.wav", 2, 48000, WavSampleFormat::Float32, &error));
    // The message is the path, a colon, then the system's text for the error.
    EXPECT_EQ(error, "/nonexistent-folder/out.wav: No such file or directory");
    EXPECT_FALSE(w.open(::testing::TempDir(), 2, 48000, WavSampleFormat::Float32, &error));
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
    // Zero channels are refused before any file is created.
    EXPECT_FALSE(w.open(tempPath("zero.wav"), 0, 48000, WavSampleFormat::Float32, &error));
    EXPECT_FALSE(std::filesystem::exists(tempPath("zero.wav")));

    WavContents back;
    EXPECT_FALSE(readWavFile(tempPath("missing.wav"), back, &error));
    EXPECT_NE(error.find("missing.wav"), std::string::npos);
}

TEST(WavWriterTest, BlocksAppendAndDiscardRemovesTheFile)
{
    const std::string path = tempPath("blocks.wav");
    const auto source = signal(1000);
    WavWriter w;
    std::string error;
    ASSERT_TRUE(w.open(path, 2, 48000, WavSampleFormat::Float32, &error)) << error;
    for (size_t at = 0; at < 1000; at += 300)
    {
        // Blocks of 300, 300, 300 and 100 frames.
        const size_t n = std::min<size_t>(300, 1000 - at);
        const float* planes[2] = {source[0].data() + at, source[1].data() + at};
        ASSERT_TRUE(w.write(planes, n, &error)) << error;
    }
    // The frame count is the sum over all the blocks.
    EXPECT_EQ(w.framesWritten(), 1000u);
    ASSERT_TRUE(w.close(&error)) << error;
    WavContents back;
    ASSERT_TRUE(readWavFile(path, back, &error)) << error;
    // Float32 keeps the samples exactly, so the whole signal compares equal.
    EXPECT_EQ(back.samples, source);

    WavWriter partial;
    ASSERT_TRUE(partial.open(path, 2, 48000, WavSampleFormat::Int16, &error)) << error;
    partial.discard();
    // Discarding a file that is still open deletes it.
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
} // namespace testhost
