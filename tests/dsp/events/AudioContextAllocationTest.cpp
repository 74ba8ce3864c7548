// Proves that the audio path allocates nothing: allocations are counted while
// an AllocationWindow is open.

#include "dsp/events/AudioContext.h"
#include "dsp/signal/SignalMonitor.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>
#include <vector>

namespace
{

using kq::AudioContext;
using kq::NoteEvent;
using kq::test::AllocationWindow;

// 127 events of every kind spread over the coming block and the next ones.
void addEventBurst(AudioContext& context, std::mt19937& rng, int32_t frames)
{
    // Times run up to 200 frames past the block, so part of each burst stays pending for later
    // blocks.
    std::uniform_int_distribution<int32_t> time(0, frames + 200);
    std::uniform_int_distribution<int> note(36, 84);
    std::uniform_int_distribution<int> channel(1, 16);
    std::uniform_real_distribution<float> value(0.f, 1.f);
    // The codes are cycled by index, with 1 and 4 three times each.
    const uint8_t types[] = {1, 1, 1, 4, 4, 4, 5, 6, 7, 8, 9, 11, 12, 13};
    for (int i = 0; i < 127; ++i)
    {
        NoteEvent e;
        e.type = types[static_cast<size_t>(i) % std::size(types)];
        e.channel = static_cast<uint8_t>(channel(rng));
        // Type 6 events get numbers 30 higher, from 66 to 114.
        e.number = static_cast<uint16_t>(e.type == 6 ? note(rng) + 30 : note(rng));
        e.time = time(rng);
        // For types 1 and 4 the value is the event number as a float.
        e.value = e.type == 1 || e.type == 4 ? static_cast<float>(e.number) : value(rng);
        e.value2 = value(rng);
        context.addEvent(e, 0);
    }
}

TEST(AudioContextAllocation, ProcessWithPendingEventsAllocatesNothing)
{
    AudioContext context(0, 4, 1);
    context.setSampleRate(48000.);
    // Set up for blocks of up to 4096 + 64 frames, more than the largest block used.
    context.setup(0, 4, 4096 + 64, 1);
    context.clear();
    kq::EventConverter& converter = context.converter(0);
    converter.setPolyphony(8);
    converter.setGlide(0.05f);
    converter.setDrift(1.f);

    std::vector<std::vector<float>> buffers(4, std::vector<float>(4096));
    float* outputs[] = {buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data()};
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> randomFrames(1, 4096);
    float sink = 0.f;

    // Opened after all setup, so only the loop below is counted.
    AllocationWindow window;
    for (int round = 0; round < 6; ++round)
    {
        // both protocols, with and without unison
        converter.protocol = round % 2 ? kq::EventConverter::kMPE : kq::EventConverter::kMIDI;
        // Unison runs only in the last two rounds, so each protocol runs both with and without it.
        converter.setUnison(round >= 4);
        converter.clear();
        // Block lengths include a single frame and a random one from 1 to 4096.
        for (int32_t frames : {32, 512, 4096, randomFrames(rng), 1, 100})
        {
            context.updateTime(round * 4.0, 120., true);
            addEventBurst(context, rng, frames);
            // All 127 events fit in the pending list before processing.
            ASSERT_EQ(converter.pendingEvents().size(), 127u);
            context.queue(0).push({NoteEvent::kNoteOn, 1, 60, 0, 60.f, 1.f});
            // The callback reads voice rows, a controller signal and the clock, and it fills every
            // output, so each of these accessors runs inside the window; summing into sink keeps
            // the results in use.
            context.process(nullptr, outputs, frames,
                            [&](AudioContext* c)
                            {
                                for (size_t v = 0; v < 8; ++v)
                                    sink += c->getVoice(v, 0)->row(0)[63];
                                sink +=
                                    c->getControllerSignal(74, 0)[0] + c->clock().phaseVector()[0];
                                for (kq::SignalVector& out : c->outputs())
                                    out.fill(sink);
                            });
            // run out what the burst left for later blocks
            while (!converter.pendingEvents().empty())
                context.process(nullptr, outputs, 64, [](AudioContext*) {});
        }
    }
    EXPECT_EQ(window.count(), 0);
    // An unchanged capacity shows the pending list never reallocated.
    EXPECT_EQ(converter.pendingEvents().capacity(), kq::EventConverter::kPendingCapacity);
    EXPECT_TRUE(std::isfinite(sink));
}

// A block far denser than usual: 1000 host events plus a full event queue in
// one 4096-sample block all arrive; a flood past the pending capacity is cut
// off there. Neither allocates.
TEST(AudioContextAllocation, EventFloodsAllocateNothing)
{
    using kq::EventConverter;
    AudioContext context(0, 2, 1);
    context.setSampleRate(48000.);
    context.setup(0, 2, 4096, 1);
    context.clear();
    EventConverter& converter = context.converter(0);
    converter.setPolyphony(16);
    std::vector<std::vector<float>> buffers(2, std::vector<float>(4096));
    float* outputs[] = {buffers[0].data(), buffers[1].data()};
    const auto noop = [](AudioContext*) {};
    // One less than kSlots, the most the test pushes before the block.
    constexpr size_t kQueued = kq::EventQueue::kSlots - 1; // a full queue

    AllocationWindow window;
    // note ons for notes 20..119 (each ten times) and a rising controller 1
    for (int i = 0; i < 1000; ++i)
    {
        const auto note = static_cast<uint16_t>(20 + i % 100);
        // Times run from 0 to 3996, all inside the 4096-frame block, and each of the 100 notes
        // gets ten note ons.
        context.addEvent({NoteEvent::kNoteOn, 1, note, i * 4, static_cast<float>(note), 1.f}, 0);
    }
    for (size_t i = 0; i < kQueued; ++i)
    {
        // Rises from 1 / kQueued up to exactly 1 for the last event, which the later check relies
        // on.
        const float value = static_cast<float>(i + 1) / static_cast<float>(kQueued);
        ASSERT_TRUE(context.queue(0).push(
            {NoteEvent::kController, 1, 1, static_cast<int32_t>(i * 2), value, 0.f}));
    }
    context.process(nullptr, outputs, 4096, noop);
    // Saved here and checked at the end, after the overflow part has also run inside the window.
    const int afterBurst = window.count();
    EXPECT_TRUE(converter.pendingEvents().empty());
    for (size_t note = 0; note < EventConverter::kNotes; ++note)
        EXPECT_EQ(converter.noteState(note).state, note >= 20 && note < 120 ? 1 : 0)
            << "note " << note;
    EXPECT_EQ(converter.controllerSlot(1).value, 1.f); // the last queued value

    // past the capacity: the first kPendingCapacity are kept, the rest refused
    for (size_t i = 0; i < EventConverter::kPendingCapacity + 500; ++i)
        context.addEvent({NoteEvent::kController, 1, 2, static_cast<int32_t>(i % 4096), 0.5f, 0.f},
                         0);
    EXPECT_EQ(converter.pendingEvents().size(), EventConverter::kPendingCapacity);
    // A direct add to the full list reports failure.
    EXPECT_FALSE(converter.addPendingEvent({NoteEvent::kNoteOn, 1, 5, 0, 5.f, 1.f}));
    context.process(nullptr, outputs, 4096, noop);
    EXPECT_TRUE(converter.pendingEvents().empty());
    // Note 5 was refused, so it never turns on.
    EXPECT_EQ(converter.noteState(5).state, 0);
    // The kept controller-2 events reach their slot once the block is processed.
    EXPECT_EQ(converter.controllerSlot(2).value, 0.5f);

    EXPECT_EQ(afterBurst, 0);
    EXPECT_EQ(window.count(), 0);
    EXPECT_EQ(converter.pendingEvents().capacity(), EventConverter::kPendingCapacity);
}

TEST(AudioContextAllocation, PublishingAllocatesNothing)
{
    kq::SignalMonitor scope(64, 1, 8, 0);
    kq::SignalMonitor perVoice(1, 1, 8, 0);
    kq::SignalMonitor meter(1, 1, 1, 4);
    const std::vector<float> values(512, 0.25f);

    AllocationWindow window;
    // 1000 rounds of each publishing call.
    for (int i = 0; i < 1000; ++i)
    {
        scope.publishFrame(values.data(), 512);
        perVoice.publishSamples(values.data(), 8);
        meter.publishFrame(values.data(), 1);
    }
    EXPECT_EQ(window.count(), 0);
}

TEST(AudioContextAllocation, TheCounterSeesAllocations)
{
    AllocationWindow window;
    // Two allocations, the vector object and its buffer of 100 ints; the delete adds nothing to
    // the count.
    auto* p = new std::vector<int>(100);
    delete p;
    EXPECT_EQ(window.count(), 2);
}

} // namespace
