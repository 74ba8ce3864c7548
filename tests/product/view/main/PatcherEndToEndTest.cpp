// A new patch cord end to end: drawn with the pointer in the whole editor from
// the pitch source's jack to the oscillator index's jack, sent to the engine
// as the plug-in sends it, answered by the engine, shown by the patcher, and
// heard in the sound the engine renders.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/messages/Message.h"
#include "core/text/Path.h"
#include "core/values/Value.h"
#include "product/panels/patcher/Patcher.h"
#include "product/panels/patcher/PatcherInput.h"
#include "tests/product/panels/settings/EditorRig.h"
#include "tests/support/EngineRig.h"

using namespace kq;

namespace
{
constexpr double kRate = 48000.;
constexpr int kPitchJack = 1;  // "inp-pitch": the played pitch, in octaves from A 440
constexpr int kIndexJack = 26; // "osc-index_p": the oscillator's modulation index
constexpr float kIndexAmount = 4.f;

// Where each note of a phrase sits in the engine's output.
struct NoteSpan
{
    size_t begin, end;
};

// An A an octave below 440 Hz (pitch −1), then one an octave above (pitch +1),
// each held 0.2 s and followed by a silence long enough for it to die away.
std::vector<NoteSpan> playPhrase(test::EngineRig& e)
{
    std::vector<NoteSpan> spans;
    for (int note : {57, 81})
    {
        const size_t begin = e.out[0].size();
        e.noteOn(note);
        e.renderSeconds(0.2);
        e.noteOff(note);
        e.renderSeconds(0.1);
        spans.push_back({begin, e.out[0].size()});
        e.renderSeconds(2.0);
    }
    return spans;
}

// The largest difference between the two engines' outputs over the span, on
// any channel.
float largestDifference(const test::EngineRig& a, const test::EngineRig& b, NoteSpan s)
{
    float d = 0.f;
    for (int c = 0; c < test::EngineRig::kChannels; ++c)
    {
        const auto& x = a.out[static_cast<size_t>(c)];
        const auto& y = b.out[static_cast<size_t>(c)];
        if (x.size() < s.end || y.size() < s.end) return 1.f;
        for (size_t i = s.begin; i < s.end; ++i)
            d = std::max(d, std::fabs(x[i] - y[i]));
    }
    return d;
}

// Energy of the sample-to-sample change against the energy of the signal: grows
// with the share of high partials, as a larger modulation index gives them.
double brightness(const std::vector<float>& x, NoteSpan s)
{
    std::vector<float> d;
    for (size_t i = s.begin + 1; i < s.end; ++i)
        d.push_back(x[i] - x[i - 1]);
    const double level = test::rms(x, s.begin, s.end);
    return level > 0. ? test::rms(d, 0, d.size()) / level : 0.;
}

Patcher::Matrix wordsOf(const Value& v)
{
    Patcher::Matrix words{};
    EXPECT_TRUE(Patcher::readMatrix(v, words)) << "a 512-byte matrix";
    return words;
}

const PatchCord* cordJoining(const Patcher& patcher, int input, int output)
{
    for (const auto& c : patcher.cords)
        if (c->input == input && c->output == output) return c.get();
    return nullptr;
}

TEST(PatcherEndToEnd, ACordDrawnFromPitchToIndexReachesTheEngineComesBackAndIsHeard)
{
    test::EditorRig rig;
    RodezEruviView& view = rig.view;
    RodezEruvi& engine = *rig.engine.engine;
    auto* patcher = dynamic_cast<Patcher*>(view.widgets.widgetAt(Path("patcher")));
    auto* pitch = dynamic_cast<PatcherInput*>(view.widgets.widgetAt(Path("inp-pitch")));
    Widget* index = view.widgets.widgetAt(Path("osc-index_p"));
    ASSERT_TRUE(patcher && pitch && index);
    ASSERT_GE(patcher->inputJacks.size(), size_t{kPitchJack});
    ASSERT_GE(patcher->outputJacks.size(), size_t{kIndexJack});
    EXPECT_EQ(patcher->inputJacks[kPitchJack - 1], pitch);
    EXPECT_EQ(patcher->outputJacks[kIndexJack - 1], index);

    // The default routing arrived with the engine's first broadcast; no pitch
    // to index cord among it.
    const Patcher::Matrix defaults = wordsOf(engine.params.getRealValue(Path("patcher_matrix")));
    EXPECT_EQ(patcher->matrixWords(), defaults);
    EXPECT_FALSE(patcher->cords.empty());
    const uint64_t bit = uint64_t{1} << (kIndexJack - 1);
    ASSERT_EQ(defaults[kPitchJack - 1] & bit, 0u);
    EXPECT_EQ(cordJoining(*patcher, kPitchJack - 1, kIndexJack - 1), nullptr);

    // A second engine, played alike, that never gets the cord. Both have the
    // index amount turned up, so that a cord into it is heard.
    test::EngineRig control{kRate};
    rig.engine.set("osc/index_p", kIndexAmount);
    control.set("osc/index_p", kIndexAmount);
    const std::vector<NoteSpan> before = playPhrase(rig.engine);
    ASSERT_EQ(playPhrase(control).size(), before.size());
    for (const NoteSpan& s : before)
    {
        ASSERT_GT(test::peak(rig.engine.out[0], s.begin, s.end), 0.01f) << "the notes sound";
        EXPECT_EQ(largestDifference(rig.engine, control, s), 0.f) << "both engines play alike";
    }

    // The drag: pressed on the pitch jack, a little way off it, onto the index
    // jack, released there.
    const Vec2 from = Widget::getBoundsProperty(*pitch).center();
    const Vec2 to = Widget::getBoundsProperty(*index).center();
    rig.pointer("down", from);
    rig.frames(1);
    rig.pointer("drag", Vec2(from.x() + 0.02f, from.y() + 0.02f));
    rig.frames(1);
    rig.pointer("drag", to);
    rig.frames(1);
    EXPECT_EQ(index->valueAt(Path("hilight")), Value(1)) << "the jack under the cord's end";
    rig.pointer("up", to);
    rig.frames(2);

    // What the plug-in is given: the matrix with the one new bit, first when
    // the cord's end met the jack (gesture begins), last after the release
    // (gesture ends).
    // (The press also asks the engine for its undo history.)
    const std::vector<Message> toPlugin = std::move(rig.toController);
    rig.toController.clear();
    std::vector<Message> sent;
    for (const Message& m : toPlugin)
        if (m.address == Path("set_param/patcher_matrix"))
            sent.push_back(m);
        else
            EXPECT_NE(m.address.first(), Symbol("set_param")) << pathText(m.address).toString();
    ASSERT_GE(sent.size(), 2u);
    Patcher::Matrix expected = defaults;
    expected[kPitchJack - 1] |= bit;
    for (const Message& m : sent)
    {
        EXPECT_EQ(wordsOf(m.value), expected);
        EXPECT_FALSE(m.isProcessorUpdate());
    }
    EXPECT_EQ(sent.front().flags, Message::kGestureBegin);
    EXPECT_EQ(sent.back().flags, Message::kGestureEnd);
    for (size_t i = 1; i + 1 < sent.size(); ++i)
        EXPECT_EQ(sent[i].flags, 0) << "within the gesture";
    EXPECT_EQ(index->valueAt(Path("hilight")), Value(0));

    // The plug-in queues them for the engine, whose timer takes them in and
    // hands the new routing to the audio side.
    for (const Message& m : toPlugin)
        ASSERT_TRUE(engine.enqueueMessage(m));
    engine.handleQueuedMessages();
    engine.syncParams();
    EXPECT_EQ(wordsOf(engine.params.getRealValue(Path("patcher_matrix"))), expected);

    // The engine speaks the parameter to the editor (as when the editor opens,
    // after an undo or a preset) with flag 4: the patcher rebuilds its cords
    // from it, and a rebuild sends nothing back.
    std::vector<Message> answers;
    engine.listener = [&answers](Message m) { answers.push_back(std::move(m)); };
    // The matrix the engine answers with, unasked (no command) or to a
    // command from the editor, after the view has handed it on.
    auto answer = [&](const char* command) -> Patcher::Matrix
    {
        answers.clear();
        if (!command)
            engine.sendParam(Path("patcher_matrix"));
        else
        {
            EXPECT_TRUE(engine.enqueueMessage(Message(Path(command))));
            engine.handleQueuedMessages();
        }
        Patcher::Matrix heard{};
        int matrices = 0;
        for (const Message& m : answers)
        {
            if (m.address != Path("set_param/patcher_matrix")) continue;
            ++matrices;
            EXPECT_EQ(m.flags & Message::kProcessorUpdate, Message::kProcessorUpdate);
            heard = wordsOf(m.value);
            view.handleWidgetMessage(m);
        }
        EXPECT_EQ(matrices, 1);
        rig.frames(2);
        EXPECT_EQ(patcher->matrixWords(), heard);
        EXPECT_TRUE(rig.toController.empty());
        return heard;
    };
    auto shownCord = [&]()
    {
        const PatchCord* c = cordJoining(*patcher, kPitchJack - 1, kIndexJack - 1);
        return c && c->unique && c->points.size() == 4u;
    };
    EXPECT_EQ(answer(nullptr), expected);
    EXPECT_TRUE(shownCord());
    // Undone, the cord goes; redone, it comes back: the drag was one step.
    EXPECT_EQ(answer("do/undo_gesture"), defaults);
    EXPECT_FALSE(shownCord());
    EXPECT_EQ(answer("do/redo_gesture"), expected);
    EXPECT_TRUE(shownCord());
    engine.listener = nullptr;
    engine.syncParams();

    // The same phrase again. Below A 440 the pitch is negative, the index
    // stays at its floor and the note is as without the cord; above it the
    // pitch raises the index and the note is brighter.
    const std::vector<NoteSpan> after = playPhrase(rig.engine);
    playPhrase(control);
    ASSERT_EQ(after.size(), 2u);
    // (What little differs under the low A is the last of the earlier notes'
    // tails, which the cord reached while they were dying away: far below
    // hearing.)
    EXPECT_LT(largestDifference(rig.engine, control, after[0]), 1e-6f) << "the low A";
    EXPECT_GT(largestDifference(rig.engine, control, after[1]), 0.05f) << "the high A";
    const double corded = brightness(rig.engine.out[0], after[1]);
    const double plain = brightness(control.out[0], after[1]);
    EXPECT_GT(corded, plain * 1.2) << corded << " against " << plain;
}
} // namespace
