#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/TestHost.h"

namespace testhost
{

namespace
{

void put16(std::FILE* f, uint16_t v)
{
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

void put32(std::FILE* f, uint32_t v)
{
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

} // namespace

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
    return linear > 0. ? 20. * std::log10(linear) : -INFINITY;
}

bool writeWavFile(const std::string& path, const std::vector<std::vector<float>>& channels,
                  uint32_t sampleRate)
{
    if (channels.empty()) return false;
    const size_t frames = channels[0].size();
    for (const auto& c : channels)
        if (c.size() != frames) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;

    // RIFF/WAVE with a format chunk of IEEE float samples (format tag 3).
    const uint16_t channelCount = static_cast<uint16_t>(channels.size());
    const uint32_t dataBytes = static_cast<uint32_t>(frames * channels.size() * 4);
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 4 + (8 + 16) + (8 + dataBytes));
    std::fwrite("WAVE", 1, 4, f);
    std::fwrite("fmt ", 1, 4, f);
    put32(f, 16);
    put16(f, 3);
    put16(f, channelCount);
    put32(f, sampleRate);
    put32(f, sampleRate * channelCount * 4);
    put16(f, static_cast<uint16_t>(channelCount * 4));
    put16(f, 32);
    std::fwrite("data", 1, 4, f);
    put32(f, dataBytes);
    for (size_t i = 0; i < frames; ++i)
        for (const auto& c : channels)
        {
            uint32_t bits;
            std::memcpy(&bits, &c[i], 4);
            put32(f, bits);
        }
    return std::fclose(f) == 0;
}

} // namespace testhost
