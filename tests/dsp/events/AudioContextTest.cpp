#include "dsp/events/AudioContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

namespace
{

using kq::AudioContext;
using kq::EventVoice;
using kq::NoteEvent;

constexpr double kRate = 48000.;

NoteEvent on(int32_t t, uint16_t note, float velocity = 1.f)
{
    return {NoteEvent::kNoteOn, 1, note, t, static_cast<float>(note), velocity};
}
NoteEvent off(int32_t t, uint16_t note)
{
    return {NoteEvent::kNoteOff, 1, note, t, static_cast<float>(note), 0.f};
}

// A context with 1 input, 2 outputs and 1 event input at 48 kHz with 8 voices.
// Its callback writes a running sample count + 1 into output 0, copies input 0
// into output 1 and records, per sample, the largest gate over the voices.
class Harness
{
public:
    explicit Harness(int32_t maxFrames = AudioContext::kDefaultMaxFrames) : context(1, 2, 1)
    {
        context.setSampleRate(kRate);
        context.setup(1, 2, maxFrames, 1);
        context.clear();
        context.converter(0).setPolyphony(8);
    }

    // One host block: input sample t holds t + 1; outputs appended to out0/out1.
    void block(int32_t frames)
    {
        std::vector<float> in(static_cast<size_t>(frames)), o0(in.size(), -1.f),
            o1(in.size(), -1.f);
        for (int32_t i = 0; i < frames; ++i)
            in[static_cast<size_t>(i)] = static_cast<float>(hostSamples + i + 1);
        const float* inputs[] = {in.data()};
        float* outputs[] = {o0.data(), o1.data()};
        context.process(inputs, outputs, frames, [this](AudioContext* c) { onVector(*c); });
        hostSamples += frames;
        out0.insert(out0.end(), o0.begin(), o0.end());
        out1.insert(out1.end(), o1.begin(), o1.end());
    }

    void onVector(AudioContext& c)
    {
        for (size_t i = 0; i < 64; ++i)
        {
            c.outputs()[0][i] = static_cast<float>(vectorSamples + static_cast<int64_t>(i) + 1);
            c.outputs()[1][i] = c.inputs()[0][i];
            float g = 0.f;
            for (size_t v = 0; v < 8; ++v)
                g = std::max(g, c.getVoice(v, 0)->row(EventVoice::kGateRow)[i]);
            gate.push_back(g);
        }
        vectorSamples += 64;
        ++vectors;
    }

    AudioContext context;
    int64_t hostSamples{0};
    int64_t vectorSamples{0};
    int vectors{0};
    std::vector<float> out0, out1, gate;
};

// Output sample t is what the callback made for sample t - 64 (count t - 63)
// and the input of sample t - 64 (value t - 63); the first 64 are primed zeros.
void expectOneVectorBehind(const Harness& h)
{
    ASSERT_EQ(h.out0.size(), static_cast<size_t>(h.hostSamples));
    for (size_t t = 0; t < h.out0.size(); ++t)
    {
        const float expected = t < 64 ? 0.f : static_cast<float>(t) - 63.f;
        ASSERT_EQ(h.out0[t], expected) << "callback output at sample " << t;
        ASSERT_EQ(h.out1[t], expected) << "input through the callback at sample " << t;
    }
}

struct BlockPattern
{
    const char* name;
    std::vector<int32_t> sizes; // repeated until the total is reached
    int32_t maxFrames;
};

void PrintTo(const BlockPattern& p, std::ostream* os)
{
    *os << p.name << " max " << p.maxFrames;
}

std::vector<int32_t> randomSizes(uint32_t seed, int32_t maxFrames)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> size(0, maxFrames);
    std::vector<int32_t> sizes;
    for (int i = 0; i < 64; ++i)
        sizes.push_back(i % 5 == 0 ? size(rng) % 70 : size(rng));
    return sizes;
}

const BlockPattern kBlockPatterns[] = {
    {"1", {1}, 4096},
    {"32", {32}, 4096},
    {"100", {100}, 4096},
    {"512", {512}, 4096},
    {"4096", {4096}, 4096},
    {"4096 with one vector of headroom", {4096}, 4096 + 64},
    {"random", randomSizes(1, 4096), 4096},
    {"random, small", randomSizes(2, 200), 200},
    {"random with headroom", randomSizes(3, 1000), 1000 + 64},
};

class BlockSplit : public testing::TestWithParam<BlockPattern>
{
};

TEST_P(BlockSplit, OutputTrailsTheCallbackByExactlyOneVector)
{
    const BlockPattern& p = GetParam();
    Harness h(p.maxFrames);
    for (size_t i = 0; h.hostSamples < 20000; ++i)
        h.block(p.sizes[i % p.sizes.size()]);
    expectOneVectorBehind(h);
    EXPECT_EQ(h.vectors, static_cast<int>(h.hostSamples / 64));
}

TEST_P(BlockSplit, EventsKeepTheirExactSample)
{
    const BlockPattern& p = GetParam();
    Harness h(p.maxFrames);
    // notes at absolute samples T_j, each released 37 samples later; every
    // note finds a free voice, so the largest gate is 1 exactly on [T_j, T_j + 37)
    std::vector<std::pair<int64_t, NoteEvent>> events;
    for (int j = 0; j < 60; ++j)
    {
        const int64_t t = 150 + 211 * j + (j % 7) * 13;
        events.push_back({t, on(0, static_cast<uint16_t>(30 + j))});
        events.push_back({t + 37, off(0, static_cast<uint16_t>(30 + j))});
    }
    const int64_t total = 20000;
    for (size_t i = 0; h.hostSamples < total; ++i)
    {
        const int32_t frames = p.sizes[i % p.sizes.size()];
        for (auto [t, e] : events)
        {
            if (t >= h.hostSamples && t < h.hostSamples + frames)
            {
                e.time = static_cast<int32_t>(t - h.hostSamples);
                h.context.addEvent(e, 0);
            }
        }
        h.block(frames);
    }
    auto expected = [&](int64_t t)
    {
        for (size_t k = 0; k < events.size(); k += 2)
            if (t >= events[k].first && t < events[k + 1].first) return 1.f;
        return 0.f;
    };
    for (size_t t = 0; t < h.gate.size(); ++t)
        ASSERT_EQ(h.gate[t], expected(static_cast<int64_t>(t))) << "sample " << t;
}

INSTANTIATE_TEST_SUITE_P(Patterns, BlockSplit, testing::ValuesIn(kBlockPatterns));

TEST(AudioContext, Blocks32RunOneVectorEveryOtherCall)
{
    Harness h;
    h.block(32);
    EXPECT_EQ(h.vectors, 0);
    EXPECT_EQ(h.context.buffered(), 32);
    h.block(32);
    EXPECT_EQ(h.vectors, 1);
    EXPECT_EQ(h.context.buffered(), 0);
    EXPECT_EQ(std::count(h.out0.begin(), h.out0.end(), 0.f), 64); // the primed vector
    h.block(32);
    EXPECT_EQ(h.out0.back(), 32.f); // sample 95 shows callback sample 31
}

TEST(AudioContext, Blocks100RunOneOrTwoVectors)
{
    Harness h;
    const int expectedVectors[] = {1, 2, 1, 2};
    const int expectedBuffered[] = {36, 8, 44, 16};
    for (int i = 0; i < 4; ++i)
    {
        const int before = h.vectors;
        h.block(100);
        EXPECT_EQ(h.vectors - before, expectedVectors[i]) << i;
        EXPECT_EQ(h.context.buffered(), expectedBuffered[i]) << i;
    }
}

TEST(AudioContext, BlockLimits)
{
    Harness h(256);
    h.block(0);
    EXPECT_TRUE(h.out0.empty());
    EXPECT_EQ(h.context.buffered(), 0);
    h.block(256); // max frames is accepted
    EXPECT_EQ(h.vectors, 4);

    // max frames + 1 and a negative count are ignored as a whole
    std::vector<float> o0(257, -1.f), o1(257, -1.f);
    float* outputs[] = {o0.data(), o1.data()};
    bool called = false;
    h.context.process(nullptr, outputs, 257, [&](AudioContext*) { called = true; });
    h.context.process(nullptr, outputs, -5, [&](AudioContext*) { called = true; });
    h.context.process(nullptr, nullptr, 64, [&](AudioContext*) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(o0[0], -1.f);
    EXPECT_EQ(h.context.buffered(), 0);
    h.block(100);
    expectOneVectorBehind(h);
}

TEST(AudioContext, NullChannelPointers)
{
    AudioContext context(1, 2, 1);
    context.setSampleRate(kRate);
    std::vector<float> o1(64, -1.f);
    float* outputs[] = {nullptr, o1.data()};
    const float* inputs[] = {nullptr};
    int vectors = 0;
    for (int k = 0; k < 3; ++k)
    {
        context.process(inputs, outputs, 64,
                        [&](AudioContext* c)
                        {
                            EXPECT_EQ(c->inputs()[0],
                                      kq::SignalVector()); // no input samples: a zero vector
                            c->outputs()[0].fill(1.f);
                            c->outputs()[1].fill(static_cast<float>(++vectors));
                        });
    }
    // the channel without a pointer still advances: channel 1 stays one vector behind
    EXPECT_EQ(o1[0], 2.f);
}

TEST(AudioContext, EventTimeCountsFromTheBufferedSamples)
{
    Harness h;
    h.block(40); // 40 buffered
    h.context.addEvent(on(10, 60), 0);
    h.context.addEvent(on(30, 62), 0);
    EXPECT_EQ(h.context.converter(0).pendingEvents()[0].time, 50);
    EXPECT_EQ(h.context.converter(0).pendingEvents()[1].time, 70);
    h.block(24); // one vector: 60 starts at sample 50
    ASSERT_EQ(h.vectors, 1);
    EXPECT_EQ(h.context.getVoice(0, 0)->row(EventVoice::kGateRow)[49], 0.f);
    EXPECT_EQ(h.context.getVoice(0, 0)->row(EventVoice::kGateRow)[50], 1.f);
    h.block(64); // the next: 62 starts at sample 6
    EXPECT_EQ(h.context.getVoice(1, 0)->row(EventVoice::kGateRow)[5], 0.f);
    EXPECT_EQ(h.context.getVoice(1, 0)->row(EventVoice::kGateRow)[6], 1.f);
}

TEST(AudioContext, SameTimeNoteOnAndOffEndReleasedWhateverTheirArrival)
{
    Harness h;
    h.context.addEvent(off(20, 60), 0);
    h.context.addEvent(on(20, 60), 0);
    h.context.addEvent(on(20, 64), 0);
    const auto& pending = h.context.converter(0).pendingEvents();
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(pending[0].number, 60); // type 1 before type 4; equal keys keep arrival order
    EXPECT_EQ(pending[1].number, 64);
    EXPECT_EQ(pending[2].type, NoteEvent::kNoteOff);
    h.block(64);
    EXPECT_EQ(h.context.converter(0).noteState(60).state, 0);
    EXPECT_EQ(h.context.getVoice(0, 0)->note, 0);
    EXPECT_EQ(h.context.getVoice(1, 0)->note, 64);
}

TEST(AudioContext, NoteFilterDropsOnlyNoteOns)
{
    Harness h;
    struct Filter
    {
        static bool rejectOdd(void* calls, const NoteEvent& e)
        {
            ++*static_cast<int*>(calls);
            return e.number % 2 == 1;
        }
    };
    int calls = 0;
    h.context.noteFilter = &Filter::rejectOdd;
    h.context.noteFilterData = &calls;
    h.context.addEvent(on(0, 61), 0);
    h.context.addEvent(on(0, 62), 0);
    h.context.addEvent(off(0, 61), 0);
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(h.context.converter(0).pendingEvents().size(), 2u);
    EXPECT_EQ(h.context.converter(0).pendingEvents()[0].number, 62);
    EXPECT_EQ(h.context.converter(0).pendingEvents()[1].type, NoteEvent::kNoteOff);
}

TEST(AudioContext, QueuedEventsAreDrainedAtProcess)
{
    Harness h;
    h.block(16);
    EXPECT_TRUE(h.context.queue(0).push(on(4, 60)));
    h.block(0); // frames 0 still drains the queue
    ASSERT_EQ(h.context.converter(0).pendingEvents().size(), 1u);
    EXPECT_EQ(h.context.converter(0).pendingEvents()[0].time, 20);
    EXPECT_TRUE(h.context.queue(0).empty());
}

TEST(AudioContext, ResetWithSamplesBufferedKeepsOneVectorOfDelay)
{
    for (int32_t before : {1, 40, 63, 64, 100, 1000})
    {
        SCOPED_TRACE(testing::Message() << before << " samples before the reset");
        Harness h;
        h.block(before);
        h.context.clear(); // host reset with samples buffered and output waiting
        const size_t start = h.out0.size();
        const int64_t countAtReset = h.vectorSamples;
        for (int32_t n : {17, 64, 100, 5, 300, 1})
            h.block(n);
        // sample t after the reset: primed zeros, then the callback's sample t - 64
        // after the reset and the input of sample t - 64 after it
        for (size_t t = 0; start + t < h.out0.size(); ++t)
        {
            const auto at = static_cast<int64_t>(t);
            const float count = t < 64 ? 0.f : static_cast<float>(countAtReset + at - 64 + 1);
            const float input =
                t < 64 ? 0.f : static_cast<float>(static_cast<int64_t>(start) + at - 64 + 1);
            ASSERT_EQ(h.out0[start + t], count) << t;
            ASSERT_EQ(h.out1[start + t], input) << t;
        }
    }
}

TEST(AudioContext, ControllerSignalOfAMissingConverterIsZero)
{
    Harness h;
    h.context.addEvent({NoteEvent::kController, 1, 7, 0, 0.5f, 0.f}, 0);
    for (int i = 0; i < 20; ++i)
        h.block(64);
    EXPECT_FLOAT_EQ(h.context.getControllerSignal(7, 0)[63], 0.5f);
    EXPECT_EQ(h.context.getControllerSignal(7, 1), kq::SignalVector());
}

TEST(AudioContext, EventsForAMissingConverterAreDropped)
{
    Harness h;
    h.context.addEvent(on(0, 60), 3);
    h.block(64);
    EXPECT_FALSE(h.context.converter(0).hasEvents());
}

} // namespace

// The vector set-up runs before the converters apply the vector's events: a
// polyphony it sets (which resets the voices) holds for a note at time zero of
// the very first vector, and events queued for later vectors stay.
TEST(AudioContext, VectorSetupRunsBeforeTheVectorsEvents)
{
    AudioContext context(0, 1, 1);
    context.setSampleRate(kRate);
    struct Setup
    {
        static void polyphonyThree(void* calls, AudioContext& c)
        {
            if (++*static_cast<int*>(calls) == 1) c.converter(0).setPolyphony(3);
            // the vector's events are still waiting
            EXPECT_FALSE(c.converter(0).pendingEvents().empty());
        }
    };
    int calls = 0;
    context.vectorSetup = &Setup::polyphonyThree;
    context.vectorSetupData = &calls;
    context.addEvent(on(0, 60), 0);
    context.addEvent(on(100, 62), 0);
    float out[128];
    float* outputs[1] = {out};
    context.process(nullptr, outputs, 128, [](AudioContext*) {});
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(context.converter(0).getPolyphony(), 3u);
    EXPECT_EQ(context.getVoice(0, 0)->note, 60);
    EXPECT_EQ(context.getVoice(1, 0)->note, 62);
}
