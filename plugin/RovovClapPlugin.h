#pragma once

// One plug-in instance as the host sees it: the clap_plugin record (first
// member, its plugin_data pointing back here), the engine, the audio context,
// the host parameter list and the meeting point of the host's threads.
//
// Threads: the main thread is the one that ran init; it runs construction,
// init, destroy, activate, deactivate, on_main_thread, on_timer and the
// params, state and port calls. The audio thread runs process,
// start/stop_processing, reset, and params flush while active.
// Crossings: `toHostQueue` (editor changes, main -> audio), the engine's
// ParamSync rings (see synth/ParamSync.h), the atomic flags below followed by
// the host's request_callback, and the mutex-guarded job queue.

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/plugin.h"
#include "core/messages/Message.h"
#include "core/messages/MessageRing.h"
#include "core/messages/Timer.h"
#include "core/text/Path.h"
#include "dsp/events/NoteEvent.h"
#include "plugin/ClapExtensions.h"
#include "plugin/HostAdapterKind.h"
#include "plugin/HostParamList.h"
#include "plugin/HostParamQueue.h"
#include "gui/framework/app/CLAPView.h"
#include "gui/framework/platform/PlatformWindow.h"
#include "plugin/EditorMailbox.h"
#include "plugin/MainThreadTicker.h"
#include "plugin/StateChangeWatch.h"
#include "synth/engine/RodezEruvi.h"

namespace kq
{
class AudioContext;
class Timers;
} // namespace kq

class RovovClapPlugin
{
public:
    static constexpr int kToHostQueueCapacity = 32; // 64 slots, 63 messages
    static constexpr int kActorPeriodMs = 16;
    static constexpr int kContextOutputs = 4; // Front L, Front R, Rear L, Rear R
    static constexpr uint32_t kMaxBlockFrames = 1u << 20;
    static constexpr size_t kMidiScanCapacity = 1024; // raw MIDI messages per block

    // Records the host, asks for its log and params extensions and joins the
    // shared timer driver; the engine is made by init. [main-thread]
    RovovClapPlugin(const clap_host_t* host, const clap_plugin_descriptor_t* descriptor);
    // Stops every timer and thread of the instance, frees everything and leaves
    // the shared timer driver. [main-thread]
    ~RovovClapPlugin();
    RovovClapPlugin(const RovovClapPlugin&) = delete;
    RovovClapPlugin& operator=(const RovovClapPlugin&) = delete;

    // The instance behind a host's plug-in record; null for a null record or
    // plugin_data.
    static RovovClapPlugin* fromClap(const clap_plugin_t* plugin)
    {
        return plugin ? static_cast<RovovClapPlugin*>(plugin->plugin_data) : nullptr;
    }
    const clap_plugin_t* clapPlugin() const { return &plugin; }

    // ---- lifecycle (RovovClapPlugin.cpp) ----

    // [main-thread] Engine, host parameter list, audio context, timers, the
    // engine's listener. Returns false only when memory runs out.
    bool init();
    // [main-thread] Sizes the context for maxFrames + 64 frames at the rate.
    // Refuses a rate that is not a positive finite number and blocks above
    // kMaxBlockFrames.
    bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();                              // [main-thread]
    void reset();                                   // [audio-thread]
    const void* getExtension(const char* id) const; // [thread-safe]
    void onMainThread();                            // [main-thread]
    void onTimer(clap_id timerId);                  // [main-thread]
    // [main-thread] The host's mark_dirty when the saved state changed where
    // the host cannot see it (stateWatch); run every 16 ms.
    void tellHostOfStateChanges();

    // [thread-safe] Runs the job at once on the main thread (its message to the
    // view); elsewhere queues it and asks the host for a callback.
    void runOnMainThread(std::function<kq::Message()> job);
    void drainMainThreadCalls();              // [main-thread]
    void deliverToView(const kq::Message& m); // [main-thread]
    // [thread-safe] The host's "clap.log", when offered; nothing otherwise.
    void logToHost(int severity, const char* text) const;
    bool isMainThread() const { return std::this_thread::get_id() == mainThreadId; }

    // ---- host parameters ----

    void setupHostParams(); // [main-thread] once, in init
    const HostParam* findHostParam(uint32_t id) const
    {
        return hostParams.find(id);
    }                                                                   // [thread-safe]
    double hostValueToReal(const HostParam& p, double hostValue) const; // [thread-safe]
    double realToHostValue(const HostParam& p, double real) const;      // [thread-safe]
    // [audio-thread, or main-thread while inactive] Stores a host value as the
    // parameter's value in the engine: while active in the audio thread's tree
    // (publishHostParamChanges then sends the changes on), otherwise in the main
    // thread's tree.
    void setParamFromHost(const HostParam& p, double hostValue);
    // [audio-thread] Sends the audio side's parameter changes to the main side
    // and marks them for takeHostParamChanges. Nothing while inactive.
    void publishHostParamChanges();
    // [main-thread] Brings the engine's main-thread tree up to date with the
    // host's parameter changes made on the audio side.
    void takeHostParamChanges();
    // [audio-thread, or main-thread while not processing] setParamFromHost for
    // the parameter of that host id (nothing for an unknown id), and the editor told.
    void applyHostParamChange(uint32_t paramId, double hostValue);
    // [audio-thread, or main-thread while not processing] Applies every host
    // change still waiting for its vector at once (before a flush's later
    // changes, a reset or deactivation) and publishes them; true when any was.
    bool applyQueuedHostParams();

    // ---- audio road (RovovClapPluginProcess.cpp) ----

    clap_process_status process(const clap_process_t* process); // [audio-thread]

    // The host block being rendered: its output channels (null ones allowed)
    // and how many of its frames have been rendered so far.
    struct BlockRender
    {
        float* outputs[kContextOutputs];
        uint32_t frames;
        uint32_t done;
    };
    // [audio-thread] Translates the block's events. With a block given, an
    // event that finds the engine's event list full first has the block
    // rendered up to its time, so that no event a host sends is lost.
    void handleInputEvents(const clap_input_events_t* events, BlockRender* block = nullptr);
    // [audio-thread] Renders the block's frames from block.done up to `until`.
    void renderUntil(BlockRender& block, uint32_t until);
    // [audio-thread] Queues a note event whose time counts from the block's
    // start (see handleInputEvents).
    void queueNoteEvent(kq::NoteEvent note, BlockRender* block);
    // [audio-thread] The audio context's vector set-up: the host parameter
    // changes of the coming vector, then the engine's beginVector.
    void beginVector(kq::AudioContext& context);
    void notifyViewParam(const kq::Path& path, float value);    // [audio-thread]
    // [audio-thread] Each queued editor change as gesture begin, value, end.
    void sendOutputEvents(const clap_output_events_t* out);

    // ---- links to the editor and the engine ----

    // [main-thread] An editor message: to the engine, and for an automatable
    // parameter without the processor-update flag, to the host.
    void handleViewMessage(const kq::Message& m);
    // [thread-safe] The engine's listener, installed at init: to the open
    // editor through editorMailbox (dropped without one).
    void onSynthMessage(const kq::Message& m);

    // ---- the editor (GuiExtension.cpp) ----

    // [main-thread] The editor's size in logical pixels: the pending size,
    // else "view_size" constrained, else the view's default size; the last
    // host size without a view.
    kq::Vec2 logicalGuiSize() const;
    // [thread-safe] Asks the host for the pixel size of a logical size; off
    // the main thread through resizeRequested and on_main_thread.
    void requestGuiResize(kq::Vec2 logicalSize, bool force);
    // [main-thread] The host's request_resize, for non-zero sizes.
    void requestHostGuiResize(uint32_t width, uint32_t height);
    bool isCocoaApi() const { return guiApi == "cocoa"; }
    // [main-thread] The one-time set-up once the window exists.
    void attachView();
    // [main-thread] Closes the editor: no view, no window, no frame timer.
    void destroyEditor();
    // [main-thread] One frame of the editor's window (the frame timer's tick).
    void runEditorFrame();
    // [main-thread] The view's links.
    void onViewMessage(const kq::Message& m) { handleViewMessage(m); }
    void onViewResizeRequest(uint32_t width, uint32_t height, bool force);
    void onViewJob(std::function<kq::Message()> job) { runOnMainThread(std::move(job)); }

    // ==== members ====

    clap_plugin_t plugin{};
    const clap_host_t* host{nullptr};
    const clap_host_log_t* hostLog{nullptr};
    const clap_host_params_t* hostParamsExt{nullptr};
    const clap_host_state_t* hostState{nullptr}; // "clap.state" with mark_dirty, or null
    std::unique_ptr<RodezEruvi> synth;
    std::unique_ptr<kq::AudioContext> audioContext;
    const clap_plugin_descriptor_t* descriptor{nullptr};
    HostAdapterKind hostAdapterKind{HostAdapterKind::kNone};
    kq::Timers* timers{nullptr}; // one reference held from construction to destruction
    HostParamList hostParams;

    kq::MessageRing toHostQueue{
        kToHostQueueCapacity}; // main thread produces, process/flush consume
    std::atomic<bool> rescanRequested{false};
    std::thread::id mainThreadId; // set by init
    std::mutex mainThreadCallsMutex;
    std::deque<std::function<kq::Message()>> mainThreadCalls; // guarded by mainThreadCallsMutex
    bool drainingMainThreadCalls{false};

    MainThreadTicker ticker;
    std::atomic<bool> hostOffersTimers{false}; // the host's "clap.timer-support" has register_timer
    std::atomic<bool> active{false};           // written by activate / deactivate
    // Set on the audio side after host parameter writes; taken on the main thread.
    std::atomic<bool> hostParamChangesPending{false};
    std::vector<HostMidiMessage> midiScan; // [audio-thread] capacity fixed at init
    // [audio-thread] host parameter changes of process, each applied at the
    // vector that holds its time (one vector of latency, as the notes)
    HostParamQueue hostParamQueue;
    bool queuedParamsApplied{false}; // [audio-thread] set by beginVector within one process

    // [main-thread] Saved values the host cannot see, looked at by stateWatchTimer
    // while the host offers mark_dirty.
    StateChangeWatch stateWatch;
    kq::Timer stateWatchTimer;

    // ---- the editor; every field [main-thread] unless it says otherwise ----
    using EditorView = kq::CLAPView<RodezEruvi>;
    static constexpr int kEditorFrameRate = 60;
    // The display connection of the editor opened last, kept while the
    // instance lives so that reopening the editor reuses it (and the GL driver
    // it loaded) instead of opening and closing one per editor.
    std::shared_ptr<kq::DisplayConnection> editorDisplay;
    std::unique_ptr<EditorView> view;             // made by gui create, deleted by destroy
    std::unique_ptr<kq::PlatformWindow> window;   // made by set_parent, stopped by destroy
    unsigned long parentWindow{0};                // the host's X11 window
    uint32_t guiWidth{400};                       // the last pixel size told to or by the host
    uint32_t guiHeight{300};
    bool viewAttached{false};
    std::string guiApi;                           // "" until create
    float displayScale{1.f};
    bool hostScaleSet{false};                     // set_scale fixed the scale
    kq::Vec2 pendingSize;                         // logical, from set_size before set_parent
    bool hasPendingSize{false};
    // Resize requests from other threads, taken by on_main_thread.
    std::atomic<uint32_t> requestedWidth{0};
    std::atomic<uint32_t> requestedHeight{0};
    std::atomic<bool> resizeRequested{false};
    EditorMailbox editorMailbox;                  // the engine's listener -> the open editor
    MainThreadTicker frameTicker;                 // the editor's frame timer while a window exists
    kq::PlatformWindow::Options windowOptions;    // the display and GL version (tests change them)
};
