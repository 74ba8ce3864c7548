/*
 * Tests the undo history by driving a full engine the way the editor does. Each test gets a fresh
 * engine. Parameter values go in with gesture flags, and undo and redo go in as commands. The
 * fixture's `sent` log records the messages the engine sends out, and `sentTo` picks out those for
 * one address. Tests check both the recorded steps, by kind, path and old and new values, and the
 * float payloads the editor receives.
 */
#include "synth/engine/UndoHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "synth/engine/Presets.h"
#include "synth/engine/ProcessorStateBlob.h"
#include "synth/engine/RodezEruvi.h"
#include "tests/support/EngineStateFixture.h"

namespace
{

using kq::Message;
using kq::Path;
using kq::Value;

// Begin and end bracket a drag. kTyped is a one-shot value. Values carrying kFromProcessor are
// never recorded, even together with kTyped.
constexpr int kBegin = Message::kGestureBegin;
constexpr int kEnd = Message::kGestureEnd;
constexpr int kTyped = Message::kGestureSingle;
constexpr int kFromProcessor = Message::kProcessorUpdate;

class UndoHistoryTest : public kq::test::EngineStateFixture
{
protected:
    // A fresh engine per test, so every history starts empty with its cursor at 0.
    void SetUp() override { engine = makeEngine(); }

    UndoHistory& history() { return *engine->undoHistory; }
    void undo() { command(*engine, "undo_gesture"); }
    void redo() { command(*engine, "redo_gesture"); }
    // Goes through setParam with the given flags, so the history sees the gesture flags as it
    // would from the editor.
    void set(const char* path, float value, int flags)
    {
        setParam(*engine, path, Value(value), flags);
    }
    float value(const char* path) { return real(*engine, path).getFloatValue(); }

    std::unique_ptr<RodezEruvi> engine;
};

TEST_F(UndoHistoryTest, GestureThatEndsWhereItBeganLeavesNoTrace)
{
    set("osc/timbre", 0.2f, kTyped);
    // The typed value has already made one step. Clearing the log makes the push check below see
    // only the gesture.
    sent.clear();
    set("osc/timbre", 0.2f, kBegin);
    set("osc/timbre", 0.7f, 0);
    set("osc/timbre", 0.2f, kEnd);
    // The end value equals the value held before begin, so the gesture changed nothing and adds no
    // step.
    EXPECT_EQ(history().size(), 1u); // only the typed value before
    EXPECT_TRUE(sentTo("do/history_push").empty());
}

TEST_F(UndoHistoryTest, GestureOnOneParameterIsOneStepBackToTheValueBeforeBegin)
{
    // Read before begin, because begin itself already sets 0.3, yet the step's old value must be
    // the value from before it.
    const float before = value("osc/timbre");
    set("osc/timbre", 0.3f, kBegin);
    set("osc/timbre", 0.4f, 0);
    set("osc/timbre", 0.5f, kEnd);
    ASSERT_EQ(history().size(), 1u);
    const HistoryEntry& step = history().entry(0);
    // Kind 0 is a single-path step with path, oldValue and newValue. Kind 1 holds a list of
    // changes instead, as later tests show.
    EXPECT_EQ(step.kind, 0);
    EXPECT_EQ(step.path, Path("osc/timbre"));
    EXPECT_EQ(step.oldValue, Value(before));
    EXPECT_EQ(step.newValue, Value(0.5f));
    // The second number equals the step count after the push: 1 here, 3 and 200 in later tests.
    // The first follows step.marked, which is 1 after a preset load.
    EXPECT_EQ(floats(sentTo("do/history_push").back()), (std::vector<float>{0.f, 1.f, 0.f}));

    sent.clear();
    undo();
    EXPECT_EQ(value("osc/timbre"), before);
    ASSERT_EQ(sentTo("do/history_pop").size(), 1u);
    EXPECT_EQ(floats(sentTo("do/history_pop")[0]), (std::vector<float>{0.f, 1.f}));
    // The editor follows without sending back, and the host rescans.
    ASSERT_EQ(sentTo("set_param/osc/timbre").size(), 1u);
    // Undo re-sends the restored value flagged as coming from the processor, so the editor takes
    // it without sending it back as a new change.
    EXPECT_EQ(sentTo("set_param/osc/timbre")[0].flags, kFromProcessor);
    EXPECT_EQ(sentTo("do/update_host_params").size(), 1u);

    redo();
    EXPECT_EQ(value("osc/timbre"), 0.5f);
    EXPECT_EQ(floats(sentTo("do/history_redo").back()), (std::vector<float>{0.f, 1.f, 0.f}));
}

TEST_F(UndoHistoryTest, ValuesOfAnotherParameterJoinTheOpenGesture)
{
    set("osc/timbre", 0.3f, kBegin);
    set("osc/index", 4.f, 0);
    set("osc/timbre", 0.6f, 0);
    set("osc/index", 5.f, kEnd); // an end on any path closes the gesture
    ASSERT_EQ(history().size(), 1u);
    const HistoryEntry& step = history().entry(0);
    // Values on two paths inside one gesture become one kind-1 step with one change per path, and
    // undo restores both to their defaults of 0.
    EXPECT_EQ(step.kind, 1);
    EXPECT_EQ(step.changes.size(), 2u);
    undo();
    EXPECT_EQ(value("osc/timbre"), 0.f);
    EXPECT_EQ(value("osc/index"), 0.f);
}

TEST_F(UndoHistoryTest, TypedAndLoneValuesAreStepsAndALoneEndOnlyUpdatesTheKnownValue)
{
    set("osc/timbre", 0.25f, kTyped);
    EXPECT_EQ(history().size(), 1u);
    set("osc/timbre", 0.5f, 0);
    // A value with no flags outside a gesture is its own step.
    EXPECT_EQ(history().size(), 2u);
    set("osc/timbre", 0.75f, kEnd);
    // A lone end adds no step, but it becomes the known value, so the next step's old value is
    // 0.75.
    EXPECT_EQ(history().size(), 2u);
    set("osc/timbre", 1.f, kTyped);
    ASSERT_EQ(history().size(), 3u);
    EXPECT_EQ(history().entry(2).oldValue, Value(0.75f));
}

TEST_F(UndoHistoryTest, ProcessorEchoesViewAndNonPersistentParametersAreNeverRecorded)
{
    set("osc/timbre", 0.5f, kTyped | kFromProcessor);
    set("gui/theme", 1.f, kTyped);              // view parameter
    set("osc/index/lock", 1.f, kTyped);         // view parameter
    set("osc/index/learn/input", 0.5f, kTyped); // not persistent
    set("no/such/parameter", 0.5f, kTyped);     // no description
    // None of the five values, whether echoed, view-only, not persistent or undescribed, leaves a
    // step or a push message.
    EXPECT_EQ(history().size(), 0u);
    EXPECT_TRUE(sentTo("do/history_push").empty());
}

TEST_F(UndoHistoryTest, ANewChangeAfterUndoDropsTheRedoSteps)
{
    for (int i = 1; i <= 4; ++i)
        set("osc/index", static_cast<float>(i), kTyped);
    undo();
    undo();
    // Four steps and two undos leave the cursor at 2. The new step then replaces steps 3 and 4,
    // giving 3 steps in all.
    EXPECT_EQ(history().getCursor(), 2u);
    set("osc/timbre", 0.9f, kTyped);
    EXPECT_EQ(history().size(), 3u);
    EXPECT_EQ(floats(sentTo("do/history_push").back()), (std::vector<float>{0.f, 3.f, 0.f}));
    sent.clear();
    redo(); // nothing to redo: nothing moves, nothing is sent
    EXPECT_TRUE(sent.empty());
}

TEST_F(UndoHistoryTest, TheTwoHundredAndFirstStepDropsTheOldest)
{
    const Path currentPatch("current_patch");
    for (int i = 1; i <= 201; ++i)
    {
        std::string name = "p";
        name += std::to_string(i);
        // current_patch is set straight into params, outside the history, before each recorded
        // step.
        engine->params.setFromRealValue(currentPatch, Value(name.c_str()));
        set("osc/index", static_cast<float>(i) / 100.f, 0);
    }
    // The history keeps at most 200 steps. Step 201 drops the first one, and its end value becomes
    // the base.
    EXPECT_EQ(history().size(), 200u);
    EXPECT_EQ(floats(sentTo("do/history_push").back()), (std::vector<float>{0.f, 200.f, 0.f}));
    for (int i = 0; i < 200; ++i)
        undo();
    // The dropped first step set 0.01; its tracked value is the base now.
    EXPECT_EQ(value("osc/index"), 0.01f);
    // After all 200 undos the state is the one left by step 1: index 0.01 and patch p1.
    EXPECT_EQ(real(*engine, "current_patch").getTextValue(), kq::Text("p1"));
    sent.clear();
    undo();
    // At cursor 0 a further undo moves nothing and sends nothing.
    EXPECT_TRUE(sent.empty());
}

TEST_F(UndoHistoryTest, PresetLoadIsOneMarkedStepThatUndoesWithoutReadingAFile)
{
    // A preset that differs from the defaults in 30 sound parameters.
    auto source = makeEngine();
    std::vector<std::string> changed;
    for (int k = 0; k < 16; ++k)
        changed.push_back("seq/value" + std::to_string(k));
    for (const char* p : {"osc/index", "osc/timbre", "osc/noise", "lfo/noise", "input/unison",
                          "input/drift", "seq/pulse0", "seq/pulse1", "seq/pulse2", "seq/pulse3",
                          "seq/pulse4", "seq/pulse5", "seq/pulse6", "seq/pulse7"})
        changed.push_back(p);
    // 16 sequencer values plus 14 named paths. Each is shifted by 1 from the source engine's
    // default before the preset is saved.
    ASSERT_EQ(changed.size(), 30u);
    for (const std::string& p : changed)
    {
        const Value before = source->params.getRealValue(Path(p.c_str()));
        source->params.setFromRealValue(Path(p.c_str()), Value(before.getFloatValue() + 1.f));
    }
    ASSERT_TRUE(source->savePresetAs(kq::Text("Thirty.kqpreset")));

    engine->params.setFromRealValue(Path("current_patch"), Value("Before.kqpreset"));
    // Restarting makes the direct current_patch change the base rather than a step, and the
    // snapshot taken next is what undo must return to.
    history().restart(*engine);
    const kq::PropertyTree before = UndoHistory::snapshotProcessorState(*engine);
    sent.clear();
    // Setting current_patch to a file name loads that preset as one kind-1 step with one change
    // per differing parameter, marked.
    setParam(*engine, "current_patch", Value("Thirty.kqpreset"), 0);
    ASSERT_EQ(history().size(), 1u);
    const HistoryEntry& step = history().entry(0);
    EXPECT_EQ(step.kind, 1);
    EXPECT_EQ(step.marked, 1);
    EXPECT_EQ(step.changes.size(), 30u);
    EXPECT_EQ(floats(sentTo("do/history_push").back()), (std::vector<float>{1.f, 1.f, 0.f}));
    EXPECT_EQ(real(*engine, "current_patch").getTextValue(), kq::Text("Thirty.kqpreset"));

    // Deleting the file first shows that undo and redo replay the stored changes rather than
    // reading the preset again.
    std::filesystem::remove(presetsFolder() / "Thirty.kqpreset");
    undo();
    EXPECT_EQ(real(*engine, "current_patch").getTextValue(), kq::Text("Before.kqpreset"));
    const kq::PropertyTree after = UndoHistory::snapshotProcessorState(*engine);
    EXPECT_TRUE(diffValueTrees(before, after).empty());
    redo();
    EXPECT_EQ(real(*engine, "current_patch").getTextValue(), kq::Text("Thirty.kqpreset"));
    EXPECT_EQ(diffValueTrees(before, UndoHistory::snapshotProcessorState(*engine)).size(), 30u);
}

TEST_F(UndoHistoryTest, PasteOfTheCurrentSoundMakesNoStep)
{
    command(*engine, "paste_from_clipboard"); // empty clipboard: nothing at all
    EXPECT_TRUE(sent.empty());
    auto other = makeEngine();
    ASSERT_TRUE(copyProcessorStateToClipboard(*other));
    // A new engine's state matches this fresh engine's, so the paste changes nothing, records
    // nothing and leaves no bulk change open.
    command(*engine, "paste_from_clipboard");
    EXPECT_EQ(history().size(), 0u);
    EXPECT_FALSE(history().isInBulkChange());
}

TEST_F(UndoHistoryTest, HostChangesKeepTheEarlierKnownValueAsTheOldValue)
{
    set("osc/timbre", 0.2f, kTyped);
    // A direct params write bypasses the history. The next step keeps 0.2, the last value the
    // history saw, as its old value.
    engine->params.setFromRealValue(Path("osc/timbre"), Value(0.6f)); // as host automation arrives
    set("osc/timbre", 0.8f, kTyped);
    ASSERT_EQ(history().size(), 2u);
    EXPECT_EQ(history().entry(1).oldValue, Value(0.2f));
}

TEST_F(UndoHistoryTest, MarksAndStateReports)
{
    command(*engine, "request_history");
    ASSERT_EQ(sentTo("do/history_state").size(), 1u);
    EXPECT_EQ(floats(sentTo("do/history_state")[0]), (std::vector<float>{0.f, 0.f}));

    sent.clear();
    // Marking needs at least one step behind the cursor.
    history().mark(*engine); // cursor 0: nothing
    EXPECT_TRUE(sent.empty());

    set("osc/timbre", 0.2f, kTyped);
    set("osc/timbre", 0.4f, kTyped);
    undo();
    engine->params.setFromRealValue(Path("current_patch"), Value("Saved.kqpreset"));
    command(*engine, "save_over");
    EXPECT_EQ(floats(sentTo("do/history_mark").back()), (std::vector<float>{1.f, 1.f}));
    command(*engine, "request_history");
    // The report grows from two numbers with an empty history to four once steps exist.
    EXPECT_EQ(floats(sentTo("do/history_state").back()), (std::vector<float>{1.f, 1.f, 1.f, 0.f}));
}

TEST_F(UndoHistoryTest, WithoutAListenerTheHistoryStillWorks)
{
    // With no listener nothing can be sent, but undo still restores the value and moves the
    // cursor.
    engine->listener = nullptr;
    set("osc/timbre", 0.5f, kTyped);
    undo();
    EXPECT_EQ(value("osc/timbre"), 0.f);
    EXPECT_EQ(history().getCursor(), 0u);
}

TEST(DiffValueTrees, ReportsChangedAddedAndRemovedPaths)
{
    const kq::PropertyTree before = kq::makeValueTree({{"a", 1.f}, {"b", 2.f}, {"gone", 3.f}});
    // a is equal in both trees, so only b, new and gone are reported.
    const kq::PropertyTree after = kq::makeValueTree({{"a", 1.f}, {"b", 2.5f}, {"new", 4}});
    const std::vector<ValueChange> changes = diffValueTrees(before, after);
    ASSERT_EQ(changes.size(), 3u);
    // Changes of after come first, then the paths only before holds.
    EXPECT_EQ(changes[2].path, Path("gone"));
    // A path only the old tree holds has an empty newValue. One only the new tree holds has an
    // empty oldValue.
    EXPECT_FALSE(changes[2].newValue);
    for (size_t i = 0; i < 2; ++i)
    {
        if (changes[i].path == Path("new"))
            EXPECT_FALSE(changes[i].oldValue);
        else
            EXPECT_EQ(changes[i].oldValue, Value(2.f));
    }
    // Floats compare by their bits: 0 and -0 differ.
    EXPECT_EQ(
        diffValueTrees(kq::makeValueTree({{"z", 0.f}}), kq::makeValueTree({{"z", -0.f}})).size(),
        1u);
}

} // namespace
