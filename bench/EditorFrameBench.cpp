// Frames of the product editor, opened as a host opens it ("clap.gui" create,
// set_scale 1, set_size, set_parent, show) on the X display of $DISPLAY (run
// it under Xvfb with Mesa, e.g. `xvfb-run -a bench_EditorFrameBench`):
// - the frame step with nothing dirty (no drawing), and the whole frame of
//   the idle editor, which draws nothing and puts nothing on screen;
// - one frame of a pointer drag on the oscillator's index dial: the motion
//   event read from the window's connection, the dial's change sent to the
//   plug-in, the dial drawn into the layer and the layer put on screen;
// - a full redraw of the whole editor at 800 x 560 and 1600 x 1120 pixels
//   (drawing into the layer, the layer on screen, the swap).
// Each iteration is one frame as the plug-in's frame timer runs it.

#include <X11/Xlib.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "bench/BenchHostWindow.h"
#include "clap/ext/gui.h"
#include "gui/framework/widgets/Widget.h"
#include "plugin/PluginEntry.h"
#include "plugin/RovovClapPlugin.h"
#include "tools/TestHost.h"

namespace
{

constexpr const char* kNoDisplay = "no X display with OpenGL (set DISPLAY, e.g. under xvfb-run)";

// The plug-in with its editor open in a host window of the given pixel size.
class EditorRig
{
public:
    EditorRig(int width, int height)
    {
        mDisplay = bench::openBenchDisplay();
        if (!mDisplay) return;
        mParent = bench::makeHostWindow(mDisplay, width, height);

        mModule = testhost::ClapModule::fromEntry(&rovovClapEntry());
        mPlugin = std::make_unique<testhost::PluginInstance>(*mModule);
        if (!mPlugin->init()) return;
        mGui = mPlugin->extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
        if (!mGui || !mGui->create(mPlugin->plugin(), CLAP_WINDOW_API_X11, false)) return;
        mCreated = true;
        mGui->set_scale(mPlugin->plugin(), 1.0);
        mGui->set_size(mPlugin->plugin(), static_cast<uint32_t>(width), static_cast<uint32_t>(height));
        clap_window_t record{};
        record.api = CLAP_WINDOW_API_X11;
        record.x11 = mParent;
        if (!mGui->set_parent(mPlugin->plugin(), &record) || !mGui->show(mPlugin->plugin())) return;
        self = RovovClapPlugin::fromClap(mPlugin->plugin());
        if (ready()) settle();
    }

    ~EditorRig()
    {
        if (mCreated) mGui->destroy(mPlugin->plugin());
        mPlugin.reset();
        mModule.reset();
        if (mDisplay)
        {
            XDestroyWindow(mDisplay, mParent);
            XCloseDisplay(mDisplay);
        }
    }

    bool ready() const { return self && self->window && self->window->getNVGContext() && self->view; }
    void frame() { self->window->tick(); }

    // Frames about 60 times a second until the opening animations are over and
    // nothing has been drawn for a quarter of a second (two seconds at most).
    void settle()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        int quiet = 0;
        while (quiet < 15 && std::chrono::steady_clock::now() < until)
        {
            const uint64_t drawn = self->window->framesDrawn();
            frame();
            quiet = self->window->framesDrawn() == drawn ? quiet + 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }

    // A pointer event sent to the editor's child window on the window's own
    // connection; its sync reads the event into the queue that the next frame drains.
    void sendPointer(int type, int x, int y, unsigned int button, unsigned int state, unsigned long time)
    {
        Display* display = self->window->display();
        const unsigned long child = self->window->childWindow();
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.window = child;
        e.xbutton.root = DefaultRootWindow(display);
        e.xbutton.x = e.xbutton.x_root = x;
        e.xbutton.y = e.xbutton.y_root = y;
        e.xbutton.button = button;
        e.xbutton.state = state;
        e.xbutton.time = time;
        e.xbutton.same_screen = True;
        const long mask = type == ButtonPress     ? ButtonPressMask
                          : type == ButtonRelease ? ButtonReleaseMask
                                                  : PointerMotionMask;
        XSendEvent(display, child, False, mask, &e);
        XSync(display, False);
    }

    testhost::TestHost& host() { return mPlugin->host(); }

    RovovClapPlugin* self{nullptr};

private:
    Display* mDisplay{nullptr};
    unsigned long mParent{0};
    std::unique_ptr<testhost::ClapModule> mModule;
    std::unique_ptr<testhost::PluginInstance> mPlugin;
    const clap_plugin_gui_t* mGui{nullptr};
    bool mCreated{false};
};

// The frame step with nothing dirty: input (none), the published signals
// (none: no audio runs), every widget's animation, and the scan for dirty
// widgets that decides whether the window draws. The window's frame runs the
// same step first; it draws nothing when the scan finds nothing.
void BM_QuietFrame(benchmark::State& state)
{
    EditorRig rig(800, 560);
    if (!rig.ready())
    {
        state.SkipWithError(kNoDisplay);
        return;
    }
    kq::AppView& view = *rig.self->view;
    NVGcontext* vg = rig.self->window->getNVGContext();
    int dirty = 0;
    for (auto _ : state)
    {
        view.onFrame(vg);
        dirty = view.rootView->dirty ? 1 : 0;
        view.widgets.forEachWidget([&dirty](const kq::Widget& w) { dirty += w.dirty ? 1 : 0; });
        benchmark::DoNotOptimize(dirty);
    }
    state.counters["dirty_widgets"] = dirty;
}
BENCHMARK(BM_QuietFrame)->Unit(benchmark::kMicrosecond);

// The window's whole frame while the user does nothing and no audio runs:
// nothing changes, so nothing is drawn or put on screen (frames_drawn 0).
void BM_IdleFrame(benchmark::State& state)
{
    EditorRig rig(800, 560);
    if (!rig.ready())
    {
        state.SkipWithError(kNoDisplay);
        return;
    }
    const uint64_t drawn = rig.self->window->framesDrawn();
    for (auto _ : state)
        rig.frame();
    state.counters["frames_drawn"] = benchmark::Counter(
        static_cast<double>(rig.self->window->framesDrawn() - drawn), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

// The pointer goes down on the index dial, then each iteration moves it 6
// pixels up or down (alternately, so the value stays inside its range) and
// runs one frame.
void BM_DialDragFrame(benchmark::State& state)
{
    EditorRig rig(800, 560);
    if (!rig.ready())
    {
        state.SkipWithError(kNoDisplay);
        return;
    }
    const kq::Widget* dial = rig.self->view->widgets.widgetAt(kq::Path("osc-index"));
    if (!dial)
    {
        state.SkipWithError("the editor has no dial \"osc-index\"");
        return;
    }
    const kq::Rect b = kq::Widget::getBoundsProperty(*dial);
    const kq::GUICoordinates& c = rig.self->view->coordinates;
    const int x = static_cast<int>(c.pixelOrigin.x() + c.pixelsPerGridUnit * b.center().x());
    const int y = static_cast<int>(c.pixelOrigin.y() + c.pixelsPerGridUnit * b.center().y());

    unsigned long time = 1000;
    rig.sendPointer(ButtonPress, x, y, Button1, 0, time);
    rig.frame();
    const int flushes = rig.host().flushRequests.load();
    const uint64_t drawn = rig.self->window->framesDrawn();
    bool up = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        time += 16;
        rig.sendPointer(MotionNotify, x, up ? y - 6 : y, 0, Button1Mask, time);
        up = !up;
        state.ResumeTiming();
        rig.frame();
    }
    const uint64_t frames = rig.self->window->framesDrawn() - drawn;
    const int changes = rig.host().flushRequests.load() - flushes;
    rig.sendPointer(ButtonRelease, x, y, Button1, Button1Mask, time + 16);
    rig.frame();
    state.counters["frames_drawn"] = static_cast<double>(frames);
    state.counters["param_changes"] = changes;
    if (frames == 0 || changes == 0) state.SkipWithError("the drag did not move the dial");
}
BENCHMARK(BM_DialDragFrame)->Unit(benchmark::kMicrosecond);

void BM_FullRedraw(benchmark::State& state)
{
    EditorRig rig(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!rig.ready())
    {
        state.SkipWithError(kNoDisplay);
        return;
    }
    for (auto _ : state)
    {
        rig.self->view->markDirty();
        rig.frame();
    }
    state.counters["layer_width"] = rig.self->window->layerSize().x();
    state.counters["layer_height"] = rig.self->window->layerSize().y();
}
BENCHMARK(BM_FullRedraw)->Args({800, 560})->Args({1600, 1120})->MinTime(2.)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
