// Mutation fuzzing of the MIDI file reader: valid files are damaged in many
// reproducible ways (a fixed seed) and read; the reader must refuse them with
// a reason or return a well-formed result, and never read outside the image
// (the tests run under AddressSanitizer).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>

#include "tests/tools/SmfBuilder.h"
#include "tools/MidiFile.h"

namespace testhost
{
namespace
{

using smf::Track;

std::vector<std::vector<uint8_t>> seeds()
{
    Track a;
    a.meta(0, 0x03, "a track")
        .tempo(0, 600000)
        .event(0, {0xC0, 3})
        .event(0, {0x90, 60, 100})
        .event(0, {62, 90})
        .event(30, {0xE0, 0x10, 0x40})
        .event(0, {0xF0, 0x03, 0x41, 0x10, 0xF7})
        .event(30, {0xB0, 7, 100})
        .event(0, {0xA0, 60, 20})
        .event(0, {0xD0, 50})
        .tempo(40, 400000)
        .event(10, {0x80, 60, 0})
        .event(0, {0x90, 62, 0})
        .end(20);
    Track b;
    b.event(5, {0x99, 36, 127}).event(5, {0x89, 36, 0}).event(0, {0xF7, 0x01, 0x7F}).end(200);
    return {smf::file(0, 96, {a}), smf::file(1, 480, {a, b, a}),
            smf::file(1, static_cast<uint16_t>((0x100 - 30) << 8 | 4), {b, a})};
}

// One of a few damages, sized from the generator.
void mutate(std::vector<uint8_t>& bytes, std::mt19937& rng)
{
    const auto pick = [&](size_t n) { return n ? static_cast<size_t>(rng() % n) : 0; };
    switch (rng() % 7)
    {
    case 0: // flip a bit
        if (!bytes.empty()) bytes[pick(bytes.size())] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
    case 1: // an interesting byte
    {
        static const uint8_t kBytes[] = {0x00, 0x7F, 0x80, 0xFF, 0xF0, 0xF7, 0x2F, 0x51, 0x90};
        if (!bytes.empty()) bytes[pick(bytes.size())] = kBytes[rng() % sizeof kBytes];
        break;
    }
    case 2: // cut the end
        bytes.resize(pick(bytes.size() + 1));
        break;
    case 3: // insert random bytes
    {
        const size_t at = pick(bytes.size() + 1);
        const size_t n = 1 + rng() % 8;
        for (size_t i = 0; i < n; ++i)
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(rng()));
        break;
    }
    case 4: // remove a span
    {
        const size_t at = pick(bytes.size());
        const size_t n = std::min(bytes.size() - at, 1 + pick(16));
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        break;
    }
    case 5: // a chunk or header length made large, small or off by a little
    {
        std::vector<size_t> lengths;
        for (size_t i = 0; i + 8 <= bytes.size(); ++i)
            if (bytes[i] == 'M' && bytes[i + 1] == 'T') lengths.push_back(i + 4);
        if (lengths.empty()) break;
        const size_t at = lengths[pick(lengths.size())];
        const uint32_t values[] = {0u, 0xFFFFFFFFu, 0x7FFFFFFFu, static_cast<uint32_t>(rng() % 64)};
        const uint32_t v = values[rng() % 4];
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
        break;
    }
    default: // copy a span over another place
    {
        if (bytes.size() < 2) break;
        const size_t from = pick(bytes.size());
        const size_t to = pick(bytes.size());
        const size_t n = std::min({bytes.size() - from, bytes.size() - to, 1 + pick(12)});
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                  bytes.begin() + static_cast<std::ptrdiff_t>(from + n),
                  bytes.begin() + static_cast<std::ptrdiff_t>(to));
        break;
    }
    }
}

TEST(MidiFileFuzzTest, DamagedFilesAreRefusedOrReadSoundly)
{
    const std::vector<std::vector<uint8_t>> start = seeds();
    std::mt19937 rng(20261213);
    const auto begin = std::chrono::steady_clock::now();
    int accepted = 0, refused = 0;
    for (int round = 0; round < 30000; ++round)
    {
        // A time bound for slow machines and sanitizers; the sequence stays reproducible.
        if (std::chrono::steady_clock::now() - begin > std::chrono::seconds(60)) break;
        std::vector<uint8_t> bytes = start[static_cast<size_t>(round) % start.size()];
        const int damages = 1 + static_cast<int>(rng() % 4);
        for (int d = 0; d < damages; ++d)
            mutate(bytes, rng);
        // An exact-size heap copy, so any read past the end is caught.
        std::unique_ptr<uint8_t[]> image(new uint8_t[std::max<size_t>(bytes.size(), 1)]);
        std::copy(bytes.begin(), bytes.end(), image.get());
        MidiFile f;
        std::string error;
        if (!f.parse(bytes.empty() ? nullptr : image.get(), bytes.size(), &error))
        {
            ASSERT_FALSE(error.empty()) << "round " << round;
            ++refused;
            continue;
        }
        ++accepted;
        ASSERT_TRUE(f.format() == 0 || f.format() == 1) << round;
        ASSERT_GT(f.division(), 0) << round;
        uint64_t tick = 0;
        double seconds = 0.;
        for (const MidiMessage& m : f.messages())
        {
            ASSERT_GE(m.tick, tick) << round;
            ASSERT_GE(m.status, 0x80) << round;
            ASSERT_LT(m.status, 0xF0) << round;
            ASSERT_LT(m.data1, 0x80) << round;
            ASSERT_LT(m.data2, 0x80) << round;
            ASSERT_LE(m.tick, f.endTick()) << round;
            const double s = f.seconds(m.tick);
            ASSERT_TRUE(std::isfinite(s)) << round;
            ASSERT_GE(s, seconds) << round;
            tick = m.tick;
            seconds = s;
        }
    }
    // Both outcomes must occur, or the mutations are too weak or too strong.
    EXPECT_GT(accepted, 100);
    EXPECT_GT(refused, 100);
}

} // namespace
} // namespace testhost
