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
// - BM_EditorOpenCloseCycles: the live heap's growth per open and close cycle,
//   see there.

#include <X11/Xlib.h>
#include <malloc.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "bench/BenchHostWindow.h"
#include "clap/ext/gui.h"
#include "plugin/PluginEntry.h"
#include "tools/TestHost.h"

// The bytes of all blocks the program and its libraries hold from malloc (and
// its kin) right now, counted at every call: unlike the allocator's own
// figures, blocks freed into its caches (the threads' small-block caches, the
// fast bins) and the arenas' bookkeeping do not count. Defined here, these
// functions stand in for the C library's in every library of the process;
// not in a sanitized build, whose runtime has its own (liveBytes is glibc's
// in-use figure there).
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ROVOV_COUNT_LIVE_BYTES 1
extern "C"
{
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace
{
std::atomic<long long> gLiveBytes{0};

void* counted(void* p)
{
    if (p) gLiveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}
void uncount(void* p)
{
    if (p) gLiveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}
} // namespace

extern "C"
{
void* malloc(size_t size) { return counted(__libc_malloc(size)); }
void* calloc(size_t n, size_t size) { return counted(__libc_calloc(n, size)); }
void free(void* p)
{
    uncount(p);
    __libc_free(p);
}
void* realloc(void* p, size_t size)
{
    const long long before = p ? static_cast<long long>(malloc_usable_size(p)) : 0;
    void* q = __libc_realloc(p, size);
    if (q || size == 0)
    {
        gLiveBytes.fetch_sub(before, std::memory_order_relaxed);
        counted(q);
    }
    return q;
}
void* memalign(size_t alignment, size_t size) { return counted(__libc_memalign(alignment, size)); }
void* aligned_alloc(size_t alignment, size_t size) { return counted(__libc_memalign(alignment, size)); }
int posix_memalign(void** out, size_t alignment, size_t size)
{
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return 22; // EINVAL
    void* p = counted(__libc_memalign(alignment, size));
    if (!p) return 12; // ENOMEM
    *out = p;
    return 0;
}
void* valloc(size_t size) { return counted(__libc_memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size)); }
void* pvalloc(size_t size)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return counted(__libc_memalign(page, (size + page - 1) / page * page));
}
}
#endif

namespace
{

double heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
}

double liveBytes()
{
#ifdef ROVOV_COUNT_LIVE_BYTES
    return static_cast<double>(gLiveBytes.load(std::memory_order_relaxed));
#else
    return heapInUse();
#endif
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
        mDisplay = bench::openBenchDisplay();
        if (!mDisplay) return;
        mParent = bench::makeHostWindow(mDisplay, kWidth, kHeight);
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

// Open and close cycles of one instance's editor, each with a few frames, and
// the live heap (liveBytes: what is allocated and not freed, whoever holds
// it) after each. The first cycles fill what the process keeps for good and
// reuses (the shared display connection with the GL driver it loaded, Xlib's
// and the driver's caches): warmup_kept, the growth over kWarmUp cycles. After
// them, bytes_per_cycle is the growth per cycle over the measured cycles, by
// the least-squares slope through the heap after each (one cycle's stray
// block, freed the next, does not tip it); an editor that gives back
// everything it took shows 0. The allocator's own figures (glibc's in-use
// bytes) drift by a few hundred bytes per cycle without a block being kept,
// as freed blocks sit in per-thread caches: glibc_bytes_per_cycle, for
// comparison only.
void BM_EditorOpenCloseCycles(benchmark::State& state)
{
    constexpr int kWarmUp = 20;
    const int cycles = static_cast<int>(state.range(0));
    EditorOpener opener;
    std::vector<double> live;
    live.reserve(static_cast<size_t>(cycles));
    double perCycle = 0., warmUpKept = 0., glibcPerCycle = 0.;
    for (auto _ : state)
    {
        live.clear();
        const double start = liveBytes();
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
        const double warm = liveBytes();
        const double warmGlibc = heapInUse();
        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            opener.open(50);
            opener.close();
            live.push_back(liveBytes());
        }
        glibcPerCycle = (heapInUse() - warmGlibc) / static_cast<double>(cycles);
        double sx = 0., sy = 0., sxx = 0., sxy = 0.;
        for (int i = 0; i < cycles; ++i)
        {
            const double x = i, y = live[static_cast<size_t>(i)] - warm;
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        const double n = cycles;
        perCycle = cycles > 1 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0.;
        warmUpKept = warm - start;
    }
    state.counters["bytes_per_cycle"] = perCycle;
    state.counters["warmup_kept"] = warmUpKept;
    state.counters["glibc_bytes_per_cycle"] = glibcPerCycle;
}
BENCHMARK(BM_EditorOpenCloseCycles)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
