/*
 * Hosts one CLAP plug-in for tests. ClapModule opens a plug-in binary with dlopen, or wraps an
 * entry record linked into this process; it runs the entry's init, later its deinit, and hands out
 * the plug-in factory. TestHost fills a clap_host_t whose host_data points back to itself, so the
 * static callbacks given to the plug-in find the object through self. Those callbacks record
 * requests in atomic counters, or in the log and the timer map under mMutex. PluginInstance owns a
 * TestHost, creates the plug-in through the module's factory and follows the CLAP call order:
 * init, activate, start processing, process blocks, and the reverse in its destructor.
 */
#include "tools/TestHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clap/ext/thread-check.h"
#include "clap/ext/timer-support.h"

#ifndef ROVOV_BUILD_DIR
// Used when the build does not define the folder; an empty ROVOV_BINARY_DIR is also ignored in
// favour of it.
#define ROVOV_BUILD_DIR "."
#endif

namespace testhost
{

namespace
{

int64_t nowMs()
{
    using namespace std::chrono;
    // Steady-clock milliseconds, so timer due times are not moved by changes to the wall clock.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Host-side tables of the extensions this host offers.
struct HostLog
{
    // Laid out like the CLAP host log table: a single function taking the host, a severity and a
    // message.
    void (*log)(const clap_host_t*, int32_t, const char*);
};

} // namespace

// ---- ClapModule ----

std::unique_ptr<ClapModule> ClapModule::load(const std::string& path, std::string* error)
{
    // Kept mapped after dlclose, as most hosts keep plug-in binaries: objects the
    // binary made for the whole process stay reachable for leak checkers.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle)
    {
        // dlerror gives the loader's own reason.
        if (error) *error = dlerror();
        return nullptr;
    }
    const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
    // The entry's init receives the path; when init refuses, the handle is closed again before
    // null is returned.
    if (!entry || !entry->init || !entry->init(path.c_str()))
    {
        if (error) *error = entry ? "clap_entry init failed" : "no clap_entry";
        dlclose(handle);
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it and new is used here
    // instead.
    std::unique_ptr<ClapModule> module(new ClapModule());
    module->mHandle = handle;
    module->mEntry = entry;
    module->mPath = path;
    return module;
}

std::unique_ptr<ClapModule> ClapModule::fromEntry(const clap_plugin_entry_t* entry,
                                                  const std::string& path)
{
    // No handle is kept, so the destructor only calls deinit for a module made this way.
    if (!entry || !entry->init || !entry->init(path.c_str())) return nullptr;
    std::unique_ptr<ClapModule> module(new ClapModule());
    module->mEntry = entry;
    module->mPath = path;
    return module;
}

ClapModule::~ClapModule()
{
    // deinit runs before dlclose because the entry's code lives in the loaded binary.
    if (mEntry && mEntry->deinit) mEntry->deinit();
    if (mHandle) dlclose(mHandle);
}

const clap_plugin_factory_t* ClapModule::factory() const
{
    if (!mEntry || !mEntry->get_factory) return nullptr;
    return static_cast<const clap_plugin_factory_t*>(mEntry->get_factory(CLAP_PLUGIN_FACTORY_ID));
}

std::string builtPluginPath()
{
    const char* dir = std::getenv("ROVOV_BINARY_DIR");
    return std::string(dir && *dir ? dir : ROVOV_BUILD_DIR) + "/Rovov 2.clap";
}

// ---- TestHost ----

TestHost::TestHost(HostOptions options)
    : mOptions(std::move(options)), mMainThread(std::this_thread::get_id())
{
    // host_data = this is how every static callback finds its TestHost, which is why the class
    // cannot be copied; name points into mOptions.name, which must outlive the host record.
    mHost.clap_version = mOptions.version;
    mHost.host_data = this;
    mHost.name = mOptions.name.c_str();
    mHost.vendor = "Revozur Labs";
    mHost.url = "";
    mHost.version = "1";
    mHost.get_extension = getExtension;
    mHost.request_restart = requestRestart;
    mHost.request_process = requestProcess;
    mHost.request_callback = requestCallback;
}

const void* TestHost::getExtension(const clap_host_t* host, const char* id)
{
    // The tables are static and shared by every TestHost; their functions recover the right
    // instance from the host argument. Each table is offered only while its option is on.
    static const HostLog kLog{log};
    static const clap_host_params_t kParams{paramsRescan, paramsClear, paramsRequestFlush};
    static const clap_host_state_t kState{stateMarkDirty};
    static const clap_host_timer_support_t kTimers{registerTimer, unregisterTimer};
    static const clap_host_thread_check_t kThreadCheck{isMainThread, isAudioThread};
    if (!host || !id) return nullptr;
    const HostOptions& o = self(host)->mOptions;
    if (o.log && std::strcmp(id, "clap.log") == 0) return &kLog;
    if (o.params && std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParams;
    if (o.state && std::strcmp(id, CLAP_EXT_STATE) == 0) return &kState;
    if (o.timerSupport && std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kTimers;
    if (o.threadCheck && std::strcmp(id, CLAP_EXT_THREAD_CHECK) == 0) return &kThreadCheck;
    // Only request_resize is provided; the other entries of the gui table stay null.
    static const clap_host_gui_t kGui{nullptr, guiRequestResize, nullptr, nullptr, nullptr};
    if (o.gui && std::strcmp(id, CLAP_EXT_GUI) == 0) return &kGui;
    return nullptr;
}

bool TestHost::guiRequestResize(const clap_host_t* host, uint32_t width, uint32_t height)
{
    TestHost* h = self(host);
    h->guiRequestedWidth.store(width);
    h->guiRequestedHeight.store(height);
    // Both the size and the request count are recorded; the host never resizes anything.
    ++h->guiResizeRequests;
    return true;
}

void TestHost::requestRestart(const clap_host_t* host)
{
    ++self(host)->restartRequests;
}
void TestHost::requestProcess(const clap_host_t* host)
{
    ++self(host)->processRequests;
}

void TestHost::requestCallback(const clap_host_t* host)
{
    ++self(host)->callbackRequests;
    // The counter counts every request, but the flag only records that one is pending, so several
    // requests before the next idle lead to a single on_main_thread.
    self(host)->mCallbackPending.store(true);
}

void TestHost::log(const clap_host_t* host, int32_t severity, const char* msg)
{
    TestHost* h = self(host);
    // Printing happens before the lock; a null message is printed as "(null)" and stored as an
    // empty string.
    if (h->mOptions.echoLog)
        std::fprintf(stderr, "[plug-in log %d] %s\n", severity, msg ? msg : "(null)");
    std::lock_guard<std::mutex> lock(h->mMutex);
    h->mLog.push_back({severity, msg ? msg : ""});
}

void TestHost::paramsRescan(const clap_host_t* host, clap_param_rescan_flags flags)
{
    ++self(host)->rescans;
    // Flags accumulate by OR across calls, so a test sees every flag asked for since the host was
    // made.
    self(host)->rescanFlags.fetch_or(flags);
}

void TestHost::paramsClear(const clap_host_t*, clap_id, clap_param_clear_flags) {}
void TestHost::paramsRequestFlush(const clap_host_t* host)
{
    ++self(host)->flushRequests;
}
void TestHost::stateMarkDirty(const clap_host_t* host)
{
    ++self(host)->dirtyMarks;
}

bool TestHost::registerTimer(const clap_host_t* host, uint32_t periodMs, clap_id* id)
{
    // A null id pointer is refused; ids start at 1 and only grow, so an id is never handed out
    // twice.
    if (!id) return false;
    TestHost* h = self(host);
    std::lock_guard<std::mutex> lock(h->mMutex);
    *id = h->mNextTimerId++;
    // The last fire is set to now, so the first on_timer comes one period after registration.
    h->mTimers[*id] = {periodMs, nowMs()};
    return true;
}

bool TestHost::unregisterTimer(const clap_host_t* host, clap_id id)
{
    TestHost* h = self(host);
    std::lock_guard<std::mutex> lock(h->mMutex);
    // An unknown or already removed id gives false.
    return h->mTimers.erase(id) > 0;
}

bool TestHost::isMainThread(const clap_host_t* host)
{
    return std::this_thread::get_id() == self(host)->mMainThread;
}

bool TestHost::isAudioThread(const clap_host_t* host)
{
    const TestHost* h = self(host);
    // While no audio thread is set, the main thread counts as the audio thread, which lets tests
    // process on the main thread.
    return h->mAudioThread == std::thread::id() ? std::this_thread::get_id() == h->mMainThread
                                                : std::this_thread::get_id() == h->mAudioThread;
}

std::vector<LogEntry> TestHost::logEntries() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // A copy taken under the lock, so the caller can read it while the plug-in keeps logging.
    return mLog;
}

bool TestHost::logged(int severity, const std::string& text) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const LogEntry& e : mLog)
        if (e.severity == severity && e.text == text) return true;
    return false;
}

void TestHost::clearLog()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mLog.clear();
}

size_t TestHost::registeredTimers() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTimers.size();
}

int64_t TestHost::nextWorkMs() const
{
    // 0 is long past on the steady clock, so a pending callback means work is due now.
    if (mCallbackPending.load()) return 0;
    std::lock_guard<std::mutex> lock(mMutex);
    int64_t next = INT64_MAX;
    for (const auto& [id, timer] : mTimers)
        next = std::min(next, timer.lastFireMs + static_cast<int64_t>(timer.periodMs));
    return next;
}

void TestHost::idle(const clap_plugin_t* plugin, bool force)
{
    if (!plugin) return;
    // exchange clears the flag before calling, so a callback requested during on_main_thread is
    // kept for the next round.
    if (mCallbackPending.exchange(false) && plugin->on_main_thread) plugin->on_main_thread(plugin);

    std::vector<clap_id> due;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const int64_t now = nowMs();
        for (auto& [id, timer] : mTimers)
            if (force || now - timer.lastFireMs >= static_cast<int64_t>(timer.periodMs))
            {
                // Set to now rather than last + period, so a late round delays every later fire of
                // that timer.
                timer.lastFireMs = now;
                due.push_back(id);
            }
    }
    // Due timers are collected under the lock but fired after it is released, so on_timer can
    // register or unregister timers without blocking on the same mutex.
    if (due.empty()) return;
    const auto* timers = static_cast<const clap_plugin_timer_support_t*>(
        plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
    if (!timers || !timers->on_timer) return;
    for (clap_id id : due)
        timers->on_timer(plugin, id);
}

// ---- PluginInstance ----

PluginInstance::PluginInstance(const ClapModule& module, HostOptions options, const char* pluginId)
    : outputs(4), mHost(std::make_unique<TestHost>(std::move(options)))
{
    const clap_plugin_factory_t* factory = module.factory();
    // When the factory is missing or refuses the id, mPlugin stays null and every call below does
    // nothing or fails.
    if (factory && factory->create_plugin)
        mPlugin = factory->create_plugin(factory, mHost->clapHost(), pluginId);
}

PluginInstance::~PluginInstance()
{
    if (!mPlugin) return;
    // Tears down in the reverse order of start: stop processing, deactivate, then destroy.
    if (mProcessing) stopProcessing();
    if (mActive) deactivate();
    mPlugin->destroy(mPlugin);
}

bool PluginInstance::init()
{
    mInitialised = mPlugin && mPlugin->init(mPlugin);
    return mInitialised;
}

bool PluginInstance::activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
    if (!mPlugin) return false;
    mActive = mPlugin->activate(mPlugin, sampleRate, minFrames, maxFrames);
    // The sample rate and block limit are kept only when activation succeeds.
    if (mActive)
    {
        mSampleRate = sampleRate;
        mMaxFrames = maxFrames;
    }
    return mActive;
}

void PluginInstance::deactivate()
{
    if (mPlugin) mPlugin->deactivate(mPlugin);
    mActive = false;
}

bool PluginInstance::startProcessing()
{
    mProcessing = mPlugin && mPlugin->start_processing(mPlugin);
    return mProcessing;
}

void PluginInstance::stopProcessing()
{
    if (mPlugin) mPlugin->stop_processing(mPlugin);
    mProcessing = false;
}

void PluginInstance::reset()
{
    if (mPlugin) mPlugin->reset(mPlugin);
}

bool PluginInstance::start(double sampleRate, uint32_t maxFrames)
{
    // Stops at the first failing step; the minimum block size passed is 1 frame.
    return init() && activate(sampleRate, 1, maxFrames) && startProcessing();
}

clap_id PluginInstance::paramId(const std::string& name) const
{
    const clap_plugin_params_t* p = params();
    if (!p) return CLAP_INVALID_ID;
    const uint32_t n = p->count(mPlugin);
    for (uint32_t i = 0; i < n; ++i)
    {
        clap_param_info_t info{};
        // A linear scan over every parameter; the first whose info name equals the text wins.
        if (p->get_info(mPlugin, i, &info) && name == info.name) return info.id;
    }
    return CLAP_INVALID_ID;
}

double PluginInstance::paramValue(clap_id id) const
{
    const clap_plugin_params_t* p = params();
    double v = 0.;
    // NaN also when the plug-in has no params extension.
    return p && p->get_value(mPlugin, id, &v) ? v : std::nan("");
}

clap_process_status PluginInstance::process(uint32_t frames, const InputEvents* in,
                                            OutputEvents* out,
                                            const clap_event_transport_t* transport)
{
    for (auto& channel : outputs)
        channel.assign(frames, 0.f);
    if (!mPlugin) return CLAP_PROCESS_ERROR;
    float* front[2] = {outputs[0].data(), outputs[1].data()};
    float* rear[2] = {outputs[2].data(), outputs[3].data()};
    clap_audio_buffer_t buffers[2]{};
    buffers[0].data32 = front;
    buffers[0].channel_count = 2;
    buffers[1].data32 = rear;
    buffers[1].channel_count = 2;

    InputEvents none;
    OutputEvents sink;
    clap_process_t p{};
    // -1 tells the plug-in that no steady sample time is given; no audio inputs are passed.
    p.steady_time = -1;
    p.frames_count = frames;
    p.transport = transport;
    p.audio_outputs = buffers;
    p.audio_outputs_count = 2;
    // Empty lists stand in for missing ones, so the plug-in always receives valid event lists.
    p.in_events = (in ? in : &none)->list();
    p.out_events = (out ? out : &sink)->list();
    return mPlugin->process(mPlugin, &p);
}

std::vector<uint8_t> PluginInstance::saveState(size_t chunk)
{
    const clap_plugin_state_t* s = state();
    MemoryOStream out(chunk);
    // A failed save returns an empty vector, even when some bytes were written.
    if (!s || !s->save(mPlugin, out.stream())) return {};
    return out.bytes;
}

bool PluginInstance::loadState(const std::vector<uint8_t>& bytes, size_t chunk)
{
    const clap_plugin_state_t* s = state();
    MemoryIStream in(bytes, chunk);
    return s && s->load(mPlugin, in.stream());
}

void PluginInstance::pumpMainThread(int ms)
{
    const int64_t end = nowMs() + ms;
    // A do-while loop, so the host idles at least once even when ms is 0 or negative, and once
    // more after the time is up.
    do
    {
        mHost->idle(mPlugin);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (nowMs() < end);
    mHost->idle(mPlugin);
}

} // namespace testhost
