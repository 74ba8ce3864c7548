// One frame of the editor's window on the X display of $DISPLAY (run it under
// Xvfb with Mesa, e.g. `xvfb-run -a bench_EditorFrameBench`): a frame with
// nothing dirty (the timer's usual tick between user actions), and a full
// redraw of the stand-in view at 800 x 560 and 1600 x 1120 pixels (drawing into
// the layer, the layer on screen, the swap).

#include <X11/Xlib.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "gui/framework/platform/PlatformWindow.h"
#include "plugin/gui/StandInView.h"

namespace
{

struct EditorRig
{
    Display* display{nullptr};
    unsigned long parent{0};
    std::unique_ptr<RodezEruvi> engine;
    std::unique_ptr<StandInView> view;
    std::unique_ptr<kq::PlatformWindow> window;

    EditorRig(int width, int height)
    {
        // Xvfb's socket can refuse a burst of connections for a moment (EAGAIN).
        for (int attempt = 0; attempt < 50 && !display; ++attempt)
        {
            display = XOpenDisplay(nullptr);
            if (!display) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!display) return;
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);
        engine = std::make_unique<RodezEruvi>();
        view = std::make_unique<StandInView>(engine.get());
        window = kq::PlatformWindow::create(parent, view.get(), 60);
        if (!window || !window->getNVGContext()) return;
        window->setDisplayScale(1.f);
        view->createResources(window->getNVGContext());
        view->makeWidgets();
        view->subscribeWidgetSignals(engine->params);
        view->initialize();
        for (int i = 0; i < 5; ++i)
            window->tick();
    }
    ~EditorRig()
    {
        if (window)
        {
            kq::PlatformWindow::detachClient(*window);
            view->clearResources();
            kq::PlatformWindow::stop(window);
        }
        view.reset();
        if (display)
        {
            XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
    }
    bool ready() const { return window && window->getNVGContext(); }
};

void BM_QuietFrame(benchmark::State& state)
{
    EditorRig rig(800, 560);
    if (!rig.ready())
    {
        state.SkipWithError("no X display with OpenGL (set DISPLAY, e.g. under xvfb-run)");
        return;
    }
    const uint64_t drawn = rig.window->framesDrawn();
    for (auto _ : state)
        rig.window->tick();
    if (rig.window->framesDrawn() != drawn) state.SkipWithError("a quiet frame drew");
}
BENCHMARK(BM_QuietFrame)->Unit(benchmark::kMicrosecond);

void BM_FullRedraw(benchmark::State& state)
{
    EditorRig rig(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!rig.ready())
    {
        state.SkipWithError("no X display with OpenGL (set DISPLAY, e.g. under xvfb-run)");
        return;
    }
    for (auto _ : state)
    {
        rig.view->markDirty();
        rig.window->tick();
    }
    state.counters["layer_width"] = rig.window->layerSize().x();
}
BENCHMARK(BM_FullRedraw)->Args({800, 560})->Args({1600, 1120})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
