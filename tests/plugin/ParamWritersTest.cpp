// Every writer of a parameter value, driven as its source drives it, against
// the three places the value must reach: the audio thread's tree (what the
// vectors read), the host (CLAP get_value, which reads the main thread's
// tree, and whatever tells the host to read again) and the product editor's
// widget for the parameter. And the host's word that its saved state changed
// (mark_dirty) for the saved values it cannot see as parameters.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gui/widgets/controls/Dial.h"
#include "product/panels/patcher/Patcher.h"
#include "synth/engine/Presets.h"
#include "synth/params/MeterParamTable.h"
#include "tests/plugin/ProductEditorTest.h"

#include <X11/keysym.h>

namespace
{

using kq::Message;
using kq::Path;
using kq::Value;
using kq::Vec2;
using kq::Widget;
using plugintest::instanceOf;
namespace fs = std::filesystem;

constexpr int kArrivalMs = 3000; // longest wait for a value to arrive anywhere

// Bit b of word w of a "patcher_matrix" value; false for any other value.
bool matrixBit(const Value& matrix, size_t w, size_t b)
{
    Patcher::Matrix words{};
    return Patcher::readMatrix(matrix, words) && ((words[w] >> b) & 1u);
}

// How the host learns of a change it did not make itself.
enum class HostNotice
{
    kNone,    // the host made the change, or the parameter is no host parameter
    kGesture, // output events of process: gesture begin, value, gesture end
    kRescan,  // a values rescan asked of the host
};

class ParamWritersTest : public ProductEditorTest
{
protected:
    void SetUp() override
    {
        ProductEditorTest::SetUp();
        if (HasFatalFailure() || setUpFailed()) return;
        ASSERT_TRUE(runUntil([this] { return view->widgets.widgetAt(Path("patcher")); }, 2000));
    }

    // ---- the host's side ----

    const HostParam* hostParam(const Path& path) const
    {
        const RovovClapPlugin& plugin = *instanceOf(instance);
        const int index = plugin.hostParams.indexOfPath(path);
        return index < 0 ? nullptr : &plugin.hostParams[static_cast<size_t>(index)];
    }
    // The host holds the real value: get_value gives its host value. A
    // parameter the host does not list reaches the host only in the saved
    // state, which is written from the main thread's tree.
    bool hostHas(const Path& path, float real) const
    {
        if (const HostParam* p = hostParam(path))
            return instance.paramValue(p->id) == instanceOf(instance)->realToHostValue(*p, real);
        return mainValue(path) == real;
    }
    // Gesture begin, value and gesture end for the parameter among the output
    // events, the last value being its host value now.
    bool gestureSentToHost(const Path& path) const
    {
        const HostParam* p = hostParam(path);
        if (!p) return false;
        bool began = false, ended = false, valued = false;
        double last = std::nan("");
        for (size_t i = 0; i < fromPlugin.size(); ++i)
        {
            const clap_event_header_t* h = fromPlugin.at(i);
            if (h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                h->type == CLAP_EVENT_PARAM_GESTURE_END)
            {
                const auto* g = reinterpret_cast<const clap_event_param_gesture_t*>(h);
                if (g->param_id != p->id) continue;
                (h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? began : ended) = true;
            }
            else if (h->type == CLAP_EVENT_PARAM_VALUE)
            {
                const auto* v = reinterpret_cast<const clap_event_param_value_t*>(h);
                if (v->param_id != p->id) continue;
                valued = true;
                last = v->value;
            }
        }
        return began && valued && ended && last == instance.paramValue(p->id);
    }
    // A host value event for the next block.
    void automate(const char* param, float real)
    {
        const HostParam* p = hostParam(Path(param));
        ASSERT_NE(p, nullptr) << param;
        toPlugin.paramValue(0, p->id, instanceOf(instance)->realToHostValue(*p, real));
    }
    bool noticed(HostNotice notice, const Path& path, int rescansBefore)
    {
        switch (notice)
        {
        case HostNotice::kGesture:
            return gestureSentToHost(path);
        case HostNotice::kRescan:
            return instance.host().rescans.load() > rescansBefore;
        case HostNotice::kNone:
            break;
        }
        return true;
    }

    // ---- the engine's side ----

    RodezEruvi& engine() const { return *instanceOf(instance)->synth; }
    float audioValue(const Path& path) const
    {
        return engine().paramSync.audioFloat(engine().paramIndex(path));
    }
    float mainValue(const Path& path) const
    {
        return engine().params.getRealValue(path).getFloatValue();
    }

    // ---- the editor's side ----

    Widget* widget(const char* path) const { return view->widgets.widgetAt(Path(path)); }
    // The main view's control of the parameter; null when none shows it.
    Widget* dialOf(const Path& param) const
    {
        return view->popupController.findParamWidget(param).first;
    }
    // What the editor shows of the parameter: the value its dial holds, and for
    // a lock entry whether the locked parameter's dial wears the lock badge
    // (1 or 0). NaN without a dial.
    float editorShows(const Path& path) const
    {
        if (path.last() == kq::Symbol("lock"))
        {
            const Widget* dial = dialOf(kq::pathWithoutLast(path));
            if (!dial) return std::nanf("");
            return dial->boolAt(Path("locked"), false) ? 1.f : 0.f;
        }
        const Widget* dial = dialOf(path);
        return dial ? dial->params.getRealValue(path).getFloatValue() : std::nanf("");
    }

    // ---- the user ----

    void undo() { key(XK_z, ControlMask); }
    void redo() { key(XK_z, ControlMask | ShiftMask); }
    // A change as the editor's widgets send it (one gesture), taken once the
    // engine has it.
    void editorSets(const char* param, float value)
    {
        const Path path(param);
        view->handleMessage(
            Message(Path("set_param") + path, Value(value), Message::kGestureSingle));
        EXPECT_TRUE(runUntil([&] { return mainValue(path) == value; }, kArrivalMs)) << param;
    }
    // Two editor changes, two undo steps.
    void editorSteps(const char* param, float first, float second)
    {
        editorSets(param, first);
        editorSets(param, second);
    }
    // Two editor changes, the second one undone, and the host told so.
    void editorStepsThenUndo(const char* param, float first, float second)
    {
        editorSteps(param, first, second);
        const int rescans = instance.host().rescans.load();
        undo();
        EXPECT_TRUE(runUntil(
            [&] { return mainValue(Path(param)) == first && instance.host().rescans > rescans; },
            kArrivalMs));
    }
    // The state saved with the first value, then the second value set.
    void saveStateBetween(const char* param, float saved, float later)
    {
        editorSets(param, saved);
        savedState = instance.saveState();
        editorSets(param, later);
    }
    // A drag of 40 pixels upwards on the parameter's dial.
    void dragDialUp(const char* param)
    {
        const Widget* dial = dialOf(Path(param));
        ASSERT_NE(dial, nullptr);
        const Vec2 centre = centreOf(*dial);
        drag(centre, Vec2(centre.x(), centre.y() - 40.f));
        run(40); // the release's frame
    }
    // The preset browser's choice of a preset by its name.
    void browse(const char* name)
    {
        view->handleMessage(
            Message(Path("view/set_param/current_patch"), Value(name), Message::kGestureSingle));
    }

    // The first source jack (the engine routes the first 16) with a
    // destination it is not joined to yet; false when every one is joined.
    static bool findFreeCord(const Patcher& patcher, size_t& in, size_t& out)
    {
        const Patcher::Matrix start = patcher.matrixWords();
        for (in = 0; in < 16 && in < patcher.inputJacks.size(); ++in)
            for (out = 0; out < patcher.outputJacks.size(); ++out)
                if (patcher.inputJacks[in] && patcher.outputJacks[out] &&
                    !((start[in] >> out) & 1u))
                    return true;
        return false;
    }
    // A cord drawn from the source jack to the destination jack.
    void drawCord(const Patcher& patcher, size_t in, size_t out)
    {
        drag(centreOf(*patcher.inputJacks[in]), centreOf(*patcher.outputJacks[out]));
    }

    // ---- the user's files ----

    fs::path presetsFolder() const
    {
        return scratch.path() / "data" / kMakerName / kPresetProductName;
    }
    fs::path programsFolder() const { return presetsFolder() / kMidiProgramsFolder; }
    void writePreset(const fs::path& relative, const std::string& text) const
    {
        const fs::path file = presetsFolder() / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    std::vector<uint8_t> savedState;
};

TEST_F(ParamWritersTest, EveryWriterReachesTheAudioThreadTheHostAndTheEditor)
{
    if (setUpFailed()) return;
    struct Writer
    {
        const char* name;
        const char* param;
        float value; // real; NaN: wherever the user's gesture left it
        HostNotice notice;
        std::function<void()> prepare; // may be empty
        std::function<void()> write;
    };
    const Writer writers[] = {
        {"host automation", "osc/index", 7.f, HostNotice::kNone, nullptr,
         [this] { automate("osc/index", 7.f); }},
        {"a drag on the dial", "gate/q", std::nanf(""), HostNotice::kGesture, nullptr,
         [this] { dragDialUp("gate/q"); }},
        {"MIDI program change", "osc/ratio", 3.f, HostNotice::kRescan,
         [this] { writePreset(programsFolder() / "p.kqpreset", R"({"osc/ratio": 3})"); },
         [this] { toPlugin.midi(0, 0xC0, 0, 0); }},
        {"preset chosen by name", "delay/input", 0.625f, HostNotice::kRescan,
         [this] { writePreset("Writers/bright.kqpreset", R"({"delay/input": 0.625})"); },
         [this] { browse("Writers/bright.kqpreset"); }},
        {"state load", "filter/q", 0.375f, HostNotice::kRescan,
         [this] { saveStateBetween("filter/q", 0.375f, 0.875f); },
         [this] { EXPECT_TRUE(instance.loadState(savedState)); }},
        {"undo", "osc/noise", 0.25f, HostNotice::kRescan,
         [this] { editorSteps("osc/noise", 0.25f, 0.75f); }, [this] { undo(); }},
        {"redo", "osc/timbre", 0.75f, HostNotice::kRescan,
         [this] { editorStepsThenUndo("osc/timbre", 0.25f, 0.75f); }, [this] { redo(); }},
        // What the lock switch of the parameter popup's locks page sends.
        {"lock", "osc/offset/lock", 1.f, HostNotice::kNone, nullptr,
         [this] { view->handleMessage(Message(Path("set_param/osc/offset/lock"), Value(1.f))); }},
    };

    for (const Writer& w : writers)
    {
        SCOPED_TRACE(w.name);
        const Path path(w.param);
        if (w.prepare) w.prepare();
        run(50);
        const float before = audioValue(path);
        const int rescansBefore = instance.host().rescans.load();
        fromPlugin.clear();
        w.write();
        const float expected = std::isnan(w.value) ? editorShows(path) : w.value;
        EXPECT_NE(expected, before) << "the value was there before the writer wrote it";
        runUntil(
            [&]
            {
                return audioValue(path) == expected && hostHas(path, expected) &&
                       editorShows(path) == expected && noticed(w.notice, path, rescansBefore);
            },
            kArrivalMs);
        EXPECT_EQ(audioValue(path), expected) << "the audio thread's value";
        EXPECT_TRUE(hostHas(path, expected)) << "the host's value";
        EXPECT_TRUE(noticed(w.notice, path, rescansBefore)) << "the host was not told";
        EXPECT_EQ(editorShows(path), expected) << "the editor's value";
    }
}

TEST_F(ParamWritersTest, ALockedValueStaysThroughAPresetLoadWhileTheOthersChange)
{
    if (setUpFailed()) return;
    const Path locked("osc/noise"), unlocked("gate/q");
    editorSets("osc/noise", 0.5f);
    view->handleMessage(Message(Path("set_param/osc/noise/lock"), Value(1.f)));
    ASSERT_TRUE(
        runUntil([this] { return editorShows(Path("osc/noise/lock")) == 1.f; }, kArrivalMs));
    writePreset("locks.kqpreset", R"({"osc/noise": 0.875, "gate/q": 0.125})");
    const int rescansBefore = instance.host().rescans.load();
    browse("locks.kqpreset");

    const auto arrived = [&]
    {
        return audioValue(unlocked) == 0.125f && hostHas(unlocked, 0.125f) &&
               editorShows(unlocked) == 0.125f && instance.host().rescans.load() > rescansBefore;
    };
    runUntil(arrived, kArrivalMs);
    EXPECT_EQ(audioValue(unlocked), 0.125f);
    EXPECT_TRUE(hostHas(unlocked, 0.125f));
    EXPECT_EQ(editorShows(unlocked), 0.125f);
    EXPECT_GT(instance.host().rescans.load(), rescansBefore) << "the host was not told";
    // The locked parameter kept its value everywhere.
    EXPECT_EQ(audioValue(locked), 0.5f);
    EXPECT_TRUE(hostHas(locked, 0.5f));
    EXPECT_EQ(editorShows(locked), 0.5f);
    EXPECT_EQ(audioValue(Path("osc/noise/lock")), 1.f);
}

TEST_F(ParamWritersTest, ALearnedControllerReachesTheAudioThreadTheMainTreeAndTheDial)
{
    if (setUpFailed()) return;
    // The learn page's source menu and amount dial, as the popup sends them.
    const Path source("osc/timbre/learn/source"), input("osc/timbre/learn/input");
    view->handleMessage(Message(Path("set_param") + source, Value(74.f)));
    editorSets("osc/timbre/learn/amount", 1.f);
    // The source must reach the audio side before the controller means anything there.
    ASSERT_TRUE(runUntil([&] { return audioValue(source) == 74.f; }, kArrivalMs));
    run(50);

    toPlugin.midi(0, 0xB0, 74, 127);
    // The learned input's full value plus amount 1 takes the timbre (0 .. 1)
    // from 0 to the top: the engine's smoothed row and the dial's needle.
    const size_t row = static_cast<size_t>(meterParamIndex(Path("osc/timbre")));
    const auto* dial = dynamic_cast<const kq::Dial*>(dialOf(Path("osc/timbre")));
    ASSERT_NE(dial, nullptr);
    const auto arrived = [&]
    {
        return audioValue(input) == 1.f && engine().latestValues[row] == 1.f &&
               mainValue(input) == 1.f && dial->signalValue == 1.f;
    };
    runUntil(arrived, kArrivalMs);
    EXPECT_EQ(audioValue(input), 1.f);
    EXPECT_EQ(engine().latestValues[row], 1.f);
    EXPECT_EQ(mainValue(input), 1.f);
    EXPECT_FLOAT_EQ(dial->signalValue, 1.f);
    // The learned input modulates; the parameter's own value stays.
    EXPECT_EQ(mainValue(Path("osc/timbre")), 0.f);
    EXPECT_TRUE(hostHas(Path("osc/timbre"), 0.f));
}

TEST_F(ParamWritersTest, ACordDrawnInThePatcherAndItsUndoReachTheAudioThreadAndTheEditor)
{
    if (setUpFailed()) return;
    auto* patcher = dynamic_cast<Patcher*>(widget("patcher"));
    ASSERT_NE(patcher, nullptr);
    size_t in = 0, out = 0;
    ASSERT_TRUE(findFreeCord(*patcher, in, out));
    const Path matrix("patcher_matrix");
    // Joined in {the audio thread's masks, the main tree (the host's saved
    // state), the editor's cords}.
    using Places = std::array<bool, 3>;
    const Places everywhere{true, true, true}, nowhere{false, false, false};
    const auto joined = [&]
    {
        return Places{((engine().patcherRowMasks[in] >> out) & 1u) != 0,
                      matrixBit(engine().params.getRealValue(matrix), in, out),
                      ((patcher->matrixWords()[in] >> out) & 1u) != 0};
    };
    ASSERT_EQ(joined(), nowhere);

    drawCord(*patcher, in, out);
    runUntil([&] { return joined() == everywhere; }, kArrivalMs);
    EXPECT_EQ(joined(), everywhere) << "the cord drawn";

    undo();
    runUntil([&] { return joined() == nowhere; }, kArrivalMs);
    EXPECT_EQ(joined(), nowhere) << "the cord undone";
}

TEST_F(ParamWritersTest, TheHostHearsOnceOfEachChangeItSavesButCannotSeeAsAParameter)
{
    if (setUpFailed()) return;
    EXPECT_EQ(instance.host().dirtyMarks.load(), 0) << "the editor's opening";
    auto* patcher = dynamic_cast<Patcher*>(widget("patcher"));
    ASSERT_NE(patcher, nullptr);
    size_t in = 0, out = 0;
    ASSERT_TRUE(findFreeCord(*patcher, in, out));
    const auto cordSaved = [&]
    { return matrixBit(engine().params.getRealValue(Path("patcher_matrix")), in, out); };
    const auto textOf = [this](const char* param)
    { return engine().params.getRealValue(Path(param)).getTextValue().toString(); };
    writePreset("Marks/warm.kqpreset", R"({"osc/ratio": 2})");
    writePreset(programsFolder() / "p.kqpreset", R"({"osc/ratio": 3})");
    const fs::path scale = scratch.path() / "data" / kMakerName / "Scales" / "pelog.scl";
    fs::create_directories(scale.parent_path());
    std::ofstream(scale) << "! pelog.scl\nPelog\n5\n!\n120.\n270.\n540.\n670.\n2/1\n";
    const Path amount("osc/timbre/learn/amount");
    const auto amountGesture = [this, &amount]
    {
        const int flags[] = {Message::kGestureBegin, 0, 0, 0, Message::kGestureEnd};
        for (int i = 0; i < 5; ++i)
        {
            view->handleMessage(
                Message(Path("set_param") + amount, Value(0.1f * (i + 1)), flags[i]));
            run(i == 2 ? 120 : 40); // a pause in the middle, as a hand rests
        }
    };
    const std::vector<uint8_t> startState = instance.saveState();
    ASSERT_FALSE(startState.empty());

    struct Writer
    {
        const char* name;
        int marks; // mark_dirty calls it must cause
        std::function<void()> write;
        std::function<bool()> arrived; // the change has reached the engine
    };
    const auto always = [] { return true; };
    const Writer writers[] = {
        {"an idle editor", 0, [this] { run(1000); }, always},
        {"host automation", 0, [this] { automate("osc/index", 7.f); },
         [this] { return mainValue(Path("osc/index")) == 7.f; }},
        {"a drag on a host parameter's dial", 0, [this] { dragDialUp("gate/q"); }, always},
        {"a cord drawn", 1, [&] { drawCord(*patcher, in, out); }, cordSaved},
        {"the cord undone", 1, [this] { undo(); }, [&] { return !cordSaved(); }},
        {"a lock", 1,
         [this] { view->handleMessage(Message(Path("set_param/osc/offset/lock"), Value(1.f))); },
         [this] { return mainValue(Path("osc/offset/lock")) == 1.f; }},
        {"a learn amount dragged, one gesture", 1, amountGesture,
         [&] { return mainValue(amount) == 0.5f; }},
        {"a scale chosen", 1,
         [this]
         {
             view->handleMessage(Message(Path("set_param/scale_file"), Value("pelog.scl"),
                                         Message::kGestureSingle));
         },
         [&] { return textOf("scale_file") == "pelog.scl"; }},
        {"a preset chosen", 1, [this] { browse("Marks/warm.kqpreset"); },
         [&] { return textOf("current_patch") == "Marks/warm.kqpreset"; }},
        {"a MIDI program change", 1, [this] { toPlugin.midi(0, 0xC0, 0, 0); },
         [this] { return mainValue(Path("osc/ratio")) == 3.f; }},
        {"a state the host loads", 0, [&] { EXPECT_TRUE(instance.loadState(startState)); },
         [this] { return mainValue(Path("osc/offset/lock")) == 0.f; }},
        {"the parameter popup opened at its learn page", 0,
         [this]
         {
             ASSERT_TRUE(openParamPopup(Path("osc/timbre")));
             goToPage("learn_button", "learn");
         },
         always},
        {"a controller learned", 1, [this] { toPlugin.midi(0, 0xB0, 74, 100); },
         [this] { return mainValue(Path("osc/timbre/learn/source")) == 74.f; }},
    };

    for (const Writer& w : writers)
    {
        SCOPED_TRACE(w.name);
        run(100); // the previous writer's looks are over
        const int before = instance.host().dirtyMarks.load();
        w.write();
        EXPECT_TRUE(runUntil(w.arrived, kArrivalMs)) << "the change never arrived";
        run(300); // later looks must not tell it again
        EXPECT_EQ(instance.host().dirtyMarks.load() - before, w.marks);
    }
}

} // namespace
