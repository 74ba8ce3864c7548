/*
 * Checks how presets are named, stored and loaded, and how the editor's default settings are kept.
 * Plain functions that build file names, raise version numbers and pick editor defaults are tested
 * on their own. Fixture tests drive a whole engine through commands and `current_patch` messages.
 * They then inspect the preset files on disk, the messages sent, the undo history, locks, warnings
 * and the symbol registry. The fixture class writes files, lists the preset folder, compares
 * processor-state parameters, and moves a spread of values away from their defaults so that a
 * saved sound differs from a fresh one.
 */
#include "synth/engine/Presets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/params/ParameterGroups.h"
#include "core/params/StoredValueChecks.h"
#include "core/text/SymbolRegistry.h"
#include "core/text/TextUtils.h"
#include "core/values/ValueTreeJSON.h"
#include "synth/params/ParamLocks.h"
#include "synth/engine/ProcessorStateBlob.h"
#include "synth/engine/RodezEruvi.h"
#include "synth/engine/UndoHistory.h"
#include "tests/support/EngineStateFixture.h"

namespace
{

using kq::Message;
using kq::Path;
using kq::Text;
using kq::Value;
namespace fs = std::filesystem;

// The extension is added unless the last path element ends exactly in ".kqpreset", with matching
// case. ".kqpreset" in a folder name or before another suffix does not count.
TEST(PresetNames, FileNameAddsTheExtensionUnlessTheLastElementHasItExactly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Bass/Deep", "Bass/Deep.kqpreset"},
        {"Bass/Deep.kqpreset", "Bass/Deep.kqpreset"},
        {"Bass/Deep.KQPRESET", "Bass/Deep.KQPRESET.kqpreset"},
        {"a.kqpreset/b", "a.kqpreset/b.kqpreset"},
        {"x.kqpreset.bak", "x.kqpreset.bak.kqpreset"},
    };
    for (const auto& [name, file] : cases)
        EXPECT_EQ(presetFileName(Text(name)), Text(file)) << name;
}

// Trailing digits are read as a number and raised by one. Text that ends in no digit gets "1"
// appended, as does an empty name. The digit count is kept when it can be ("09" → "10"), and
// digits earlier in the name are left alone. Values past 32 bits still count up, but an overlong
// digit run is not counted and gets "1" appended instead.
TEST(PresetNames, TrailingNumberIsRaisedByOne)
{
    const std::pair<const char*, const char*> cases[] = {
        {"bass 3", "bass 4"},
        {"preset", "preset1"},
        {"lead09", "lead10"},
        {"Keys/2024 lead 5", "Keys/2024 lead 6"},
        {"99", "100"},
        {"", "1"},
        {"x4294967295", "x4294967296"},                    // past 32 bits
        {"y1234567890123456789", "y12345678901234567891"}, // too long to count: "1" appended
    };
    for (const auto& [name, bumped] : cases)
        EXPECT_EQ(bumpTrailingNumber(Text(name)), Text(bumped)) << name;
}

// A theme is kept only as a whole, non-negative, finite number; an integer and a float holding a
// whole number both pass. A view size is kept only as exactly two finite, positive numbers. Other
// paths, such as `osc/index`, are dropped even when present.
TEST(EditorDefaults, OnlyWholeSettingsAndAPositiveViewSizeAreKept)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        Value value;
        bool kept;
    };
    const Case themes[] = {{Value(1.f), true},   {Value(2), true},     {Value(0.f), true},
                           {Value(1.5f), false}, {Value(-1.f), false}, {Value(inf), false},
                           {Value(-1), false},   {Value("1"), false},  {Value(NAN), false}};
    for (const Case& c : themes)
    {
        kq::PropertyTree tree;
        tree.setProperty(Path("gui/theme"), c.value);
        EXPECT_EQ(selectEditorDefaults(tree).has(Path("gui/theme")), c.kept);
    }
    const Case sizes[] = {{Value({800.f, 600.f}), true},
                          {Value({400.f, 0.f}), false},
                          {Value({400.f, 300.f, 1.f}), false},
                          {Value({inf, 300.f}), false},
                          {Value(800.f), false}};
    for (const Case& c : sizes)
    {
        kq::PropertyTree tree;
        tree.setProperty(Path("view_size"), c.value);
        EXPECT_EQ(selectEditorDefaults(tree).has(Path("view_size")), c.kept);
    }
    // Only the five settings are ever taken.
    kq::PropertyTree other = kq::makeValueTree({{"osc/index", 1.f}, {"gui/numbers", 0}});
    const kq::PropertyTree selected = selectEditorDefaults(other);
    EXPECT_FALSE(selected.has(Path("osc/index")));
    EXPECT_TRUE(selected.has(Path("gui/numbers")));
}

class PresetsTest : public kq::test::EngineStateFixture
{
protected:
    // Parent folders are created first. The temporary stream closes at the end of the statement,
    // so the file is complete once this returns. Binary mode writes the bytes unchanged.
    void writeFile(const fs::path& path, const std::string& content)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    // Gives paths relative to the presets folder, sorted so that comparisons do not depend on
    // directory order, or an empty list when the folder does not exist yet.
    std::vector<std::string> presetFiles()
    {
        std::vector<std::string> names;
        if (!fs::exists(presetsFolder())) return names;
        for (const auto& e : fs::recursive_directory_iterator(presetsFolder()))
            if (e.is_regular_file())
                names.push_back(fs::relative(e.path(), presetsFolder()).string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Compares every processor-state parameter by its real value, so any difference shows up with
    // the parameter's path.
    static void expectSameProcessorState(const RodezEruvi& a, const RodezEruvi& b)
    {
        for (const Path& p : kq::paramsInGroup(a.params, kq::kProcessorStateGroup))
            EXPECT_EQ(a.params.getRealValue(p), b.params.getRealValue(p)) << p.toText().getText();
    }
    // Changes a spread of processor-state values of every kind away from their defaults.
    static void changeSound(RodezEruvi& engine)
    {
        // `i` is raised only for float parameters, because `||` skips `i++` for other types. So
        // the 1st, 4th, 7th and so on float parameters are moved.
        int i = 0;
        for (const Path& p : kq::paramsInGroup(engine.params, kq::kProcessorStateGroup))
        {
            const Value v = engine.params.getRealValue(p);
            if (v.getType() != Value::kFloat || (i++ % 3) != 0) continue;
            // moved by a quarter, staying inside the parameter's range
            for (float d : {0.25f, -0.25f})
            {
                const Value moved(v.getFloatValue() + d);
                // `checkedStoredValue` returns a different value when the moved value falls
                // outside the parameter's range. The other direction is then tried, and a
                // parameter where neither fits keeps its default.
                if (kq::checkedStoredValue(engine.params, p, moved) != moved) continue;
                engine.params.setFromRealValue(p, moved);
                break;
            }
        }
        // Setting the text scale file and the byte matrix as well covers the non-float kinds of
        // state that a save and a load must carry.
        engine.params.setFromRealValue(Path("scale_file"), Value("Mine/seven.scl"));
        std::vector<uint8_t> matrix(512, 0);
        matrix[0] = 0x06; // source 0 to inputs 1 and 2
        engine.params.setFromRealValue(Path("patcher_matrix"), Value(matrix.data(), matrix.size()));
    }
};

// `save_as` writes one file with the extension added but stores `current_patch` as typed, without
// it. It sends one `set_param` and one `update_collection` naming "presets". Loading by name on a
// fresh engine rebuilds the state, asks the host to update once and broadcasts every parameter.
TEST_F(PresetsTest, SavedPresetLoadsByNameIntoAFreshEngine)
{
    auto source = makeEngine();
    changeSound(*source);
    sent.clear();
    command(*source, "save_as", Value("Bass/Deep"));
    EXPECT_EQ(presetFiles(), std::vector<std::string>{"Bass/Deep.kqpreset"});
    EXPECT_EQ(real(*source, "current_patch").getTextValue(), Text("Bass/Deep"));
    EXPECT_EQ(sentTo("set_param/current_patch").size(), 1u);
    ASSERT_EQ(sentTo("do/update_collection").size(), 1u);
    EXPECT_EQ(sentTo("do/update_collection")[0].value, Value("presets"));

    // The file is exactly the blob.
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(presetsFolder() / "Bass/Deep.kqpreset", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(bytes, makeProcessorStateBlob(*source));

    auto fresh = makeEngine();
    sent.clear();
    setParam(*fresh, "current_patch", Value("Bass/Deep"));
    expectSameProcessorState(*source, *fresh);
    EXPECT_EQ(real(*fresh, "current_patch").getTextValue(), Text("Bass/Deep"));
    EXPECT_EQ(sentTo("do/update_host_params").size(), 1u);
    EXPECT_FALSE(sentTo("set_param/osc/index").empty()); // every parameter broadcast
}

// A paste is one undo step, left unmarked. Only `osc/index` is locked, yet its LFO rate also keeps
// its value. The unlocked `osc/timbre` follows the source. Loading a preset honours the same
// locks, while the unlocked matrix is replaced.
TEST_F(PresetsTest, CopyAndPasteCarryTheSoundAndLocksHoldThroughLoadAndPaste)
{
    auto source = makeEngine();
    changeSound(*source);
    ASSERT_TRUE(copyProcessorStateToClipboard(*source));
    ASSERT_TRUE(source->savePresetAs(Text("Pasted")));

    auto target = makeEngine();
    command(*target, "paste_from_clipboard");
    expectSameProcessorState(*source, *target);
    EXPECT_EQ(target->undoHistory->size(), 1u);
    EXPECT_EQ(target->undoHistory->entry(0).marked, 0);

    // Locked: "osc/index" and its LFO keep their values through a load and a paste.
    auto locked = makeEngine();
    locked->params.setFromRealValue(Path("osc/index"), Value(7.5f));
    locked->params.setFromRealValue(Path("osc/index/lfo/rate"), Value(3.f));
    command(*locked, "set_lock/osc/index", Value(1.f));
    source->params.setFromRealValue(Path("osc/index"), Value(2.f));
    ASSERT_TRUE(copyProcessorStateToClipboard(*source));
    command(*locked, "paste_from_clipboard");
    EXPECT_EQ(real(*locked, "osc/index"), Value(7.5f));
    EXPECT_EQ(real(*locked, "osc/index/lfo/rate"), Value(3.f));
    EXPECT_EQ(real(*locked, "osc/timbre"), real(*source, "osc/timbre"));

    setParam(*locked, "current_patch", Value("Pasted"), Message::kGestureSingle);
    EXPECT_EQ(real(*locked, "osc/index"), Value(7.5f));
    EXPECT_EQ(real(*locked, "patcher_matrix"), real(*source, "patcher_matrix"));
}

// Texts that name no parameter of the sound are rejected, and `out` gets no sound value. Leading
// whitespace before JSON is accepted. Base64 text decodes to the same blob as the raw bytes, and
// comparing both results as JSON text checks every value at once.
TEST_F(PresetsTest, JsonAndBase64PatchTextsReadLikeTheRawBlob)
{
    auto engine = makeEngine();
    kq::PropertyTree out;
    EXPECT_FALSE(readPatchText(*engine, Text(""), out));
    EXPECT_FALSE(readPatchText(*engine, Text(" \t\r\n"), out));
    EXPECT_FALSE(readPatchText(*engine, Text("  {}"), out));
    EXPECT_FALSE(readPatchText(*engine, Text("<Rovovx a=\"1\">"), out));
    EXPECT_FALSE(readPatchText(*engine, Text("not a patch"), out));
    EXPECT_FALSE(readPatchText(*engine, Text("{\"unknown\": 1, \"osc\": {\"nothing\": 2}}"), out))
        << "no parameter of the sound";
    EXPECT_FALSE(out.has(Path("osc/index")));

    ASSERT_TRUE(readPatchText(*engine, Text("\n {\"osc/index\": 3.5}"), out));
    EXPECT_EQ(out.valueAt(Path("osc/index")), Value(3.5f));

    engine->params.setFromRealValue(Path("osc/timbre"), Value(0.125f));
    const std::vector<uint8_t> blob = makeProcessorStateBlob(*engine);
    kq::PropertyTree fromRaw, fromBase64;
    ASSERT_TRUE(readPatchBytes(*engine, blob, fromRaw));
    const Text base64 = kq::base64Encode(blob);
    ASSERT_TRUE(readPatchText(*engine, base64, fromBase64));
    EXPECT_EQ(fromRaw.valueAt(Path("osc/timbre")), Value(0.125f));
    EXPECT_EQ(kq::JSONToText(kq::valueTreeToJSON(fromRaw)),
              kq::JSONToText(kq::valueTreeToJSON(fromBase64)));
}

// Some editors start a text file with the UTF-8 byte-order mark: it is skipped.
TEST_F(PresetsTest, JsonPatchAfterAByteOrderMarkReads)
{
    auto engine = makeEngine();
    // A byte-order mark may be followed directly by JSON or by whitespace first.
    for (const char* text : {"\xEF\xBB\xBF{\"osc/index\": 3.5}", "\xEF\xBB\xBF \n{\"osc/index\": 3.5}"})
    {
        kq::PropertyTree out;
        ASSERT_TRUE(readPatchText(*engine, Text(text), out)) << text;
        EXPECT_EQ(out.valueAt(Path("osc/index")), Value(3.5f));
    }
    kq::PropertyTree out;
    // A mark with nothing after it is rejected. So is a partial mark of two bytes, which is not
    // skipped and so leaves the text unreadable.
    EXPECT_FALSE(readPatchText(*engine, Text("\xEF\xBB\xBF"), out));
    EXPECT_FALSE(readPatchText(*engine, Text("\xEF\xBB{\"osc/index\": 3.5}"), out));
}

// Patch files full of made-up names, as large as a preset may be (JSON), or as many attributes
// as an old XML patch may have, load as often as asked: the sound's one value is taken, the
// rest is left out with one warning line, and the symbol registry stays the size it was.
TEST_F(PresetsTest, PatchesOfMadeUpNamesLeaveTheRegistryAsItWas)
{
    // Entries are added while 40 more characters still fit, which keeps the file at or under
    // `kMaxPresetFileBytes`. The size assert below checks this.
    std::string json = "{\"osc/index\": 3.5";
    for (size_t i = 0; json.size() + 40 < kMaxPresetFileBytes; ++i)
        json += ", \"made/up/" + std::to_string(i) + "\": " + std::to_string(i % 7);
    json += "}";
    std::string xml = "<Rovov osc_index=\"3.5\"";
    for (int i = 0; i < 4000; ++i)
        xml += " made_up_" + std::to_string(i) + "=\"1\"";
    xml += "/>";
    writeFile(presetsFolder() / "flood.kqpreset", json);
    writeFile(presetsFolder() / "old.kqpreset", xml);
    ASSERT_LE(fs::file_size(presetsFolder() / "flood.kqpreset"), kMaxPresetFileBytes);

    std::vector<std::string> warnings;
    auto engine = makeEngine();
    engine->warningLog = [&warnings](const std::string& text) { warnings.push_back(text); };
    for (const char* name : {"flood", "old"})
    {
        SCOPED_TRACE(name);
        // The first load may register names the code itself uses. The registry size is taken only
        // after it, so the later loads show that made-up names from the file never add entries.
        ASSERT_TRUE(loadPresetByName(*engine, Text(name), true)); // first use registers names of
                                                                  // the code's own
        const size_t registered = kq::SymbolRegistry::instance().size();
        for (int load = 0; load < 2; ++load)
        {
            engine->params.setFromRealValue(Path("osc/index"), Value(0.f));
            warnings.clear();
            ASSERT_TRUE(loadPresetByName(*engine, Text(name), true));
            EXPECT_EQ(real(*engine, "osc/index"), Value(3.5f));
            EXPECT_EQ(kq::SymbolRegistry::instance().size(), registered);
        }
    }
    // the JSON file's made-up names were counted
    engine->params.setFromRealValue(Path("osc/index"), Value(0.f));
    warnings.clear();
    ASSERT_TRUE(loadPresetByName(*engine, Text("flood"), true));
    // The warning must begin with "patch: left out " and name the first made-up name, so the
    // left-out names are both counted and shown.
    const auto line = std::find_if(warnings.begin(), warnings.end(), [](const std::string& w)
                                   { return w.rfind("patch: left out ", 0) == 0; });
    ASSERT_NE(line, warnings.end());
    EXPECT_NE(line->find("the first made/up/0"), std::string::npos) << *line;
}

// `learn/input` is not stored with a patch, so applying one leaves it unchanged. An old LFO shape
// of 4 becomes shape 0 with noise set to 1, while shape 3 is kept and noise is not touched.
TEST_F(PresetsTest, ApplyPatchSkipsNonPersistentValuesAndConvertsOldLfoShapes)
{
    auto engine = makeEngine();
    const Value learnInput = real(*engine, "osc/index/learn/input");
    applyPatch(*engine, kq::makeValueTree({{"osc/index/learn/input", 0.75f}, {"lfo/shape", 4.f}}));
    EXPECT_EQ(real(*engine, "osc/index/learn/input"), learnInput);
    EXPECT_EQ(real(*engine, "lfo/shape").getFloatValue(), 0.f);
    EXPECT_EQ(real(*engine, "lfo/noise").getFloatValue(), 1.f);

    engine->params.setFromRealValue(Path("lfo/noise"), Value(0.f));
    applyPatch(*engine, kq::makeValueTree({{"lfo/shape", 3.f}}));
    EXPECT_EQ(real(*engine, "lfo/shape").getFloatValue(), 3.f);
    EXPECT_EQ(real(*engine, "lfo/noise").getFloatValue(), 0.f);
}

// Versions are stored with the extension. "bass 3" skips the taken "bass 4" and becomes "bass 5".
// A name without a number gets "1" in the same folder. With "full 0", the candidates "full 1" to
// "full 100" are all taken, so the search stops after 100 tries and leaves files, parameter,
// messages and undo history unchanged.
TEST_F(PresetsTest, VersionsAreNumberedAndNeverOverwrite)
{
    auto engine = makeEngine();
    // No current patch: preset1, then preset2.
    engine->params.setFromRealValue(Path("current_patch"), Value(""));
    command(*engine, "save_version");
    EXPECT_EQ(real(*engine, "current_patch").getTextValue(), Text("preset1.kqpreset"));
    command(*engine, "save_version");
    EXPECT_EQ(real(*engine, "current_patch").getTextValue(), Text("preset2.kqpreset"));

    writeFile(presetsFolder() / "bass 4.kqpreset", "taken");
    engine->params.setFromRealValue(Path("current_patch"), Value("bass 3.kqpreset"));
    command(*engine, "save_version");
    EXPECT_EQ(real(*engine, "current_patch").getTextValue(), Text("bass 5.kqpreset"));

    engine->params.setFromRealValue(Path("current_patch"), Value("Keys/e-piano.kqpreset"));
    command(*engine, "save_version");
    EXPECT_EQ(real(*engine, "current_patch").getTextValue(), Text("Keys/e-piano1.kqpreset"));
    EXPECT_EQ(presetFiles(), (std::vector<std::string>{"Keys/e-piano1.kqpreset", "bass 4.kqpreset",
                                                       "bass 5.kqpreset", "preset1.kqpreset",
                                                       "preset2.kqpreset"}));

    // All 100 candidates taken: nothing written, nothing changed, nothing reported.
    for (int n = 1; n <= 100; ++n)
        writeFile(presetsFolder() / ("full " + std::to_string(n) + ".kqpreset"), "x");
    engine->params.setFromRealValue(Path("current_patch"), Value("full 0"));
    const size_t steps = engine->undoHistory->size();
    sent.clear();
    command(*engine, "save_version");
    EXPECT_FALSE(fs::exists(presetsFolder() / "full 101.kqpreset"));
    EXPECT_EQ(real(*engine, "current_patch").getTextValue(), Text("full 0"));
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(engine->undoHistory->size(), steps);
    std::ifstream first(presetsFolder() / "full 1.kqpreset");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "x");
}

// Each refused name goes through every path that can touch the disk: save_as, savePresetAs, a
// load, a direct set as a host project might do, save over, save version and revert. None may
// write, load or send updates. The scratch folder must end up byte-for-byte as it was.
TEST_F(PresetsTest, NamesThatLeaveThePresetsFolderAreRefused)
{
    auto engine = makeEngine();
    command(*engine, "save_as", Value("inside")); // the folder exists from here on
    const std::string outside = (scratch.path() / "outside").string();
    const char* const names[] = {
        "../escape", "Bass/../../escape", "../../../../escape", "a//b", "/abs", ".",
        "Bass/",     "a\\..\\b"};
    std::vector<std::string> refused(std::begin(names), std::end(names));
    refused.push_back(outside);
    refused.push_back(std::string("nul\0byte", 8));

    const std::set<std::string> before = scratchContents();
    const Value patchBefore = real(*engine, "current_patch");
    for (const std::string& name : refused)
    {
        const Value v(Text(name.data(), name.size()));
        sent.clear();
        command(*engine, "save_as", v);
        EXPECT_FALSE(engine->savePresetAs(Text(name.data(), name.size()))) << name;
        setParam(*engine, "current_patch", v, Message::kGestureSingle); // load
        engine->params.setFromRealValue(Path("current_patch"), v);      // as a host project could
        command(*engine, "save_over");
        command(*engine, "save_version");
        command(*engine, "revert_to_saved");
        EXPECT_TRUE(sentTo("do/update_collection").empty()) << name;
        EXPECT_TRUE(sentTo("do/update_host_params").empty()) << name;
        engine->params.setFromRealValue(Path("current_patch"), patchBefore);
    }
    EXPECT_EQ(scratchContents(), before);
    EXPECT_FALSE(fs::exists(outside + ".kqpreset"));

    // An empty name saves nothing (an empty current patch only means "no patch yet").
    sent.clear();
    // An empty `current_patch` only means no patch has been chosen yet, so an empty `save_as` must
    // not be read as a name to save.
    command(*engine, "save_as", Value(""));
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(scratchContents(), before);
}

// A folder at the target path makes the write fail. The current patch then stays "Old", nothing is
// sent and the undo entry is not marked saved. `save_over` fails the same way, and the folder is
// not removed.
TEST_F(PresetsTest, ASaveThatDidNotWriteIsNotReportedOrMarked)
{
    auto engine = makeEngine();
    setParam(*engine, "osc/timbre", Value(0.5f), Message::kGestureSingle);
    fs::create_directories(presetsFolder() /
                           "Blocked.kqpreset"); // a folder where the file would go
    engine->params.setFromRealValue(Path("current_patch"), Value("Old"));
    sent.clear();
    command(*engine, "save_as", Value("Blocked"));
    EXPECT_EQ(real(*engine, "current_patch").getTextValue(), Text("Old"));
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(engine->undoHistory->entry(0).marked, 0);

    engine->params.setFromRealValue(Path("current_patch"), Value("Blocked"));
    command(*engine, "save_over");
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(engine->undoHistory->entry(0).marked, 0);
    EXPECT_TRUE(fs::is_directory(presetsFolder() / "Blocked.kqpreset"));
}

// `save_over` rewrites the current file with the new value. Revert reloads 6 and asks for the
// voices to be reset. Once the file is gone, revert leaves values, the reset flag and messages as
// they were.
TEST_F(PresetsTest, SaveOverWritesTheCurrentFileAndRevertReloadsIt)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine->savePresetAs(Text("Lead")));
    engine->params.setFromRealValue(Path("osc/index"), Value(6.f));
    command(*engine, "save_over");
    EXPECT_EQ(real(*engine, "current_patch").getTextValue(), Text("Lead"));
    engine->params.setFromRealValue(Path("osc/index"), Value(1.f));
    engine->voiceResetRequested.store(false);
    command(*engine, "revert_to_saved");
    EXPECT_EQ(real(*engine, "osc/index"), Value(6.f));
    EXPECT_TRUE(engine->voiceResetRequested.load());

    // A missing file changes nothing and requests nothing.
    fs::remove(presetsFolder() / "Lead.kqpreset");
    engine->params.setFromRealValue(Path("osc/index"), Value(2.f));
    engine->voiceResetRequested.store(false);
    sent.clear();
    command(*engine, "revert_to_saved");
    EXPECT_EQ(real(*engine, "osc/index"), Value(2.f));
    EXPECT_FALSE(engine->voiceResetRequested.load());
    EXPECT_TRUE(sent.empty());
}

TEST_F(PresetsTest, CurrentPatchMessagesLoadOnlyANewFileOrATypedName)
{
    auto engine = makeEngine();
    engine->params.setFromRealValue(Path("osc/index"), Value(4.f));
    ASSERT_TRUE(engine->savePresetAs(Text("Same.kqpreset")));
    engine->params.setFromRealValue(Path("osc/index"), Value(1.f));

    // With flags 0, 1 and 2, neither the stored name nor the same file without its extension loads
    // anything.
    for (int flags : {0, 1, 2})
    {
        setParam(*engine, "current_patch", Value("Same.kqpreset"), flags);
        setParam(*engine, "current_patch", Value("Same"), flags); // same file name
        EXPECT_EQ(real(*engine, "osc/index"), Value(1.f)) << flags;
    }
    // With flags 3, an empty text or an empty value loads nothing, while "Same" loads the file and
    // is stored as typed, without the extension.
    setParam(*engine, "current_patch", Value(""), 3);
    setParam(*engine, "current_patch", Value(), 3);
    EXPECT_EQ(real(*engine, "osc/index"), Value(1.f));
    setParam(*engine, "current_patch", Value("Same"), 3);
    EXPECT_EQ(real(*engine, "osc/index"), Value(4.f));
    EXPECT_EQ(real(*engine, "current_patch").getTextValue(), Text("Same")); // stored as given
}

TEST_F(PresetsTest, ProgramChangesLoadFromMidiProgramsInCollectionOrder)
{
    auto source = makeEngine();
    source->params.setFromRealValue(Path("osc/index"), Value(1.f));
    ASSERT_TRUE(source->savePresetAs(Text("MIDI Programs/a first")));
    source->params.setFromRealValue(Path("osc/index"), Value(2.f));
    ASSERT_TRUE(source->savePresetAs(Text("MIDI Programs/b second")));

    auto engine = makeEngine();
    // Only two files exist, so programs −1 and 2 are ignored and add no undo step.
    programChange(*engine, -1);
    programChange(*engine, 2); // past the last file
    EXPECT_EQ(real(*engine, "osc/index"), Value(0.f));
    EXPECT_EQ(engine->undoHistory->size(), 0u);

    // A later program overwrites an earlier one still pending. The first step only waits, and the
    // next step loads program 1 ("b second", in name order). It stores the file name with its
    // extension, sets the pending value back to −1 and adds one undo step.
    engine->pendingProgram.store(0);
    engine->pendingProgram.store(1); // only the last one of a period is loaded
    engine->programChangeStep();
    EXPECT_EQ(real(*engine, "osc/index"), Value(0.f)) << "loaded after a quiet period";
    engine->programChangeStep();
    EXPECT_EQ(real(*engine, "osc/index"), Value(2.f));
    EXPECT_EQ(real(*engine, "current_patch").getTextValue(),
              Text("MIDI Programs/b second.kqpreset"));
    EXPECT_EQ(engine->pendingProgram.load(), -1);
    EXPECT_EQ(engine->undoHistory->size(), 1u);
}

TEST_F(PresetsTest, EditorDefaultsAreSavedAndReadByTheNextEngine)
{
    auto engine = makeEngine();
    engine->params.setFromRealValue(Path("gui/theme"), Value(1.f));
    engine->params.setFromRealValue(Path("view_size"), Value({1000.f, 700.f}));
    // The defaults are written to a file in the data folder, and each new engine reads that file
    // when it starts.
    command(*engine, "save_gui_defaults");
    const fs::path file = dataFolder / "Revozur Labs" / "Defaults" / "rovov-defaults.json";
    ASSERT_TRUE(fs::exists(file));

    auto next = makeEngine();
    EXPECT_EQ(real(*next, "gui/theme").getFloatValue(), 1.f);
    EXPECT_EQ(real(*next, "view_size"), Value({1000.f, 700.f}));

    // A value past a list's last item is limited to it; bad values are skipped.
    writeFile(file, R"({"gui/theme": 7, "gui/scroll": 1.5, "view_size": [0, 5]})");
    auto third = makeEngine();
    EXPECT_EQ(real(*third, "gui/theme").getFloatValue(), 1.f); // "classic/dark"
    EXPECT_EQ(real(*third, "gui/scroll").getFloatValue(), 0.f);
    EXPECT_EQ(real(*third, "view_size"), Value({800.f, 560.f}));

    writeFile(file, "{ not json");
    auto fourth = makeEngine();
    EXPECT_EQ(real(*fourth, "gui/theme").getFloatValue(), 0.f);

    // After a byte-order mark, as some editors save it.
    writeFile(file, "\xEF\xBB\xBF{\"gui/theme\": 1}");
    EXPECT_EQ(real(*makeEngine(), "gui/theme").getFloatValue(), 1.f);
}

// The defaults file holds five small settings: a file far larger is refused unread (it would
// otherwise be read whole at every instance's start), with a warning line naming it.
TEST_F(PresetsTest, OversizedEditorDefaultsAreRefusedWithAWarning)
{
    // The file is padded with zero bytes up to each size. At exactly `kMaxEditorDefaultsBytes` the
    // padded file is still read, while one byte more is refused before any reading. The warning
    // names the file and gives its size followed by "bytes, too large".
    const fs::path file = dataFolder / "Revozur Labs" / "Defaults" / "rovov-defaults.json";
    const std::string settings = R"({"gui/theme": 1})";
    struct Case
    {
        uintmax_t size; // the settings, then zero bytes
        bool read;
    } cases[] = {{settings.size(), true}, {kMaxEditorDefaultsBytes, true},
                 {kMaxEditorDefaultsBytes + 1, false}, {100u << 20, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size << " bytes");
        writeFile(file, settings);
        fs::resize_file(file, c.size); // sparse: no time spent writing
        std::vector<std::string> warnings;
        RodezEruvi engine([&warnings](const std::string& text) { warnings.push_back(text); });
        EXPECT_EQ(real(engine, "gui/theme").getFloatValue(), c.read ? 1.f : 0.f);
        if (c.read)
        {
            EXPECT_TRUE(warnings.empty());
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("rovov-defaults.json"), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find(std::to_string(c.size) + " bytes, too large"), std::string::npos)
            << warnings[0];
    }
}

} // namespace
