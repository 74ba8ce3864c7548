/*
 * Measures levels of rendered audio and moves it to and from WAV files. Writing checks the channel
 * layout, then goes through WavWriter, and calls discard instead of close when the write fails.
 * Reading uses libsndfile and splits interleaved frames into one vector per channel.
 */
#include <cmath>
#include <cstdio>
#include <cstring>

#include <sndfile.h>

#include "tools/TestHost.h"

namespace testhost
{

// Peak and RMS pool every sample of every channel. Empty input gives 0 for both.
Levels measureLevels(const std::vector<std::vector<float>>& channels)
{
    double peak = 0.;
    double sum = 0.;
    size_t count = 0;
    for (const auto& channel : channels)
        for (float x : channel)
        {
            peak = std::fmax(peak, std::fabs(static_cast<double>(x)));
            sum += static_cast<double>(x) * x;
            ++count;
        }
    return {peak, count ? std::sqrt(sum / static_cast<double>(count)) : 0.};
}

double toDecibels(double linear)
{
    // For example, 0.5 gives about -6.02 dB. Zero or negative input gives minus infinity.
    return linear > 0. ? 20. * std::log10(linear) : -INFINITY;
}

bool writeWavFile(const std::string& path, const std::vector<std::vector<float>>& channels,
                  uint32_t sampleRate, WavSampleFormat format, std::string* error)
{
    if (channels.empty())
    {
        if (error) *error = path + ": no channels to write";
        return false;
    }
    std::vector<const float*> planes;
    for (const auto& c : channels)
    {
        if (c.size() != channels[0].size())
        {
            if (error) *error = path + ": channels of different lengths";
            return false;
        }
        planes.push_back(c.data());
    }
    WavWriter writer;
    if (!writer.open(path, static_cast<int>(channels.size()), sampleRate, format, error))
        return false;
    if (!writer.write(planes.data(), channels[0].size(), error))
    {
        writer.discard();
        return false;
    }
    return writer.close(error);
}

bool readWavFile(const std::string& path, WavContents& contents, std::string* error)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
    {
        // With a null handle, sf_strerror reports why the last open failed.
        if (error) *error = path + ": " + sf_strerror(nullptr);
        return false;
    }
    contents.channels = info.channels;
    contents.sampleRate = static_cast<uint32_t>(info.samplerate);
    contents.sndfileFormat = info.format;
    contents.samples.assign(static_cast<size_t>(info.channels), {});
    std::vector<float> block(4096 * static_cast<size_t>(info.channels));
    sf_count_t n = 0;
    // Reads up to 4096 frames per call until none come back. sf_error afterwards tells a read
    // error apart from the end of the file.
    while ((n = sf_readf_float(file, block.data(), 4096)) > 0)
        for (sf_count_t i = 0; i < n; ++i)
            for (int c = 0; c < info.channels; ++c)
                contents.samples[static_cast<size_t>(c)].push_back(
                    block[static_cast<size_t>(i * info.channels + c)]);
    const int err = sf_error(file);
    sf_close(file);
    if (err)
    {
        if (error) *error = path + ": " + sf_error_number(err);
        return false;
    }
    return true;
}

} // namespace testhost
