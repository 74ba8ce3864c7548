// Careless and hostile input through the plug-in: host values and transports
// far outside every range, damaged states and presets, a value that is not
// finite inside a voice, and streams of program changes. Nothing of it may
// crash, fill the output with NaN or make a host project unloadable.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/text/Text.h"
#include "core/values/PropertyTree.h"
#include "core/values/ValueTreeBinary.h"
#include "synth/engine/Presets.h"
#include "synth/engine/UndoHistory.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/ScratchFolder.h"

namespace
{

using plugintest::instanceOf;
using plugintest::linkedModule;
using plugintest::peakOf;
using testhost::InputEvents;
using testhost::PluginInstance;
namespace fs = std::filesystem;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

// Every output sample finite and below +48 dB (eight voices with every level,
// feedback and resonance at its top reach some +37 dB).
void expectFiniteAndBounded(const PluginInstance& p, const std::string& what)
{
    for (const auto& channel : p.outputs)
        for (float x : channel)
            if (!std::isfinite(x) || std::fabs(x) > 256.f)
            {
                ADD_FAILURE() << what << ": output sample " << x;
                return;
            }
}

// A host state of the tree: 4-byte length, then its binary form.
std::vector<uint8_t> stateOf(const kq::PropertyTree& tree)
{
    const std::vector<uint8_t> body = kq::valueTreeToBinary(tree);
    const uint32_t length = static_cast<uint32_t>(body.size());
    std::vector<uint8_t> bytes(4 + body.size());
    std::memcpy(bytes.data(), &length, 4);
    std::copy(body.begin(), body.end(), bytes.begin() + 4);
    return bytes;
}

bool logMentions(PluginInstance& p, const std::string& text)
{
    for (const testhost::LogEntry& e : p.host().logEntries())
        if (e.text.find(text) != std::string::npos) return true;
    return false;
}

double engineReal(PluginInstance& p, const char* path)
{
    return instanceOf(p)->synth->params.getRealValue(kq::Path(path)).getFloatValue();
}

// A user folder of its own for every test: presets are read and written there.
class HostileInput : public ::testing::Test
{
protected:
    HostileInput()
        : dataFolder(scratch.path() / "data"), home("HOME", scratch.str().c_str()),
          xdgDataHome("XDG_DATA_HOME", dataFolder.c_str())
    {
        fs::create_directories(presetsFolder());
    }
    fs::path presetsFolder() const { return dataFolder / "Revozur Labs" / "Rovov 2"; }

    kq::test::ScratchFolder scratch;
    fs::path dataFolder;
    kq::test::ScopedEnvironment home;
    kq::test::ScopedEnvironment xdgDataHome;
};

TEST_F(HostileInput, WildHostValuesAndTransportsStayInRangeAndKeepTheOutputFinite)
{
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.start(48000., 256));
    const clap_plugin_params_t* params = p.params();
    const uint32_t count = params->count(p.plugin());
    std::vector<clap_param_info_t> infos(count);
    for (uint32_t i = 0; i < count; ++i)
        ASSERT_TRUE(params->get_info(p.plugin(), i, &infos[i]));

    const double wild[] = {kNaN, kInf, -kInf, 1e300, -1e300, 1e9, -1e9, 0.5};
    const int64_t positions[] = {INT64_MIN, INT64_MAX, -(int64_t(1) << 40), 0, int64_t(3) << 31};
    const double tempi[] = {kNaN, kInf, -kInf, 0., -120., 1e300, 1e-300, 120.};
    int block = 0;
    for (double value : wild)
    {
        // every parameter at once, by process events and by flush
        InputEvents in;
        for (const clap_param_info_t& info : infos)
            in.paramValue(0, info.id, value);
        in.noteOn(0, static_cast<int16_t>(40 + block % 40), 1.0);
        for (int64_t position : positions)
            for (double tempo : tempi)
            {
                clap_event_transport_t t{};
                t.header.size = sizeof t;
                t.header.type = CLAP_EVENT_TRANSPORT;
                t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                          (block % 3 ? CLAP_TRANSPORT_IS_PLAYING : 0);
                t.song_pos_beats = position;
                t.tempo = tempo;
                p.process(static_cast<uint32_t>(64 + block % 3 * 61), in.size() ? &in : nullptr,
                          nullptr, &t);
                in.clear();
                expectFiniteAndBounded(p, "value " + std::to_string(value));
                ++block;
            }
        params->flush(p.plugin(), in.list(), nullptr);

        for (const clap_param_info_t& info : infos)
        {
            const double v = p.paramValue(info.id);
            ASSERT_TRUE(std::isfinite(v)) << info.name << " after " << value;
            EXPECT_GE(v, info.min_value) << info.name << " after " << value;
            EXPECT_LE(v, info.max_value) << info.name << " after " << value;
        }
    }

    // and while inactive, into the main thread's tree (values that are not finite
    // never pass the event reader)
    p.stopProcessing();
    p.deactivate();
    InputEvents in;
    for (const clap_param_info_t& info : infos)
        in.paramValue(0, info.id, -1e300);
    params->flush(p.plugin(), in.list(), nullptr);
    for (const clap_param_info_t& info : infos)
        EXPECT_EQ(p.paramValue(info.id), info.min_value) << info.name;
}

TEST_F(HostileInput, StateValuesAreClampedOrDefaultedWithAWarningAndUnknownKeysDropped)
{
    kq::PropertyTree tree;
    tree.setProperty(kq::Path("osc/index"), kq::Value(std::nanf("")));
    tree.setProperty(kq::Path("lfo/freq"), kq::Value(std::numeric_limits<float>::infinity()));
    tree.setProperty(kq::Path("out/gain"), kq::Value(50.f));        // range -60..0
    tree.setProperty(kq::Path("input/voices"), kq::Value(13.f));    // items 1..8
    tree.setProperty(kq::Path("seq/trig"), kq::Value(7.6f));        // "none/start/step"
    tree.setProperty(kq::Path("seq/steps"), kq::Value(9.7f));       // whole steps
    tree.setProperty(kq::Path("osc/timbre"), kq::Value("loud"));    // text for a number
    tree.setProperty(kq::Path("seq/range"), kq::Value({1.f, 2.f})); // array for a number
    tree.setProperty(kq::Path("scale_file"), kq::Value(3.f));       // number for a text
    tree.setProperty(kq::Path("no/such/param"), kq::Value(std::string(100000, 'x').c_str()));

    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.init());
    ASSERT_TRUE(p.loadState(stateOf(tree)));

    struct Expected
    {
        const char* path;
        double real;
        bool warned;
    };
    const Expected expected[] = {
        {"osc/index", 0., true},  {"lfo/freq", 1., true},      {"out/gain", 0., false},
        {"input/voices", 8., false}, {"seq/trig", 2., false},  {"seq/steps", 9., false},
        {"osc/timbre", 0., true}, {"seq/range", 12., true},
    };
    PluginInstance fresh(linkedModule());
    ASSERT_TRUE(fresh.init());
    for (const Expected& e : expected)
    {
        const double want = e.warned ? engineReal(fresh, e.path) : e.real; // the default
        EXPECT_NEAR(engineReal(p, e.path), want, 1e-5) << e.path;
        EXPECT_EQ(logMentions(p, std::string(e.path) + " holds no usable value"), e.warned)
            << e.path;
    }
    EXPECT_EQ(instanceOf(p)->synth->params.getRealValue(kq::Path("scale_file")).getTextValue(),
              kq::Text("12-equal.scl"));
    EXPECT_TRUE(logMentions(p, "scale_file holds no usable value"));
    EXPECT_TRUE(logMentions(p, "the first no/such/param"));
    EXPECT_TRUE(logMentions(p, "into their parameter's range"));

    // What was refused is not written again: the next state is small and loads cleanly.
    const std::vector<uint8_t> saved = p.saveState();
    ASSERT_FALSE(saved.empty());
    EXPECT_LT(saved.size(), 64u * 1024u);
    PluginInstance copy(linkedModule());
    ASSERT_TRUE(copy.init());
    ASSERT_TRUE(copy.loadState(saved));
    EXPECT_EQ(copy.saveState(), saved);
    for (const testhost::LogEntry& e : copy.host().logEntries())
        EXPECT_LT(e.severity, CLAP_LOG_WARNING) << e.text;
}

TEST_F(HostileInput, PresetsWithBadOrHugeValuesLeaveTheNextStateSmallAndLoadable)
{
    const std::string junk(3u << 20, 'j'); // below the preset size limit
    std::ofstream(presetsFolder() / "Junk.kqpreset")
        << R"({"osc/index": 3, "out/gain": -1e30, "lfo/freq": "fast", "junk/text": ")" << junk
        << R"(", "scale_file": ")" << std::string(5000, 's') << R"("})";
    // 17 MiB: refused before it is read
    std::ofstream(presetsFolder() / "Huge.kqpreset")
        << R"({"osc/index": 5, "junk": ")" << std::string(17u << 20, 'h') << R"("})";

    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.init());
    RodezEruvi& engine = *instanceOf(p)->synth;
    const double lfoDefault = engineReal(p, "lfo/freq");

    ASSERT_TRUE(loadPresetByName(engine, kq::Text("Junk"), true));
    EXPECT_EQ(engineReal(p, "osc/index"), 3.);
    EXPECT_EQ(engineReal(p, "out/gain"), -60.);
    EXPECT_EQ(engineReal(p, "lfo/freq"), lfoDefault);
    EXPECT_TRUE(logMentions(p, "lfo/freq holds no usable value"));
    EXPECT_TRUE(logMentions(p, "scale_file holds no usable value")); // too long for a name
    EXPECT_TRUE(logMentions(p, "the first junk/text"));

    EXPECT_FALSE(loadPresetByName(engine, kq::Text("Huge"), true));
    EXPECT_EQ(engineReal(p, "osc/index"), 3.);
    EXPECT_TRUE(logMentions(p, "too large to be a preset"));

    const std::vector<uint8_t> saved = p.saveState();
    ASSERT_FALSE(saved.empty());
    EXPECT_LT(saved.size(), 64u * 1024u);
    PluginInstance copy(linkedModule());
    ASSERT_TRUE(copy.init());
    ASSERT_TRUE(copy.loadState(saved));
    EXPECT_EQ(engineReal(copy, "osc/index"), 3.);
}

TEST_F(HostileInput, AValueThatIsNotFiniteInOneVoiceLeavesTheNextNoteSounding)
{
    // A NaN placed in the state of a module that keeps it: the voices' filter (through
    // its cutoff input), their output level and panning smoothers, the output gain stage.
    // Without the checks one such sample reaches the shared reverb and silences
    // every later output.
    const float nan = std::nanf("");
    using Inject = void (*)(RodezEruvi&, float);
    const std::pair<const char*, Inject> injections[] = {
        {"cutoff input",
         [](RodezEruvi& e, float x)
         {
             for (RovovVoice& v : e.voices)
                 v.cutoffInputSmoother.y = x;
         }},
        {"output level",
         [](RodezEruvi& e, float x)
         {
             for (RovovVoice& v : e.voices)
                 v.outInputSmoother.y = x;
         }},
        {"pan",
         [](RodezEruvi& e, float x)
         {
             for (RovovVoice& v : e.voices)
                 v.panXSmoother.y = x;
         }},
        {"gain stage", [](RodezEruvi& e, float x) { e.gainModFilter.y = x; }},
    };
    for (const auto& [what, inject] : injections)
    {
        PluginInstance p(linkedModule());
        ASSERT_TRUE(p.start(48000., 256));
        RodezEruvi& engine = *instanceOf(p)->synth;
        InputEvents in;
        in.paramValue(0, p.paramId("out/reverb"), 1.);
        p.process(256, &in);
        in.clear();
        in.noteOn(0, 60, 1.0);
        p.process(256, &in);
        float before = 0.f;
        for (int i = 0; i < 40; ++i)
        {
            p.process(256);
            before = std::max(before, peakOf(p.outputs[0]));
        }
        ASSERT_GT(before, 0.001f) << what;

        inject(engine, nan);
        for (int i = 0; i < 10; ++i)
        {
            p.process(256);
            expectFiniteAndBounded(p, what);
        }
        in.clear();
        in.noteOff(0, 60);
        p.process(256, &in);
        for (int i = 0; i < 5; ++i)
            p.process(256);

        in.clear();
        in.noteOn(0, 64, 1.0);
        p.process(256, &in);
        float peak = 0.f;
        for (int i = 0; i < 40; ++i)
        {
            p.process(256);
            expectFiniteAndBounded(p, what);
            peak = std::max(peak, peakOf(p.outputs[0]));
        }
        EXPECT_GT(peak, 0.001f) << what << ": the next note is silent";
    }
}

TEST_F(HostileInput, AStreamOfProgramChangesOverDamagedPresetsLoadsOnlyTheLast)
{
    const fs::path programs = presetsFolder() / "MIDI Programs";
    fs::create_directories(programs);
    // damaged presets, one huge sparse file, and one good preset as the last program
    for (int i = 0; i < 20; ++i)
        std::ofstream(programs / std::string("p").append(std::to_string(10 + i)).append(".kqpreset"))
            << std::string(static_cast<size_t>(1000 * i), static_cast<char>(i * 7));
    {
        std::ofstream huge(programs / "p50.kqpreset");
        huge.seekp(std::streamoff(64) << 30); // 64 GiB, mostly holes
        huge << 'x';
    }
    std::ofstream(programs / "p60.kqpreset") << R"({"osc/index": 7})";

    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.start(48000., 128));
    RodezEruvi& engine = *instanceOf(p)->synth;
    // While program changes keep coming nothing is read; the last one loads once they stop.
    for (int block = 0; block < 60; ++block)
    {
        InputEvents in;
        in.midi(0, 0xC0, static_cast<uint8_t>(block % 22), 0);
        p.process(128, &in);
        engine.programChangeStep();
    }
    EXPECT_EQ(engine.undoHistory->size(), 0u);
    InputEvents in;
    in.midi(0, 0xC0, 21, 0); // "p60", after p10..p29 and p50
    p.process(128, &in);
    engine.programChangeStep();
    engine.programChangeStep();
    EXPECT_EQ(engineReal(p, "osc/index"), 7.);
    EXPECT_EQ(engine.undoHistory->size(), 1u);

    in.clear();
    in.midi(0, 0xC0, 20, 0); // the huge file: refused unread
    p.process(128, &in);
    engine.programChangeStep();
    engine.programChangeStep();
    EXPECT_EQ(engineReal(p, "osc/index"), 7.);
    EXPECT_TRUE(logMentions(p, "too large to be a preset"));
}

TEST_F(HostileInput, UndoHistoryIsBoundedInBytes)
{
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.init());
    RodezEruvi& engine = *instanceOf(p)->synth;
    // Large blobs and names in every step: the steps kept stay below the bound.
    for (int i = 0; i < 40; ++i)
    {
        const std::string name(4000, static_cast<char>('a' + i % 26));
        std::vector<uint8_t> matrix(1u << 20, static_cast<uint8_t>(i));
        engine.undoHistory->beginBulkChange(engine);
        engine.params.setFromRealValue(kq::Path("scale_file"), kq::Value(name.c_str()));
        engine.params.setFromRealValue(kq::Path("patcher_matrix"),
                                       kq::Value(matrix.data(), matrix.size()));
        engine.params.setFromRealValue(kq::Path("osc/index"), kq::Value(static_cast<float>(i % 11)));
        engine.undoHistory->endBulkChange(engine, 0);
        ASSERT_LE(engine.undoHistory->bytes(), UndoHistory::kMaxBytes);
        ASSERT_GE(engine.undoHistory->size(), 1u);
    }
    EXPECT_LT(engine.undoHistory->size(), 40u);
    size_t sum = 0;
    for (size_t i = 0; i < engine.undoHistory->size(); ++i)
        sum += UndoHistory::entryBytes(engine.undoHistory->entry(i));
    EXPECT_EQ(sum, engine.undoHistory->bytes());
    EXPECT_TRUE(engine.undoHistory->undo(engine));
}

} // namespace
