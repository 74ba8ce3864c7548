// MIDI learn and program changes: learned controllers drive their
// parameters, the controller seen while learning is handed to the editor, and
// program changes reach the preset loader on the engine's 20 ms timer.

#include "tests/support/EngineRig.h"
#include "tests/support/ScratchFolder.h"

#include "core/messages/Timers.h"
#include "core/files/UserFileLocations.h"
#include "synth/engine/Presets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using kq::test::EngineRig;

// One block of raw MIDI.
void send(RodezEruvi& engine, std::vector<HostMidiMessage> block)
{
    engine.handleHostMidiEvents(block.data(), block.size());
}

float audioReal(const RodezEruvi& engine, const char* path)
{
    return engine.audioParams.getRealValue(kq::Path(path)).getFloatValue();
}

// An engine with some learn sources set and the learn map rebuilt, as after
// the editor changed a source.
struct LearnRig
{
    EngineRig rig;

    explicit LearnRig(std::vector<std::pair<const char*, float>> sources)
    {
        rig.render(64);
        for (const auto& [param, code] : sources)
            rig.set((std::string(param) + "/learn/source").c_str(), code);
        rig.engine->learnMapRebuildRequested.store(true);
        rig.render(64);
    }
    RodezEruvi& engine() { return *rig.engine; }
};

TEST(MidiLearnTest, LearnMapHoldsPositiveSourcesInTableOrder)
{
    LearnRig r({{"osc/timbre", 20.f},
                {"osc/index", 20.f},
                {"lfo/freq", 0.f},
                {"gate/q", -3.f},
                {"seq/rate", 7.f}});
    const auto& map = r.engine().learnMap;
    ASSERT_EQ(map.size(), 2u);
    ASSERT_EQ(map.count(20), 1u);
    // MeterParamTable order: "osc/index" (row 37) before "osc/timbre" (row 38)
    EXPECT_EQ(map.at(20), (std::vector<kq::Path>{kq::Path("osc/index/learn/input"),
                                                 kq::Path("osc/timbre/learn/input")}));
    EXPECT_EQ(map.at(7), (std::vector<kq::Path>{kq::Path("seq/rate/learn/input")}));
}

TEST(MidiLearnTest, ControllerCodeIsChannelTimes256PlusController)
{
    // code 7: controller 7 on the first channel; 263 is controller 7 on the second
    LearnRig r({{"osc/index", 7.f}, {"gate/q", 263.f}});
    send(r.engine(), {{{0xB1, 7, 127}}});
    EXPECT_EQ(audioReal(r.engine(), "osc/index/learn/input"), 0.f);
    EXPECT_EQ(audioReal(r.engine(), "gate/q/learn/input"), 1.f);
    send(r.engine(), {{{0xB0, 7, 127}}, {{0xB0, 7, 0}}, {{0xB0, 7, 64}}});
    EXPECT_FLOAT_EQ(audioReal(r.engine(), "osc/index/learn/input"), 64.f / 127.f)
        << "the last message of a block wins";
}

TEST(MidiLearnTest, OneControllerDrivesEveryParameterBoundToIt)
{
    LearnRig r({{"osc/index", 586.f}, {"osc/timbre", 586.f}});
    send(r.engine(), {{{0xB2, 74, 127}}}); // third channel: 2 × 256 + 74
    EXPECT_EQ(audioReal(r.engine(), "osc/index/learn/input"), 1.f);
    EXPECT_EQ(audioReal(r.engine(), "osc/timbre/learn/input"), 1.f);
}

TEST(MidiLearnTest, LearnedControllerMovesTheParameterAndReachesTheMainSide)
{
    LearnRig r({{"osc/index", 74.f}});
    r.rig.set("osc/index/learn/amount", 1.f);
    r.rig.render(64 * 4);
    const int row = 37; // "osc/index", 0..11, 0 by default
    EXPECT_EQ(r.engine().latestValues[row], 0.f);

    send(r.engine(), {{{0xB0, 74, 127}}});
    // normalized 0 + learn 1 × amount 1 = 1: the top of the range, reached after the ramp
    r.rig.render(64 * (r.engine().amountRampLength + 2));
    EXPECT_FLOAT_EQ(r.engine().latestValues[row], 11.f);
    EXPECT_FLOAT_EQ(r.engine().parameterRows[row][63], 11.f);

    r.engine().syncParams(); // the main side's timer does this every 16 ms
    EXPECT_EQ(r.engine().params.getRealValue(kq::Path("osc/index/learn/input")).getFloatValue(),
              1.f);
}

TEST(MidiLearnTest, CaughtControllerReachesTheEditorOnlyWhileLearning)
{
    LearnRig r({});
    RodezEruvi& engine = r.engine();
    send(engine, {{{0xB2, 74, 127}}});
    EXPECT_EQ(engine.caughtController.exchange(0), 0) << "not learning";

    engine.setLearnTarget(kq::Path("osc/index"));
    EXPECT_EQ(engine.learnTarget, kq::Path("osc/index"));
    send(engine, {{{0xB0, 1, 10}}, {{0xB2, 74, 127}}});
    // the editor takes it by exchange with 0
    const int caught = engine.caughtController.exchange(0);
    EXPECT_EQ(caught, 586);
    EXPECT_EQ(caught & 0xFF, 74);
    EXPECT_EQ(engine.caughtController.exchange(0), 0);

    engine.clearLearnTarget();
    EXPECT_TRUE(engine.learnTarget.empty());
    send(engine, {{{0xB5, 3, 1}}});
    EXPECT_EQ(engine.caughtController.exchange(0), 0);
}

TEST(MidiLearnTest, ProgramChangeAndOtherMessages)
{
    LearnRig r({{"osc/index", 60.f}});
    RodezEruvi& engine = r.engine();
    send(engine, {{{0xC5, 12, 0}}});
    EXPECT_EQ(engine.pendingProgram.load(), 12) << "any channel";
    send(engine, {{{0xC0, 0x8C, 0}}});
    EXPECT_EQ(engine.pendingProgram.load(), 12) << "data 1 & 0x7F";
    send(engine, {{{0xC0, 3, 0}}, {{0xC0, 9, 0}}});
    EXPECT_EQ(engine.pendingProgram.load(), 9) << "only the last of a block is kept";

    // Notes, pressure, bend and poly pressure touch none of it.
    engine.pendingProgram.store(-1);
    engine.setLearnTarget(kq::Path("osc/index"));
    send(engine,
         {{{0x90, 60, 100}}, {{0x80, 60, 0}}, {{0xD0, 60, 0}}, {{0xE0, 0, 64}}, {{0xA0, 60, 9}}});
    EXPECT_EQ(engine.pendingProgram.load(), -1);
    EXPECT_EQ(engine.caughtController.load(), 0);
    EXPECT_EQ(audioReal(engine, "osc/index/learn/input"), 0.f);
    engine.handleHostMidiEvents(nullptr, 3);
    EXPECT_EQ(engine.pendingProgram.load(), -1);
}

// Program changes through the shared timers with a fake clock, as the
// plug-in's main thread runs them: the engine's 20 ms timer takes the pending
// program and loads that preset of the "MIDI Programs" folder.
class ProgramChangeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        driver = kq::acquireSharedTimers();
        driver->setClock([this] { return now; });
        driver->start(true);
        const kq::TextPath presets = kq::getUserDataFolder(
            kq::Text(kMakerName), kq::Text(kPresetProductName), kq::Symbol("presets"));
        ASSERT_FALSE(presets.empty());
        std::string folder = presets.toText('/').getText();
        if (folder.front() != '/') folder = '/' + folder; // the root is not written
        folder += '/';
        folder += kMidiProgramsFolder;
        folder += '/';
        // program 0 and program 1, in name order
        writeFile(folder + "a first.kqpreset", R"({"osc/index": 3.5})");
        writeFile(folder + "b second.kqpreset", R"({"osc/index": 7.25})");
        engine = std::make_unique<RodezEruvi>();
    }
    void TearDown() override
    {
        engine.reset();
        kq::releaseSharedTimers();
    }

    void writeFile(const std::string& absolute, const char* text)
    {
        const std::string relative = absolute.substr(scratch.str().size() + 1);
        scratch.write(relative, text);
    }
    void tick()
    {
        now += kq::Timers::kTickIntervalMs * kq::Timers::kTicksPerMs;
        kq::Timers::tickMainThreadDriver();
    }
    float osc() const { return engine->params.getRealValue(kq::Path("osc/index")).getFloatValue(); }

    kq::test::ScratchFolder scratch;
    kq::test::ScopedEnvironment xdg{"XDG_DATA_HOME", scratch.str().c_str()};
    int64_t now = 1'000'000'000;
    kq::Timers* driver = nullptr;
    std::unique_ptr<RodezEruvi> engine;
};

TEST_F(ProgramChangeTest, LoadsTheProgramOnceATimerPeriodBringsNoNewerOne)
{
    EXPECT_EQ(engine->programChangeTimer.periodMs, 20);
    EXPECT_EQ(osc(), 0.f);
    send(*engine, {{{0xC3, 1, 0}}});
    tick(); // 16 ms: not yet
    EXPECT_EQ(engine->pendingProgram.load(), 1);
    EXPECT_EQ(osc(), 0.f);
    tick(); // 32 ms: the first timer run at or after 20 ms takes it
    EXPECT_EQ(engine->pendingProgram.load(), -1);
    EXPECT_EQ(osc(), 0.f);
    tick(); // 48 ms: the timer is not due
    EXPECT_EQ(osc(), 0.f);
    tick(); // 64 ms: a run without a newer program loads it
    EXPECT_EQ(osc(), 7.25f);
    EXPECT_STREQ(engine->params.getRealValue(kq::Path("current_patch")).getTextValue().getText(),
                 "MIDI Programs/b second.kqpreset");

    // A program change in every period: nothing loads until they stop, then the last.
    for (int i = 0; i < 6; ++i)
    {
        send(*engine, {{{0xC0, static_cast<uint8_t>(i % 2), 0}}});
        tick();
        tick();
        EXPECT_EQ(osc(), 7.25f) << i;
    }
    tick();
    tick();
    EXPECT_EQ(osc(), 7.25f); // the last was program 1 again
    send(*engine, {{{0xC0, 0, 0}}});
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_EQ(osc(), 3.5f);

    send(*engine, {{{0xC0, 5, 0}}}); // no such program: nothing loads
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_EQ(engine->pendingProgram.load(), -1);
    EXPECT_EQ(osc(), 3.5f);
}

} // namespace
