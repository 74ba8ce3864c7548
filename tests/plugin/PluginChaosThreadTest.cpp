// A careless host with fixed seeds: the audio thread sends blocks of random
// sizes (0 included) with random notes, raw MIDI bytes, parameter events with
// wild values and a transport that starts, stops and jumps, while the main
// thread saves states and loads damaged ones, idles and reads values; between
// rounds the instance is reactivated at another sample rate. The output must
// stay finite and the sanitizers silent. Bounded: a few hundred blocks per round.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "tests/plugin/PluginTestSupport.h"

namespace
{

using plugintest::linkedModule;
using testhost::InputEvents;
using testhost::OutputEvents;
using testhost::PluginInstance;

// kMaxFrames serves both as the activation maximum and as the upper bound for random block sizes,
// so no block exceeds what activate announced.
constexpr uint32_t kMaxFrames = 700;
constexpr int kBlocksPerRound = 220;

// Picks k from 0 to 9. Values 0–7 return a fixed extreme (NaN, ±inf, ±1e300, ±1e9, smallest
// denormal), and 8–9 draw uniformly from [low, high], so roughly one value in five is plausible.
double wildValue(std::mt19937& rng, double low, double high)
{
    static const double kWild[] = {std::nan(""),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   1e300,
                                   -1e300,
                                   1e9,
                                   -1e9,
                                   std::numeric_limits<double>::denorm_min()};
    std::uniform_int_distribution<int> pick(0, 9);
    const int k = pick(rng);
    if (k < 8) return kWild[k];
    return std::uniform_real_distribution<double>(low, high)(rng); // a plausible one now and then
}

// k from 0 to 9 means playing and 10 to 15 stopped. beats advances an eighth of a beat per call
// and wraps to 0 once it reaches 2^50. k 13 jumps to a negative position and k 14 rewinds to 0. k
// 11 and 12 send the int64 extremes in this event only, leaving beats unchanged. k 15 gives a wild
// tempo; otherwise the tempo is 120 + k.
clap_event_transport_t randomTransport(std::mt19937& rng, int64_t& beats)
{
    clap_event_transport_t t{};
    t.header.size = sizeof t;
    t.header.type = CLAP_EVENT_TRANSPORT;
    std::uniform_int_distribution<int> pick(0, 15);
    const int k = pick(rng);
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
    if (k < 10) t.flags |= CLAP_TRANSPORT_IS_PLAYING;
    beats = beats < (int64_t(1) << 50) ? beats + CLAP_BEATTIME_FACTOR / 8 : 0;
    if (k == 13) beats = -(int64_t(3) << 33);
    if (k == 14) beats = 0;
    t.song_pos_beats = beats;
    if (k == 11) t.song_pos_beats = std::numeric_limits<int64_t>::max();
    if (k == 12) t.song_pos_beats = std::numeric_limits<int64_t>::min();
    t.tempo = k == 15 ? wildValue(rng, 20., 300.) : 120. + k;
    return t;
}

// A saved state, damaged: bytes flipped, cut short, grown, or its length field rewritten.
std::vector<uint8_t> damaged(std::vector<uint8_t> state, std::mt19937& rng)
{
    // States under 8 bytes are returned unchanged. This also keeps at()'s upper bound from
    // underflowing on an empty vector.
    if (state.size() < 8) return state;
    std::uniform_int_distribution<size_t> at(0, state.size() - 1);
    switch (std::uniform_int_distribution<int>(0, 4)(rng))
    {
    case 0:
        // Eight random positions each get one bit flipped; a position drawn twice may undo an
        // earlier flip.
        for (int i = 0; i < 8; ++i)
            state[at(rng)] ^= static_cast<uint8_t>(1u << (i % 8));
        break;
    case 1:
        // Truncates to a random length strictly below the current size.
        state.resize(at(rng));
        break;
    case 2:
        state.insert(state.end(), 5000, 0xFF);
        break;
    case 3:
    {
        const uint32_t length = static_cast<uint32_t>(rng());
        // Overwrites the first four bytes with a random 32-bit value in host byte order.
        std::memcpy(state.data(), &length, 4);
        break;
    }
    default:
        // Leaves the first four bytes alone and replaces each later byte with probability 1/16.
        for (size_t i = 4; i < state.size(); ++i)
            if (rng() % 16 == 0) state[i] = static_cast<uint8_t>(rng());
        break;
    }
    return state;
}

TEST(PluginChaos, RandomBlocksEventsStatesAndRatesKeepTheOutputFinite)
{
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.init());
    const clap_plugin_params_t* params = p.params();
    // The infos are gathered on the main thread before any audio thread starts; afterwards both
    // threads only read them.
    std::vector<clap_param_info_t> infos(params->count(p.plugin()));
    for (uint32_t i = 0; i < infos.size(); ++i)
        ASSERT_TRUE(params->get_info(p.plugin(), i, &infos[i]));
    const std::vector<uint8_t> goodState = p.saveState();
    ASSERT_FALSE(goodState.empty());

    // Fixed seeds fix every random draw, though not how the two threads interleave.
    std::mt19937 mainRng(20261213);
    const double rates[] = {48000., 44100., 96000., 22050., 192000.};
    for (size_t round = 0; round < std::size(rates); ++round)
    {
        ASSERT_TRUE(p.activate(rates[round], 1, kMaxFrames)) << rates[round];
        ASSERT_TRUE(p.startProcessing());

        std::atomic<bool> done{false};
        std::atomic<int> badBlocks{0};
        std::thread audio(
            [&, seed = static_cast<unsigned>(1000 + round)]
            {
                // Registers this thread with the test host as the audio thread before it calls
                // process.
                p.host().setAudioThread(std::this_thread::get_id());
                std::mt19937 rng(seed);
                std::uniform_int_distribution<uint32_t> frames(0, kMaxFrames);
                std::uniform_int_distribution<size_t> param(0, infos.size() - 1);
                int64_t beats = 0;
                for (int block = 0; block < kBlocksPerRound; ++block)
                {
                    // One block in five has zero frames. span stays at least 1 so rng() % span
                    // never divides by zero.
                    const uint32_t n = rng() % 5 == 0 ? 0u : frames(rng);
                    const uint32_t span = n > 0 ? n : 1;
                    InputEvents in;
                    for (int e = static_cast<int>(rng() % 6); e > 0; --e)
                    {
                        const uint32_t time = static_cast<uint32_t>(rng() % span);
                        switch (rng() % 4)
                        {
                        case 0:
                            // Keys run from -6 to 133, beyond 0–127 on both sides, and channels
                            // from -1 to 16. One velocity in eight is wild.
                            in.noteOn(time, static_cast<int16_t>(rng() % 140) - 6,
                                      rng() % 8 ? (rng() % 1000) / 999. : wildValue(rng, 0., 1.),
                                      static_cast<int16_t>(rng() % 18) - 1);
                            break;
                        case 1:
                            in.noteOff(time, static_cast<int16_t>(rng() % 128), 0.,
                                       static_cast<int16_t>(rng() % 16));
                            break;
                        case 2:
                            in.midi(time, static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                                    static_cast<uint8_t>(rng()));
                            break;
                        default:
                        {
                            const clap_param_info_t& info = infos[param(rng)];
                            in.paramValue(time, info.id,
                                          wildValue(rng, info.min_value, info.max_value));
                            break;
                        }
                        }
                    }
                    // Event times are drawn in random order, and CLAP input events must be sorted
                    // by time.
                    in.sortByTime();
                    // One block in eight gets no transport at all.
                    const int t = static_cast<int>(rng() % 8);
                    clap_event_transport_t transport = randomTransport(rng, beats);
                    OutputEvents out;
                    p.process(n, &in, &out, t == 0 ? nullptr : &transport);
                    if (!plugintest::allFinite(p.outputs)) ++badBlocks;
                }
                done = true;
            });

        // Damaged copies are loaded but never stored back. Each damage therefore starts from a
        // state that saved successfully, and case 2 can expect lastSaved to load.
        std::vector<uint8_t> lastSaved = goodState;
        while (!done)
        {
            p.host().idle(p.plugin(), true);
            switch (mainRng() % 4)
            {
            case 0:
            {
                std::vector<uint8_t> saved = p.saveState();
                EXPECT_FALSE(saved.empty());
                if (!saved.empty()) lastSaved = std::move(saved);
                break;
            }
            case 1:
                // The result is ignored: a damaged state may be accepted or refused. Only the
                // later checks on values and output matter.
                p.loadState(damaged(lastSaved, mainRng));
                break;
            case 2:
                EXPECT_TRUE(p.loadState(lastSaved));
                break;
            default:
            {
                const clap_param_info_t& info = infos[mainRng() % infos.size()];
                const double v = p.paramValue(info.id);
                // Values read from the main thread must stay finite and inside the declared range
                // despite wild automation and damaged loads.
                EXPECT_TRUE(std::isfinite(v) && v >= info.min_value && v <= info.max_value)
                    << info.name << " " << v;
                break;
            }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        audio.join();
        EXPECT_EQ(badBlocks.load(), 0) << "rate " << rates[round];
        // Processing stops and the instance deactivates before the next round activates at a
        // different rate.
        p.stopProcessing();
        p.deactivate();
        // a state saved after all this loads again
        const std::vector<uint8_t> saved = p.saveState();
        ASSERT_FALSE(saved.empty());
        EXPECT_TRUE(p.loadState(saved));
    }
}

} // namespace
