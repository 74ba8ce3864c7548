/*
 * Binds the CLAP callbacks to a RovovClapPlugin instance and runs its lifecycle, main-thread work
 * and parameter traffic. Each callback finds its instance through plugin_data, and most catch
 * exceptions before they reach the host. init builds the engine, the host parameter list and the
 * audio context, then starts the shared timers, the engine's message timer, the state watch and
 * the ticker; the destructor stops these before releasing the engine. Host values enter through
 * setParamFromHost and publishHostParamChanges and come back into the main-thread tree in
 * takeHostParamChanges. Automatable editor set_param messages are also queued for the host.
 */
#include "plugin/RovovClapPlugin.h"

#include <cmath>
#include <cstring>

#include "core/params/ParameterGroups.h"
#include "core/messages/Timers.h"
#include "dsp/events/AudioContext.h"
#include "plugin/PluginExtensions.h"

namespace
{

// ---- the clap_plugin callbacks; none lets an exception reach the host ----

bool pluginInit(const clap_plugin_t* p)
{
    RovovClapPlugin* self = RovovClapPlugin::fromClap(p);
    if (!self) return false;
    try
    {
        return self->init();
    }
    catch (...)
    {
        return false;
    }
}

void pluginDestroy(const clap_plugin_t* p)
{
    RovovClapPlugin* self = RovovClapPlugin::fromClap(p);
    if (!self) return;
    // The message timer is stopped before delete, ahead of everything the destructor tears down;
    // the destructor stops it again.
    if (self->synth) self->synth->stopMessageTimer();
    delete self;
}

bool pluginActivate(const clap_plugin_t* p, double sampleRate, uint32_t minFrames,
                    uint32_t maxFrames)
{
    RovovClapPlugin* self = RovovClapPlugin::fromClap(p);
    if (!self) return false;
    try
    {
        return self->activate(sampleRate, minFrames, maxFrames);
    }
    catch (...)
    {
        return false;
    }
}

void pluginDeactivate(const clap_plugin_t* p)
{
    if (RovovClapPlugin* self = RovovClapPlugin::fromClap(p)) self->deactivate();
}

bool pluginStartProcessing(const clap_plugin_t*)
{
    // Always succeeds; nothing is set up per processing run.
    return true;
}

void pluginStopProcessing(const clap_plugin_t*) {}

void pluginReset(const clap_plugin_t* p)
{
    if (RovovClapPlugin* self = RovovClapPlugin::fromClap(p)) self->reset();
}

clap_process_status pluginProcess(const clap_plugin_t* p, const clap_process_t* process)
{
    RovovClapPlugin* self = RovovClapPlugin::fromClap(p);
    // A missing instance or a thrown exception still returns CONTINUE, so the host keeps calling
    // process.
    if (!self) return CLAP_PROCESS_CONTINUE;
    try
    {
        return self->process(process);
    }
    catch (...)
    {
        return CLAP_PROCESS_CONTINUE;
    }
}

const void* pluginGetExtension(const clap_plugin_t* p, const char* id)
{
    const RovovClapPlugin* self = RovovClapPlugin::fromClap(p);
    return self ? self->getExtension(id) : nullptr;
}

void pluginOnMainThread(const clap_plugin_t* p)
{
    RovovClapPlugin* self = RovovClapPlugin::fromClap(p);
    if (!self) return;
    try
    {
        self->onMainThread();
    }
    catch (...)
    {
    }
}

void timerSupportOnTimer(const clap_plugin_t* p, clap_id timerId)
{
    RovovClapPlugin* self = RovovClapPlugin::fromClap(p);
    if (!self) return;
    try
    {
        self->onTimer(timerId);
    }
    catch (...)
    {
    }
}

template <class T> const T* hostExtension(const clap_host_t* host, const char* id)
{
    if (!host || !host->get_extension) return nullptr;
    return static_cast<const T*>(host->get_extension(host, id));
}

// "do/update_host_params", compared by hash: the listener may run on the audio thread.
bool isUpdateHostParams(const kq::Path& address)
{
    static constexpr kq::Symbol kDo = kq::Symbol::hashOnly("do");
    static constexpr kq::Symbol kUpdate = kq::Symbol::hashOnly("update_host_params");
    // Only a two-element address matches; longer addresses with the same start do not.
    return address.size() == 2 && address[0] == kDo && address[1] == kUpdate;
}

// The host's "clap.state" when it can be told of a changed state.
const clap_host_state_t* hostStateOf(const clap_host_t* host)
{
    const auto* s = hostExtension<clap_host_state_t>(host, CLAP_EXT_STATE);
    // A state extension without mark_dirty counts as none, so hostState stays null and init sets
    // up no state watch.
    return s && s->mark_dirty ? s : nullptr;
}

bool hostHasTimers(const clap_host_t* host)
{
    const auto* t = hostExtension<clap_host_timer_support_t>(host, CLAP_EXT_TIMER_SUPPORT);
    // Timer support counts only if register_timer is present, the call the ticker needs to use a
    // host timer.
    return t && t->register_timer;
}

} // namespace

const clap_plugin_timer_support_t kTimerSupportExtension = {timerSupportOnTimer};

RovovClapPlugin::RovovClapPlugin(const clap_host_t* h, const clap_plugin_descriptor_t* d)
    : host(h), descriptor(d)
{
    hostAdapterKind = hostAdapterKindFromName(host ? host->name : nullptr);
    timers = kq::acquireSharedTimers();
    hostLog = hostExtension<clap_host_log_t>(host, CLAP_EXT_LOG);
    hostParamsExt = hostExtension<clap_host_params_t>(host, CLAP_EXT_PARAMS);
    hostState = hostStateOf(host);
    // getExtension reads this to offer the plug-in's timer support only to hosts that have timers.
    hostOffersTimers.store(hostHasTimers(host));

    // The record is a member, so its address lives as long as the instance and plugin_data leads
    // back to this object.
    plugin.desc = descriptor;
    plugin.plugin_data = this;
    plugin.init = pluginInit;
    plugin.destroy = pluginDestroy;
    plugin.activate = pluginActivate;
    plugin.deactivate = pluginDeactivate;
    plugin.start_processing = pluginStartProcessing;
    plugin.stop_processing = pluginStopProcessing;
    plugin.reset = pluginReset;
    plugin.process = pluginProcess;
    plugin.get_extension = pluginGetExtension;
    plugin.on_main_thread = pluginOnMainThread;
}

RovovClapPlugin::~RovovClapPlugin()
{
    destroyEditor(); // hosts close the editor first; this one may not have
    // Both tick sources stop before the engine goes, and the engine's listener is cleared next.
    ticker.stop();
    stateWatchTimer.stop();
    if (synth)
    {
        synth->stopMessageTimer();
        synth->listener = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(mainThreadCallsMutex);
        // Queued main-thread jobs are dropped without running.
        mainThreadCalls.clear();
    }
    // The audio context goes before the engine, since its noteFilterData points at the engine.
    audioContext.reset();
    synth.reset();
    // Released only if it was acquired, which keeps the shared driver's acquire and release calls
    // paired.
    if (timers) kq::releaseSharedTimers();
    timers = nullptr;
}

bool RovovClapPlugin::init()
{
    // init runs on the main thread, so this id stands for the main thread from here on.
    mainThreadId = std::this_thread::get_id();
    // Some hosts hand out more once the instance is initialised.
    if (!hostLog) hostLog = hostExtension<clap_host_log_t>(host, CLAP_EXT_LOG);
    if (!hostParamsExt) hostParamsExt = hostExtension<clap_host_params_t>(host, CLAP_EXT_PARAMS);
    if (!hostState) hostState = hostStateOf(host);
    if (!hostOffersTimers.load()) hostOffersTimers.store(hostHasTimers(host));

    // A repeated init first stops everything tied to the old engine and the old context, then
    // replaces them.
    ticker.stop();
    stateWatchTimer.stop();
    if (synth) synth->stopMessageTimer();
    audioContext.reset();
    synth.reset();

    synth = std::make_unique<RodezEruvi>([this](const std::string& text)
                                         { logToHost(CLAP_LOG_WARNING, text.c_str()); });
    // The host parameter list is built from the new engine's tree, so its ids and indices follow
    // that engine's parameters.
    setupHostParams();
    audioContext = std::make_unique<kq::AudioContext>(0, kContextOutputs, 1);
    // The polyphony matches the voice count reported through voice info.
    audioContext->converter(0).setPolyphony(RodezEruvi::kNumVoices);
    // host parameter changes and the engine's input settings, before each vector's notes
    audioContext->vectorSetup = [](void* self, kq::AudioContext& context)
    { static_cast<RovovClapPlugin*>(self)->beginVector(context); };
    audioContext->vectorSetupData = this;
    audioContext->noteFilter = &RodezEruvi::noteFilter;
    audioContext->noteFilterData = synth.get();
    midiScan.clear();
    midiScan.reserve(kMidiScanCapacity);
    hostParamQueue.takeAll([](const HostParamQueue::Change&) {}); // meant for the engine replaced

    // Installed now, not only with an editor: host parameter rescans requested
    // by the engine must reach the host without one.
    synth->listener = [this](kq::Message m) { onSynthMessage(m); };

    // The shared driver starts before the timers it runs and before the ticker that drives it.
    timers->start(true);
    synth->startMessageTimer(kActorPeriodMs);
    if (hostState)
    {
        stateWatch.watch(synth->params, [this](const kq::Path& path)
                         { return hostParams.indexOfPath(path) >= 0; });
        // The state check runs on the same period as the engine's message timer; the watch covers
        // only paths in the host parameter list.
        stateWatchTimer.start([this] { tellHostOfStateChanges(); }, kActorPeriodMs);
    }
    // The ticker starts last; from then on, the timers started above are driven on the main
    // thread.
    ticker.start(host, timers);
    return true;
}

bool RovovClapPlugin::activate(double sampleRate, uint32_t, uint32_t maxFrames)
{
    if (!synth || !audioContext) return false;
    // A sample rate that is not finite or lies outside 1000 to 768000 Hz refuses activation.
    if (!std::isfinite(sampleRate) || sampleRate < 1000. || sampleRate > 768000.) return false;
    // A host block larger than kMaxBlockFrames refuses activation.
    if (maxFrames > kMaxBlockFrames) return false;
    audioContext->setSampleRate(sampleRate);
    synth->setSampleRate(sampleRate);
    // The context is sized 64 frames beyond the largest block the host announced.
    audioContext->setup(0, kContextOutputs, static_cast<int32_t>(maxFrames) + 64, 1);
    audioContext->clear();
    // Set last, so setParamFromHost and publishHostParamChanges switch to the audio path only once
    // the context is set up.
    active.store(true);
    return true;
}

void RovovClapPlugin::deactivate()
{
    if (active.load()) applyQueuedHostParams(); // no host value is lost with the last block
    active.store(false);
}

void RovovClapPlugin::reset()
{
    applyQueuedHostParams(); // values, unlike notes, outlive a reset
    if (audioContext) audioContext->clear();
    if (synth) synth->reset();
}

const void* RovovClapPlugin::getExtension(const char* id) const
{
    if (!id) return nullptr;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &kAudioPortsExtension;
    if (std::strcmp(id, CLAP_EXT_NOTE_PORTS) == 0) return &kNotePortsExtension;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParamsExtension;
    if (std::strcmp(id, CLAP_EXT_AUV2_PARAM_ORDERING) == 0) return &kAuv2ParamOrderingExtension;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kStateExtension;
    if (std::strcmp(id, CLAP_EXT_VOICE_INFO) == 0) return &kVoiceInfoExtension;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &kGuiExtension;
    // Offered only when the host has timers, since the plug-in's on_timer is reached only through
    // host timers.
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0 && hostOffersTimers.load())
        return &kTimerSupportExtension;
    return nullptr;
}

void RovovClapPlugin::onMainThread()
{
    // exchange clears the flag, so several requests made before this call give one rescan. Pending
    // host changes are synced first, so the rescan reads current values.
    if (rescanRequested.exchange(false) && host && hostParamsExt && hostParamsExt->rescan)
    {
        takeHostParamChanges();
        hostParamsExt->rescan(host, CLAP_PARAM_RESCAN_VALUES);
    }
    if (resizeRequested.exchange(false))
        requestHostGuiResize(requestedWidth.exchange(0), requestedHeight.exchange(0));
    drainMainThreadCalls();
    // Each ticker checks its own source, so only the one whose callback thread asked produces a
    // tick.
    ticker.onMainThread();
    frameTicker.onMainThread();
}

void RovovClapPlugin::tellHostOfStateChanges()
{
    // Only once the engine has applied every editor message: the last value of
    // a gesture that has ended may still be waiting in its ring.
    if (!synth || !hostState || !synth->getMessageQueue().empty()) return;
    // mark_dirty is called only when look reports a change.
    if (stateWatch.look(synth->params)) hostState->mark_dirty(host);
}

void RovovClapPlugin::onTimer(clap_id timerId)
{
    ticker.onTimer(timerId);
    frameTicker.onTimer(timerId);
}

void RovovClapPlugin::runOnMainThread(std::function<kq::Message()> job)
{
    if (!job) return;
    // On the main thread the job runs at once. Elsewhere it is queued and the host is asked for an
    // on_main_thread call, where drainMainThreadCalls runs it.
    if (isMainThread())
    {
        deliverToView(job());
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mainThreadCallsMutex);
        mainThreadCalls.push_back(std::move(job));
    }
    if (host && host->request_callback) host->request_callback(host);
}

void RovovClapPlugin::drainMainThreadCalls()
{
    // A job that leads back here finds the flag set and returns, so jobs never run nested; the
    // outer loop picks up anything they queued.
    if (drainingMainThreadCalls) return;
    drainingMainThreadCalls = true;
    for (;;)
    {
        std::function<kq::Message()> job;
        {
            std::lock_guard<std::mutex> lock(mainThreadCallsMutex);
            // The lock is held only while taking one job, so jobs that are running can queue more.
            if (mainThreadCalls.empty()) break;
            job = std::move(mainThreadCalls.front());
            mainThreadCalls.pop_front();
        }
        if (job) deliverToView(job());
    }
    drainingMainThreadCalls = false;
}

void RovovClapPlugin::deliverToView(const kq::Message& m)
{
    if (view) view->enqueueJobResult(m); // without an editor the result is dropped
}

void RovovClapPlugin::logToHost(int severity, const char* text) const
{
    if (hostLog && hostLog->log && text) hostLog->log(host, severity, text);
}

// ---- host parameters ----

void RovovClapPlugin::setupHostParams()
{
    if (!synth) return;
    hostParams.build(
        synth->params, [this](const kq::Path& path) { return synth->paramIndex(path); },
        [this](int severity, const std::string& text) { logToHost(severity, text.c_str()); });
}

double RovovClapPlugin::hostValueToReal(const HostParam& p, double hostValue) const
{
    return synth ? ::hostValueToReal(p, synth->params, hostValue) : hostValue;
}

double RovovClapPlugin::realToHostValue(const HostParam& p, double real) const
{
    return synth ? ::realToHostValue(p, synth->params, real) : real;
}

void RovovClapPlugin::setParamFromHost(const HostParam& p, double hostValue)
{
    if (!synth) return;
    // While active, values go through the engine's audio path; otherwise they are written straight
    // into the main-thread tree.
    if (active.load(std::memory_order_relaxed))
    {
        if (p.hostNormalized)
        {
            float x = static_cast<float>(hostValue);
            // !(x > 0) also catches NaN, which becomes 0.
            if (!(x > 0.f)) x = 0.f;
            if (x > 1.f) x = 1.f;
            synth->setParamFromHost(p.paramIndex, x);
        }
        else
        {
            // kept inside the parameter's range; allocates nothing for these kinds
            synth->paramSync.setRealFromAudio(p.paramIndex,
                                              static_cast<float>(hostValueToReal(p, hostValue)));
        }
    }
    else
    {
        synth->params.setFromRealValue(
            p.path, kq::Value(static_cast<float>(hostValueToReal(p, hostValue))));
    }
}

void RovovClapPlugin::publishHostParamChanges()
{
    // Writes made while inactive went straight into the tree, so there is nothing to publish.
    if (!synth || !active.load(std::memory_order_relaxed)) return;
    synth->publishParamChanges();
    // This release store pairs with the acquire in takeHostParamChanges, so the main thread sees
    // what publishParamChanges wrote.
    hostParamChangesPending.store(true, std::memory_order_release);
}

void RovovClapPlugin::takeHostParamChanges()
{
    // The exchange means each publish leads to at most one sync.
    if (synth && hostParamChangesPending.exchange(false, std::memory_order_acq_rel))
        synth->syncParams();
}

// ---- links ----

void RovovClapPlugin::handleViewMessage(const kq::Message& m)
{
    if (!synth) return;
    static constexpr kq::Symbol kSetParam = kq::Symbol::hashOnly("set_param");
    if (isUpdateHostParams(m.address))
    {
        // The rescan is deferred to onMainThread, and the message is not passed to the engine.
        rescanRequested.exchange(true);
        if (host && host->request_callback) host->request_callback(host);
        return;
    }
    synth->enqueueMessage(m);
    // Processor updates go only to the engine; they neither change the gesture state nor reach the
    // host.
    if (m.isProcessorUpdate()) return;
    // One editor gesture is one change of the saved state, however many values it sends.
    if (m.endsGesture())
        stateWatch.setGestureOpen(false);
    else if (m.beginsGesture())
        stateWatch.setGestureOpen(true);
    if (m.address.first() != kSetParam) return;
    const kq::Path path = m.address.tail();
    const kq::ParameterDescription* description = synth->params.findDescription(path);
    // Only set_param messages for parameters in the automatable group are queued for the host,
    // which collects them at its next flush.
    if (!description || !kq::paramIsInGroup(*description, kq::kAutomatableGroup)) return;
    toHostQueue.push(m);
    if (host && hostParamsExt && hostParamsExt->request_flush) hostParamsExt->request_flush(host);
}

void RovovClapPlugin::onSynthMessage(const kq::Message& m)
{
    if (isUpdateHostParams(m.address))
    {
        rescanRequested.exchange(true);
        if (host && host->request_callback) host->request_callback(host);
        return;
    }
    // Every other engine message goes to the editor's mailbox.
    editorMailbox.push(m);
}
