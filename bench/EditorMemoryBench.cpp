// The memory an editor adds to a plug-in instance: the instance made first,
// then per iteration its editor opened as a host opens it ("clap.gui" create,
// set_scale 1, set_size 800 x 560, set_parent, show), a quarter of a second of
// frames, and the editor closed again (destroy). Run it under Xvfb with Mesa
// (e.g. `xvfb-run -a bench_EditorMemoryBench`); its own program, so that the
// first editor of the process is the first one measured.
//
// Counters, in bytes:
// - heap_open: the heap in use while the editor is open minus before it was
//   opened (glibc's main arena plus its mmapped blocks: the view, its widgets,
//   fonts and images, the NanoVG context and the GL driver's allocations made
//   on the main thread);
// - heap_kept: the heap in use after it closed minus before it was opened;
// - rss_open: the resident set while open minus before (with what the GL
//   driver's threads allocate; freed memory is not always given back, so this
//   is a bound rather than a measure);
// - first_heap_open, first_rss_open: the same for the first editor of the
//   process, which also pays the GL driver's one-time set-up;
// - bytes_per_cycle (BM_EditorOpenCloseCycles): the heap's growth per open and
//   close cycle once warmed up.

#include <X11/Xlib.h>
#include <malloc.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "clap/ext/gui.h"
#include "plugin/PluginEntry.h"
#include "tools/TestHost.h"

namespace
{

double heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
}

double residentBytes()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0.;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

struct Usage
{
    double heap{0.};
    double rss{0.};
    static Usage now() { return {heapInUse(), residentBytes()}; }
};

class EditorOpener
{
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 560;

    EditorOpener()
    {
        for (int attempt = 0; attempt < 50 && !mDisplay; ++attempt)
        {
            mDisplay = XOpenDisplay(nullptr);
            if (!mDisplay) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!mDisplay) return;
        mParent = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, kWidth, kHeight, 0, 0, 0);
        XMapWindow(mDisplay, mParent);
        XSync(mDisplay, False);
        mModule = testhost::ClapModule::fromEntry(&rovovClapEntry());
        mPlugin = std::make_unique<testhost::PluginInstance>(*mModule);
        if (mPlugin->init()) mGui = mPlugin->extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    }
    ~EditorOpener()
    {
        mPlugin.reset();
        mModule.reset();
        if (mDisplay)
        {
            XDestroyWindow(mDisplay, mParent);
            XCloseDisplay(mDisplay);
        }
    }

    // Opens the editor, runs the host's timers (its frames) for a quarter of a
    // second; true when the editor opened. close() destroys it either way.
    bool open(int frameMs = 250)
    {
        if (!mGui || !mGui->create(mPlugin->plugin(), CLAP_WINDOW_API_X11, false)) return false;
        mGui->set_scale(mPlugin->plugin(), 1.0);
        mGui->set_size(mPlugin->plugin(), kWidth, kHeight);
        clap_window_t record{};
        record.api = CLAP_WINDOW_API_X11;
        record.x11 = mParent;
        if (!mGui->set_parent(mPlugin->plugin(), &record) || !mGui->show(mPlugin->plugin())) return false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(frameMs);
        while (std::chrono::steady_clock::now() < until)
        {
            mPlugin->host().idle(mPlugin->plugin());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    void close()
    {
        if (mGui) mGui->destroy(mPlugin->plugin());
        // The log is the host's memory (the editor's debug lines), not the editor's.
        if (mPlugin) mPlugin->host().clearLog();
    }

private:
    Display* mDisplay{nullptr};
    unsigned long mParent{0};
    std::unique_ptr<testhost::ClapModule> mModule;
    std::unique_ptr<testhost::PluginInstance> mPlugin;
    const clap_plugin_gui_t* mGui{nullptr};
};

void BM_EditorMemory(benchmark::State& state)
{
    EditorOpener opener;
    const Usage first = Usage::now();
    const bool opened = opener.open();
    const Usage firstOpen = Usage::now();
    opener.close();
    if (!opened)
    {
        state.SkipWithError("no X display with OpenGL (set DISPLAY, e.g. under xvfb-run)");
        return;
    }

    double heapOpen = 0., heapKept = 0., rssOpen = 0.;
    for (auto _ : state)
    {
        const Usage before = Usage::now();
        opener.open();
        const Usage open = Usage::now();
        opener.close();
        const Usage after = Usage::now();
        heapOpen += open.heap - before.heap;
        rssOpen += open.rss - before.rss;
        heapKept += after.heap - before.heap;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["heap_open"] = benchmark::Counter(heapOpen / n, benchmark::Counter::kDefaults,
                                                     benchmark::Counter::kIs1024);
    state.counters["heap_kept"] = benchmark::Counter(heapKept / n, benchmark::Counter::kDefaults,
                                                     benchmark::Counter::kIs1024);
    state.counters["rss_open"] = benchmark::Counter(rssOpen / n, benchmark::Counter::kDefaults,
                                                    benchmark::Counter::kIs1024);
    state.counters["first_heap_open"] = benchmark::Counter(firstOpen.heap - first.heap, benchmark::Counter::kDefaults,
                                                           benchmark::Counter::kIs1024);
    state.counters["first_rss_open"] = benchmark::Counter(firstOpen.rss - first.rss, benchmark::Counter::kDefaults,
                                                          benchmark::Counter::kIs1024);
}
BENCHMARK(BM_EditorMemory)->Iterations(5)->Unit(benchmark::kMillisecond);

// Open and close cycles of one instance's editor, each with a few frames: the
// heap after the last of the measured cycles against the heap before them.
// bytes_per_cycle is that growth per cycle; an editor that gives back
// everything it took shows 0. The warm-up cycles before fill what the process
// keeps for good and reuses (the shared display connection with the GL driver
// it loaded, Xlib's and the allocator's free lists): warmup_kept.
void BM_EditorOpenCloseCycles(benchmark::State& state)
{
    constexpr int kWarmUp = 20;
    const int cycles = static_cast<int>(state.range(0));
    EditorOpener opener;
    double perCycle = 0., warmUpKept = 0.;
    for (auto _ : state)
    {
        const Usage start = Usage::now();
        for (int cycle = 0; cycle < kWarmUp; ++cycle)
        {
            const bool opened = opener.open(50);
            opener.close();
            if (!opened)
            {
                state.SkipWithError("no X display with OpenGL (set DISPLAY, e.g. under xvfb-run)");
                return;
            }
        }
        const Usage warm = Usage::now();
        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            opener.open(50);
            opener.close();
        }
        const Usage end = Usage::now();
        perCycle = (end.heap - warm.heap) / static_cast<double>(cycles);
        warmUpKept = warm.heap - start.heap;
    }
    state.counters["bytes_per_cycle"] = perCycle;
    state.counters["warmup_kept"] = warmUpKept;
}
BENCHMARK(BM_EditorOpenCloseCycles)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
