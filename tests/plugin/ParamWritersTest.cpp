// Every writer of a parameter value, driven as its source drives it, against
// the three places the value must reach: the audio thread's tree (what the
// vectors read), the host (CLAP get_value, which reads the main thread's
// tree, and whatever tells the host to read again) and the product editor's
// widget for the parameter. The instance shows the product editor under a
// private Xvfb; the host's timers and audio blocks take turns as a host runs them.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "clap/ext/gui.h"
#include "gui/widgets/controls/Dial.h"
#include "plugin/gui/EditorViewFactory.h"
#include "product/panels/patcher/Patcher.h"
#include "product/view/main/RodezEruviView.h"
#include "synth/engine/Presets.h"
#include "synth/params/MeterParamTable.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/DriverAllocations.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/X11DisplayTest.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace
{

using kq::Message;
using kq::Path;
using kq::Rect;
using kq::Value;
using kq::Vec2;
using kq::Widget;
using plugintest::instanceOf;
using plugintest::linkedModule;
using testhost::PluginInstance;
namespace fs = std::filesystem;

constexpr float kUnit = 80.f;    // pixels per grid unit of the 800 x 560 editor
constexpr int kArrivalMs = 3000; // longest wait for a value to arrive anywhere

// How the host learns of a change it did not make itself.
enum class HostNotice
{
    kNone,    // the host made the change, or the parameter is no host parameter
    kGesture, // output events of process: gesture begin, value, gesture end
    kRescan,  // a values rescan asked of the host
};

class ParamWritersTest : public kq::test::X11DisplayTest
{
protected:
    ParamWritersTest() : X11DisplayTest("1024x768x24") {}

    void SetUp() override
    {
        X11DisplayTest::SetUp();
        if (setUpFailed()) return;
        setenv("DISPLAY", mXvfb.name().c_str(), 1);
        setEditorViewMaker(nullptr); // the product editor
        ASSERT_TRUE(instance.start(48000., kBlockFrames));
        parent =
            XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 800, 560, 0, 0, 0);
        XMapWindow(mDisplay, parent);
        XSync(mDisplay, False);
        const clap_plugin_gui_t* gui = instance.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
        ASSERT_NE(gui, nullptr);
        ASSERT_TRUE(gui->create(instance.plugin(), CLAP_WINDOW_API_X11, false));
        clap_window_t record{};
        record.api = CLAP_WINDOW_API_X11;
        record.x11 = parent;
        {
            const kq::test::DriverAllocations driver;
            ASSERT_TRUE(gui->set_parent(instance.plugin(), &record));
        }
        ASSERT_TRUE(gui->show(instance.plugin()));
        view = dynamic_cast<RodezEruviView*>(instanceOf(instance)->view.get());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(runUntil([this] { return view->widgets.widgetAt(Path("patcher")); }, 2000));
        run(100);
        Window root = 0, up = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        XQueryTree(mDisplay, parent, &root, &up, &children, &count);
        if (count > 0) child = children[0];
        if (children) XFree(children);
        ASSERT_NE(child, 0u);
    }

    void TearDown() override
    {
        if (mDisplay)
            if (const auto* gui = instance.extension<clap_plugin_gui_t>(CLAP_EXT_GUI))
                gui->destroy(instance.plugin());
        X11DisplayTest::TearDown();
    }

    // ---- the host's side ----

    // The host's timers about every 5 ms, and an audio block every 20 ms that
    // takes the events queued in toPlugin and leaves its own in fromPlugin.
    void run(int ms)
    {
        const kq::test::DriverAllocations driver;
        const auto start = std::chrono::steady_clock::now();
        auto nextBlock = start;
        while (std::chrono::steady_clock::now() < start + std::chrono::milliseconds(ms))
        {
            XSync(mDisplay, False);
            instance.host().idle(instance.plugin());
            if (std::chrono::steady_clock::now() >= nextBlock)
            {
                instance.process(kBlockFrames, &toPlugin, &fromPlugin);
                toPlugin.clear();
                nextBlock += std::chrono::milliseconds(20);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Runs until the condition holds, at most the time given; true when it held.
    template <typename Condition> bool runUntil(Condition condition, int ms)
    {
        for (int waited = 0; waited < ms && !condition(); waited += 50)
            run(50);
        return condition();
    }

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

    void send(XEvent e, long mask)
    {
        XSendEvent(mDisplay, child, False, mask, &e);
        XSync(mDisplay, False);
    }
    XEvent pointerEvent(int type, Vec2 pixel, unsigned int state)
    {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.window = child;
        e.xbutton.root = DefaultRootWindow(mDisplay);
        e.xbutton.x = static_cast<int>(pixel.x());
        e.xbutton.y = static_cast<int>(pixel.y());
        e.xbutton.x_root = e.xbutton.x;
        e.xbutton.y_root = e.xbutton.y;
        e.xbutton.button = type == MotionNotify ? 0 : Button1;
        e.xbutton.state = state;
        e.xbutton.time = ++time;
        e.xbutton.same_screen = True;
        return e;
    }
    // Press, eight moves a frame apart, release.
    void drag(Vec2 from, Vec2 to)
    {
        send(pointerEvent(ButtonPress, from, 0), ButtonPressMask);
        for (int step = 1; step <= 8; ++step)
        {
            const float t = static_cast<float>(step) / 8.f;
            const Vec2 at(from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t);
            send(pointerEvent(MotionNotify, at, Button1Mask), PointerMotionMask);
            run(20);
        }
        send(pointerEvent(ButtonRelease, to, Button1Mask), ButtonReleaseMask);
    }
    void key(KeySym sym, unsigned int state)
    {
        XEvent e{};
        e.xkey.type = KeyPress;
        e.xkey.window = child;
        e.xkey.root = DefaultRootWindow(mDisplay);
        e.xkey.keycode = XKeysymToKeycode(mDisplay, sym);
        e.xkey.state = state;
        e.xkey.time = ++time;
        e.xkey.same_screen = True;
        send(e, KeyPressMask);
        e.xkey.type = KeyRelease;
        send(e, KeyReleaseMask);
    }
    void undo() { key(XK_z, ControlMask); }
    void redo() { key(XK_z, ControlMask | ShiftMask); }
    // The centre of a main-view widget, in pixels.
    static Vec2 centreOf(const Widget& w)
    {
        const Rect b = Widget::getBoundsProperty(w);
        return Vec2(b.center().x() * kUnit, b.center().y() * kUnit);
    }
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

    static constexpr uint32_t kBlockFrames = 256;
    kq::test::ScratchFolder scratch;
    kq::test::ScopedEnvironment home{"HOME", (scratch.path() / "home").c_str()};
    kq::test::ScopedEnvironment data{"XDG_DATA_HOME", (scratch.path() / "data").c_str()};
    PluginInstance instance{linkedModule()};
    testhost::InputEvents toPlugin;
    testhost::OutputEvents fromPlugin;
    std::vector<uint8_t> savedState;
    RodezEruviView* view = nullptr;
    Window parent = 0, child = 0;
    Time time = 1000;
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

// Bit b of word w of a matrix blob (64 little-endian 64-bit words).
bool matrixBit(const Value& matrix, size_t w, size_t b)
{
    if (matrix.getType() != Value::kBlob || matrix.getBlobSize() < (w + 1) * 8) return false;
    return (matrix.getBlobData()[w * 8 + b / 8] >> (b % 8)) & 1u;
}

TEST_F(ParamWritersTest, ACordDrawnInThePatcherAndItsUndoReachTheAudioThreadAndTheEditor)
{
    if (setUpFailed()) return;
    auto* patcher = dynamic_cast<Patcher*>(widget("patcher"));
    ASSERT_NE(patcher, nullptr);
    // The first source jack (the engine routes the first 16) with a
    // destination it is not joined to yet.
    const Patcher::Matrix start = patcher->matrixWords();
    size_t in = 0, out = 0;
    bool found = false;
    for (size_t i = 0; i < 16 && i < patcher->inputJacks.size() && !found; ++i)
        for (size_t j = 0; j < patcher->outputJacks.size() && !found; ++j)
            if (patcher->inputJacks[i] && patcher->outputJacks[j] && !((start[i] >> j) & 1u))
            {
                in = i;
                out = j;
                found = true;
            }
    ASSERT_TRUE(found);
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

    drag(centreOf(*patcher->inputJacks[in]), centreOf(*patcher->outputJacks[out]));
    runUntil([&] { return joined() == everywhere; }, kArrivalMs);
    EXPECT_EQ(joined(), everywhere) << "the cord drawn";

    undo();
    runUntil([&] { return joined() == nowhere; }, kArrivalMs);
    EXPECT_EQ(joined(), nowhere) << "the cord undone";
}

} // namespace
