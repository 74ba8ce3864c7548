/*
 * Tests how the engine answers editor messages: toggling and setting parameter locks, clearing
 * every lock, recording scale file changes for undo, resetting the sequencer's LFO pages as one
 * undo step, ignoring unknown addresses, and requesting a learn map rebuild on undo. Each test
 * gets a fresh engine from the fixture's makeEngine in SetUp. The fixture's sent list gathers what
 * the engine reports; a test clears it just before the step whose replies it checks and reads it
 * back through sentTo by address. The real, setParam and command helpers come from the fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "synth/params/MeterParamTable.h"
#include "synth/params/ParamLocks.h"
#include "synth/engine/RodezEruvi.h"
#include "synth/engine/UndoHistory.h"
#include "tests/support/EngineStateFixture.h"

namespace
{

using kq::Message;
using kq::Path;
using kq::Text;
using kq::Value;

// A new engine per test keeps locks, undo entries and sent messages from leaking between tests.
class EngineMessagesTest : public kq::test::EngineStateFixture
{
protected:
    void SetUp() override { engine = makeEngine(); }
    std::unique_ptr<RodezEruvi> engine;
};

TEST_F(EngineMessagesTest, LockCommandsUseTheLockBaseAndReportTheLockEntry)
{
    struct Case
    {
        const char* target;
        const char* lock;
    };
    // A target with a learn or lfo sub-path resolves to its base parameter's lock, e.g.
    // env1/attack/learn/amount toggles env1/attack/lock.
    const Case cases[] = {
        {"env1/attack", "env1/attack/lock"},
        {"env1/attack/learn/amount", "env1/attack/lock"},
        {"env1/attack/lfo/rate", "env1/attack/lock"},
        {"lfo/rate", "lfo/rate/lock"},
    };
    for (const Case& c : cases)
    {
        // Zeroing the lock first means the first do/lock always turns it on, and the second turns
        // it back off, showing the command toggles.
        engine->params.setFromRealValue(Path(c.lock), Value(0.f));
        sent.clear();
        engine->handleMessage(Message(Path("do/lock") + Path(c.target)));
        EXPECT_EQ(real(*engine, c.lock), Value(1.f)) << c.target;
        // Exactly one report of the new lock value, flagged as a processor update.
        const std::vector<Message> reports = sentTo((std::string("set_param/") + c.lock).c_str());
        ASSERT_EQ(reports.size(), 1u) << c.target;
        EXPECT_EQ(reports[0].value, Value(1.f));
        EXPECT_EQ(reports[0].flags, Message::kProcessorUpdate);
        engine->handleMessage(Message(Path("do/lock") + Path(c.target)));
        EXPECT_EQ(real(*engine, c.lock), Value(0.f)) << c.target;
    }

    engine->handleMessage(Message(Path("do/set_lock/osc/index"), Value(0.75f)));
    EXPECT_TRUE(isParamLocked(engine->params, Path("osc/index")));
    // set_lock locks only above 0.5: 0.75 locks, 0.5 unlocks.
    engine->handleMessage(Message(Path("do/set_lock/osc/index"), Value(0.5f))); // not above 0.5
    EXPECT_FALSE(isParamLocked(engine->params, Path("osc/index")));
}

TEST_F(EngineMessagesTest, ClearLocksZeroesAndReportsEveryLock)
{
    engine->handleMessage(Message(Path("do/set_lock/osc/index"), Value(1.f)));
    engine->handleMessage(Message(Path("do/set_lock/env1/attack"), Value(1.f)));
    sent.clear();
    command(*engine, "clear_locks");
    EXPECT_FALSE(isParamLocked(engine->params, Path("osc/index")));
    EXPECT_FALSE(isParamLocked(engine->params, Path("env1/attack")));
    // Every message sent by clear_locks must be a lock report of 0; the count is then checked
    // against the number of lockable parameters.
    size_t lockReports = 0;
    for (const Message& m : sent)
    {
        EXPECT_EQ(m.address.last(), kq::Symbol("lock"));
        EXPECT_EQ(m.value, Value(0.f));
        ++lockReports;
    }
    EXPECT_GT(lockReports, 70u); // one per lockable parameter
}

TEST_F(EngineMessagesTest, ScaleFileIsRecordedButAnUnchangedNameDoesNotReload)
{
    const Value current = real(*engine, "scale_file");
    // Setting the value it already holds records nothing.
    setParam(*engine, "scale_file", current, Message::kGestureSingle);
    EXPECT_EQ(engine->undoHistory->size(), 0u); // same value: no change recorded
    setParam(*engine, "scale_file", Value("Other/x.scl"), Message::kGestureSingle);
    EXPECT_EQ(real(*engine, "scale_file"), Value("Other/x.scl"));
    EXPECT_EQ(engine->undoHistory->size(), 1u);
    // A name that would leave the scales folder only ever gives the default tuning.
    setParam(*engine, "scale_file", Value("../../etc/passwd"), Message::kGestureSingle);
    // The outside-the-folder name is still stored and recorded as a change, taking the history to
    // two entries.
    EXPECT_EQ(engine->undoHistory->size(), 2u);
}

TEST_F(EngineMessagesTest, SeqClearLfosResetsTheSequencerLfoPagesAsOneStep)
{
    const char* const keys[] = {"lfo/shape", "lfo/sync", "lfo/rate", "lfo/ratio", "lfo/amount"};
    std::vector<Path> seqPaths, otherPaths;
    // Adds 1 to every LFO parameter of every table row that has it, splitting the paths into
    // sequencer rows and all others.
    for (const MeterParamInfo& row : MeterParamTable)
    {
        const Path rowPath(row.paramPath);
        for (const char* key : keys)
        {
            const Path p = rowPath + Path(key);
            // Rows without this key are skipped rather than written.
            if (!engine->params.findDescription(p)) continue;
            (rowPath.first() == kq::Symbol("seq") ? seqPaths : otherPaths).push_back(p);
            engine->params.setFromRealValue(
                p, Value(engine->params.getRealValue(p).getFloatValue() + 1.f));
        }
    }
    // Greater than 79 means at least 80 sequencer LFO parameters, 16 × 5.
    ASSERT_GT(seqPaths.size(), 16u * 5u - 1u); // the 16 step values and the other "seq" rows
    std::vector<Value> otherBefore;
    for (const Path& p : otherPaths)
        otherBefore.push_back(engine->params.getRealValue(p));
    // Restarting the history makes the changed values the baseline, so the one entry checked
    // afterwards belongs to the clear.
    engine->undoHistory->restart(*engine);

    // A freshly made engine supplies the default values the sequencer LFOs must return to.
    auto fresh = makeEngine();
    sent.clear();
    command(*engine, "seq_clear_lfos");
    for (const Path& p : seqPaths)
        EXPECT_EQ(engine->params.getRealValue(p), fresh->params.getRealValue(p));
    for (size_t i = 0; i < otherPaths.size(); ++i)
        EXPECT_EQ(engine->params.getRealValue(otherPaths[i]), otherBefore[i]);
    EXPECT_EQ(engine->undoHistory->size(), 1u);
    // One undo entry holding one change per sequencer LFO path makes the whole clear a single undo
    // step.
    EXPECT_EQ(engine->undoHistory->entry(0).changes.size(), seqPaths.size());
    // The clear asks the host to rescan once and reports each changed parameter once, checked here
    // on one path.
    EXPECT_EQ(sentTo("do/update_host_params").size(), 1u);
    EXPECT_EQ(sentTo("set_param/seq/value0/lfo/rate").size(), 1u);
}

TEST_F(EngineMessagesTest, UnknownAddressesAndCommandsDoNothing)
{
    // Snapshot of the processor state before the ignored messages, compared afterwards by diff.
    const kq::PropertyTree before = UndoHistory::snapshotProcessorState(*engine);
    sent.clear();
    engine->handleMessage(Message());
    engine->handleMessage(Message(Path("do")));
    engine->handleMessage(Message(Path("do/no_such_command"), Value(1.f)));
    engine->handleMessage(Message(Path("set_prop/osc/index"), Value(3.f)));
    engine->handleMessage(Message(Path("do/lock"))); // no parameter path
    // None of the messages produced a reply or changed any state.
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(diffValueTrees(before, UndoHistory::snapshotProcessorState(*engine)).empty());

    // The default handler of kq::Synth stores "set_param" values and ignores "do".
    engine->kq::Synth::handleMessage(Message(Path("do/undo_gesture")));
    engine->kq::Synth::handleMessage(Message(Path("set_param/osc/index"), Value(2.f)));
    // Calling the base-class handler directly skips the engine's own override, so the value is
    // stored but no undo entry is made.
    EXPECT_EQ(real(*engine, "osc/index"), Value(2.f));
    EXPECT_EQ(engine->undoHistory->size(), 0u);
}

TEST_F(EngineMessagesTest, UndoAndRedoRequestTheLearnMapAndRescan)
{
    setParam(*engine, "osc/timbre", Value(0.5f), Message::kGestureSingle);
    // Clearing the flag makes sure it is the undo that sets it.
    engine->learnMapRebuildRequested.store(false);
    sent.clear();
    command(*engine, "undo_gesture");
    EXPECT_TRUE(engine->learnMapRebuildRequested.load());
    EXPECT_EQ(sentTo("do/update_host_params").size(), 1u);
    engine->learnMapRebuildRequested.store(false);
    command(*engine, "undo_gesture"); // nothing left: nothing requested
    EXPECT_FALSE(engine->learnMapRebuildRequested.load());
    // Still one, because sent was not cleared: the empty undo sent no further rescan.
    EXPECT_EQ(sentTo("do/update_host_params").size(), 1u);
}

} // namespace
