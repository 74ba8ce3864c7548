// What an open editor costs its host in CPU: the share of one core the host
// process uses per second of wall time, apart from the audio thread, with the
// product editor open (as a host opens it: "clap.gui" create, set_scale 1,
// set_size, set_parent, show) and its frames run by the host's timers, as a
// host runs them. Run it under Xvfb with Mesa's software renderer, e.g.
// `xvfb-run -a -s "-screen 0 1920x1200x24" bench_EditorCpuBench`.
//
// Cases, at 800 x 560 and 1600 x 1120 pixels:
// - idle: the editor open, nothing played, the user does nothing;
// - playing: a thread renders the demo phrase in real time (48 kHz, blocks
//   of 256 frames) as a host's audio thread would, over and over;
// - the same two with the editor closed, the host's own share to compare.
//
// Counters: cpu_share (main thread and every thread but the audio thread:
// the frames, the GL driver's threads, the host's timers), audio_share (the
// audio thread), frames_drawn and partial_frames per second.

#include <X11/Xlib.h>
#include <pthread.h>
#include <time.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "bench/BenchHostWindow.h"
#include "bench/CpuClock.h"
#include "clap/ext/gui.h"
#include "plugin/PluginEntry.h"
#include "plugin/RovovClapPlugin.h"
#include "tools/TestHost.h"

namespace
{

using bench::cpuSeconds;

constexpr double kSampleRate = 48000.;
constexpr uint32_t kBlock = 256;
constexpr double kMeasureSeconds = 4.;

class HostRig
{
public:
    HostRig(int width, int height, bool editor)
    {
        mDisplay = bench::openBenchDisplay();
        if (!mDisplay) return;
        mParent = bench::makeHostWindow(mDisplay, width, height);

        mModule = testhost::ClapModule::fromEntry(&rovovClapEntry());
        mPlugin = std::make_unique<testhost::PluginInstance>(*mModule);
        if (!mPlugin->start(kSampleRate, kBlock)) return;
        if (!editor)
        {
            mReady = true;
            return;
        }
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
        mReady = self && self->window && self->window->getNVGContext();
    }

    ~HostRig()
    {
        stopAudio();
        if (mCreated) mGui->destroy(mPlugin->plugin());
        mPlugin.reset();
        mModule.reset();
        if (mDisplay)
        {
            XDestroyWindow(mDisplay, mParent);
            XCloseDisplay(mDisplay);
        }
    }

    bool ready() const { return mReady; }

    // The host's main loop: its timers (the editor's frames among them) and
    // main-thread callbacks, woken every millisecond.
    void runHost(double seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until)
        {
            mPlugin->host().idle(mPlugin->plugin());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The demo phrase, rendered block by block at the pace of real time.
    void startAudio()
    {
        mPhrase = testhost::makeDemoPhrase(kSampleRate, CLAP_INVALID_ID);
        mAudioRunning = true;
        mAudio = std::thread([this] { audioMain(); });
        while (!mAudioStarted.load()) std::this_thread::yield();
    }
    void stopAudio()
    {
        if (!mAudio.joinable()) return;
        mAudioRunning = false;
        mAudio.join();
    }
    double audioCpuSeconds() const { return mAudioCpu.load(); }

    RovovClapPlugin* self{nullptr};

private:
    void audioMain()
    {
        mPlugin->host().setAudioThread(std::this_thread::get_id());
        clockid_t clock{};
        pthread_getcpuclockid(pthread_self(), &clock);
        mAudioStarted = true;
        const auto period = std::chrono::duration<double>(kBlock / kSampleRate);
        auto next = std::chrono::steady_clock::now();
        const uint64_t length = mPhrase.length() + static_cast<uint64_t>(kSampleRate);
        while (mAudioRunning.load())
        {
            testhost::PhraseRenderer renderer(*mPlugin, mPhrase, kBlock);
            while (mAudioRunning.load() && renderer.position() < length)
            {
                renderer.renderBlock(kBlock);
                mAudioCpu = cpuSeconds(clock);
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
                std::this_thread::sleep_until(next);
            }
        }
    }

    Display* mDisplay{nullptr};
    unsigned long mParent{0};
    std::unique_ptr<testhost::ClapModule> mModule;
    std::unique_ptr<testhost::PluginInstance> mPlugin;
    const clap_plugin_gui_t* mGui{nullptr};
    bool mCreated{false};
    bool mReady{false};
    testhost::Phrase mPhrase;
    std::thread mAudio;
    std::atomic<bool> mAudioRunning{false};
    std::atomic<bool> mAudioStarted{false};
    std::atomic<double> mAudioCpu{0.};
};

// Arguments: width, height, playing (0/1), editor open (0/1).
void BM_EditorCpuShare(benchmark::State& state)
{
    const bool playing = state.range(2) != 0;
    const bool editor = state.range(3) != 0;
    HostRig rig(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), editor);
    if (!rig.ready())
    {
        state.SkipWithError("no X display with OpenGL (set DISPLAY, e.g. under xvfb-run)");
        return;
    }
    if (playing) rig.startAudio();
    rig.runHost(1.); // the opening animations and the first notes
    double hostShare = 0., audioShare = 0., frames = 0., partial = 0.;
    for (auto _ : state)
    {
        const uint64_t drawn0 = editor ? rig.self->window->framesDrawn() : 0;
        const uint64_t partial0 = editor ? rig.self->window->partialFramesDrawn() : 0;
        const double audio0 = rig.audioCpuSeconds();
        const double process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto wall0 = std::chrono::steady_clock::now();
        rig.runHost(kMeasureSeconds);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double audio = rig.audioCpuSeconds() - audio0;
        const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
        hostShare = (process - audio) / wall;
        audioShare = audio / wall;
        if (editor)
        {
            frames = static_cast<double>(rig.self->window->framesDrawn() - drawn0) / wall;
            partial = static_cast<double>(rig.self->window->partialFramesDrawn() - partial0) / wall;
        }
    }
    rig.stopAudio();
    state.counters["cpu_share"] = hostShare;
    state.counters["audio_share"] = audioShare;
    state.counters["frames_drawn_per_s"] = frames;
    state.counters["partial_frames_per_s"] = partial;
}
BENCHMARK(BM_EditorCpuShare)
    ->ArgNames({"width", "height", "playing", "editor"})
    ->Args({800, 560, 0, 1})
    ->Args({800, 560, 1, 1})
    ->Args({1600, 1120, 0, 1})
    ->Args({1600, 1120, 1, 1})
    ->Args({800, 560, 0, 0})
    ->Args({800, 560, 1, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
