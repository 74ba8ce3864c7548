#pragma once

// A small CLAP host for tests, benchmarks and the demo: loads any .clap
// through dlopen and clap_entry (or takes an entry record directly), offers
// the host extensions log, params, state, timer-support and thread-check (each
// can be left out), and drives one plug-in instance: lifecycle, blocks of
// audio with input and output event lists, state streams, main-thread idling.
// Records what the plug-in asks of the host. Single instance per TestHost.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clap/entry.h"
#include "clap/events.h"
#include "clap/ext/gui.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/plugin-factory.h"
#include "clap/plugin.h"
#include "clap/stream.h"
#include "tools/MidiFile.h"
#include "tools/WavWriter.h"

namespace testhost
{

// ---- the plug-in binary ----

class ClapModule
{
public:
    // dlopen, clap_entry, entry init with the path. Null (and the reason in
    // error) when any step fails.
    static std::unique_ptr<ClapModule> load(const std::string& path, std::string* error = nullptr);
    // An entry record of this process (the plug-in layer linked in); init with path.
    static std::unique_ptr<ClapModule> fromEntry(const clap_plugin_entry_t* entry,
                                                 const std::string& path = "");
    ~ClapModule(); // entry deinit, then dlclose

    const clap_plugin_entry_t* entry() const { return mEntry; }
    // "clap.plugin-factory", null when the entry has none.
    const clap_plugin_factory_t* factory() const;
    const std::string& path() const { return mPath; }

private:
    ClapModule() = default;
    void* mHandle{nullptr};
    const clap_plugin_entry_t* mEntry{nullptr};
    std::string mPath;
};

// "$ROVOV_BINARY_DIR/Rovov 2.clap", or the build folder this host was built in.
std::string builtPluginPath();

// ---- the host ----

struct HostOptions
{
    std::string name{"rovov-testhost"};
    clap_version_t version{1, 2, 10};
    bool log{true};
    bool params{true};
    bool state{true};
    bool timerSupport{true};
    bool threadCheck{true};
    bool gui{true};      // "clap.gui": records request_resize
    bool echoLog{false}; // also print log messages to stderr
};

struct LogEntry
{
    int severity;
    std::string text;
};

class TestHost
{
public:
    explicit TestHost(HostOptions options = {});
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    const clap_host_t* clapHost() const { return &mHost; }
    const HostOptions& options() const { return mOptions; }

    // What the plug-in asked for (thread-safe counters and a locked log).
    std::vector<LogEntry> logEntries() const;
    bool logged(int severity, const std::string& text) const;
    void clearLog();
    std::atomic<int> rescans{0};
    std::atomic<uint32_t> rescanFlags{0}; // or-ed
    std::atomic<int> flushRequests{0};
    std::atomic<int> callbackRequests{0};
    std::atomic<int> restartRequests{0};
    std::atomic<int> processRequests{0};
    std::atomic<int> dirtyMarks{0};
    // The editor's last request_resize (pixels) and how many came.
    std::atomic<int> guiResizeRequests{0};
    std::atomic<uint32_t> guiRequestedWidth{0};
    std::atomic<uint32_t> guiRequestedHeight{0};
    size_t registeredTimers() const;

    // The main thread (the thread that made the host) may be changed for tests.
    void setMainThread(std::thread::id id) { mMainThread = id; }
    void setAudioThread(std::thread::id id) { mAudioThread = id; }

    // One round of main-thread work for the plug-in: on_main_thread when a
    // callback was asked for, then every registered timer whose period has
    // passed (or every timer when force).
    void idle(const clap_plugin_t* plugin, bool force = false);
    // When idle next has work: the steady-clock millisecond at which the
    // earliest registered timer falls due (a past one when a callback was
    // asked for), or INT64_MAX when nothing is registered or asked.
    int64_t nextWorkMs() const;

private:
    struct HostTimer
    {
        uint32_t periodMs;
        int64_t lastFireMs;
    };

    static TestHost* self(const clap_host_t* host)
    {
        return static_cast<TestHost*>(host->host_data);
    }
    static const void* getExtension(const clap_host_t* host, const char* id);
    static void requestRestart(const clap_host_t* host);
    static void requestProcess(const clap_host_t* host);
    static void requestCallback(const clap_host_t* host);
    static void log(const clap_host_t* host, int32_t severity, const char* msg);
    static void paramsRescan(const clap_host_t* host, clap_param_rescan_flags flags);
    static void paramsClear(const clap_host_t* host, clap_id id, clap_param_clear_flags flags);
    static void paramsRequestFlush(const clap_host_t* host);
    static void stateMarkDirty(const clap_host_t* host);
    static bool registerTimer(const clap_host_t* host, uint32_t periodMs, clap_id* id);
    static bool unregisterTimer(const clap_host_t* host, clap_id id);
    static bool isMainThread(const clap_host_t* host);
    static bool guiRequestResize(const clap_host_t* host, uint32_t width, uint32_t height);
    static bool isAudioThread(const clap_host_t* host);

    HostOptions mOptions;
    clap_host_t mHost{};
    std::atomic<bool> mCallbackPending{false};
    mutable std::mutex mMutex; // guards the log and the timers
    std::vector<LogEntry> mLog;
    std::map<clap_id, HostTimer> mTimers;
    clap_id mNextTimerId{1};
    std::thread::id mMainThread;
    std::thread::id mAudioThread;
};

// ---- events ----

// An input event list that owns copies of its events, in the order added
// (sorting is the caller's choice). Entries may be null or malformed on purpose.
class InputEvents
{
public:
    InputEvents();
    const clap_input_events_t* list() const { return &mList; }
    size_t size() const { return mEvents.size(); }
    void clear() { mEvents.clear(); }

    void noteOn(uint32_t time, int16_t key, double velocity, int16_t channel = 0,
                int32_t noteId = -1);
    void noteOff(uint32_t time, int16_t key, double velocity = 0., int16_t channel = 0,
                 int32_t noteId = -1);
    void noteExpression(uint32_t time, int32_t expression, int16_t key, int16_t channel,
                        double value);
    void midi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2);
    void paramValue(uint32_t time, clap_id id, double value, void* cookie = nullptr,
                    uint16_t spaceId = 0);
    // Any event record, copied byte for byte (its header's size bytes).
    void raw(const clap_event_header_t* header);
    // A null entry: get returns null at this index.
    void nullEntry();
    // Stable sort by time (hosts send events in time order).
    void sortByTime();

private:
    static uint32_t sizeOf(const clap_input_events_t* list);
    static const clap_event_header_t* get(const clap_input_events_t* list, uint32_t index);

    clap_input_events_t mList{};
    std::vector<std::vector<uint64_t>> mEvents; // 8-byte aligned copies; empty for a null entry
};

// An output event list that keeps every pushed event.
class OutputEvents
{
public:
    explicit OutputEvents(bool accept = true);
    const clap_output_events_t* list() const { return &mList; }
    size_t size() const { return mEvents.size(); }
    const clap_event_header_t* at(size_t i) const;
    void clear() { mEvents.clear(); }

private:
    static bool tryPush(const clap_output_events_t* list, const clap_event_header_t* event);
    clap_output_events_t mList{};
    std::vector<std::vector<uint64_t>> mEvents;
    bool mAccept;
};

// ---- streams ----

// Collects written bytes; accepts at most chunk bytes per call (0: any), and
// fails every call after failAfter bytes when that is set.
class MemoryOStream
{
public:
    explicit MemoryOStream(size_t chunk = 0, size_t failAfter = SIZE_MAX);
    const clap_ostream_t* stream() const { return &mStream; }
    std::vector<uint8_t> bytes;

private:
    static int64_t write(const clap_ostream_t* stream, const void* buffer, uint64_t size);
    clap_ostream_t mStream{};
    size_t mChunk;
    size_t mFailAfter;
};

// Reads from a byte vector, at most chunk bytes per call (0: any).
class MemoryIStream
{
public:
    explicit MemoryIStream(std::vector<uint8_t> data, size_t chunk = 0);
    const clap_istream_t* stream() const { return &mStream; }
    size_t position() const { return mPosition; }

private:
    static int64_t read(const clap_istream_t* stream, void* buffer, uint64_t size);
    clap_istream_t mStream{};
    std::vector<uint8_t> mData;
    size_t mPosition{0};
    size_t mChunk;
};

// ---- one plug-in instance ----

class PluginInstance
{
public:
    // Creates the plug-in with the id through the module's factory (null
    // plugin() when refused); its host is made from the options.
    PluginInstance(const ClapModule& module, HostOptions options = {},
                   const char* pluginId = "Rovov 2-id");
    ~PluginInstance(); // stops, deactivates and destroys what is still live
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    const clap_plugin_t* plugin() const { return mPlugin; }
    TestHost& host() { return *mHost; }
    bool valid() const { return mPlugin != nullptr; }

    bool init();
    bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    bool isActive() const { return mActive; }
    double sampleRate() const { return mSampleRate; }
    // init, activate and start processing.
    bool start(double sampleRate = 48000., uint32_t maxFrames = 512);

    template <class T> const T* extension(const char* id) const
    {
        return mPlugin ? static_cast<const T*>(mPlugin->get_extension(mPlugin, id)) : nullptr;
    }
    const clap_plugin_params_t* params() const
    {
        return extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    }
    const clap_plugin_state_t* state() const
    {
        return extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    }

    // The host id of the parameter whose info name is the text; CLAP_INVALID_ID when none.
    clap_id paramId(const std::string& name) const;
    double paramValue(clap_id id) const; // NaN when get_value fails

    // One block of frames into outputs (4 channels: two stereo ports, zeros
    // first). Output channel c is outputs[c].
    clap_process_status process(uint32_t frames, const InputEvents* in = nullptr,
                                OutputEvents* out = nullptr,
                                const clap_event_transport_t* transport = nullptr);
    std::vector<std::vector<float>> outputs;

    // Saves the state; empty when save fails.
    std::vector<uint8_t> saveState(size_t chunk = 0);
    bool loadState(const std::vector<uint8_t>& bytes, size_t chunk = 0);

    // Idles the host for about ms milliseconds (timers and callbacks).
    void pumpMainThread(int ms);

private:
    std::unique_ptr<TestHost> mHost;
    const clap_plugin_t* mPlugin{nullptr};
    bool mInitialised{false};
    bool mActive{false};
    bool mProcessing{false};
    double mSampleRate{0.};
    uint32_t mMaxFrames{0};
};

// ---- phrases ----

// Events at absolute sample times, rendered by splitting them into host blocks.
struct TimedEvent
{
    uint64_t time;
    std::vector<uint64_t> record; // the event, its header time rewritten per block
};

class Phrase
{
public:
    void note(uint64_t start, uint64_t length, int16_t key, double velocity, int16_t channel = 0);
    void midi(uint64_t time, uint8_t status, uint8_t data1, uint8_t data2);
    void param(uint64_t time, clap_id id, double value);
    // Merges another phrase's events in; at equal times this phrase's come first.
    void append(const Phrase& other);
    uint64_t length() const; // time of the last event
    const std::vector<TimedEvent>& events() const { return mEvents; }

private:
    void add(uint64_t time, const clap_event_header_t* header);
    std::vector<TimedEvent> mEvents;
};

// Renders a phrase one host block at a time: each call processes the next
// block (the phrase's events that fall into it, at their offsets) and leaves
// its 4 output channels in the instance's outputs.
class PhraseRenderer
{
public:
    PhraseRenderer(PluginInstance& instance, const Phrase& phrase, uint32_t blockSize,
                   const clap_event_transport_t* transport = nullptr);
    // Processes min(blockSize, frames) frames; returns the plug-in's status.
    clap_process_status renderBlock(uint32_t frames);
    uint64_t position() const { return mPosition; } // frames rendered so far
    uint32_t blockSize() const { return mBlockSize; }

private:
    PluginInstance& mInstance;
    const Phrase& mPhrase;
    const clap_event_transport_t* mTransport;
    uint32_t mBlockSize;
    uint64_t mPosition{0};
    size_t mNext{0};
    InputEvents mIn;
};

// The 4 output channels of frames samples, rendered in blocks of blockSize
// (the last block shorter). The transport, when given, is passed with every
// block unchanged.
std::vector<std::vector<float>> renderPhrase(PluginInstance& instance, const Phrase& phrase,
                                             uint32_t blockSize, uint64_t frames,
                                             const clap_event_transport_t* transport = nullptr);

// The demo phrase at the rate: a few chords and a melody of CLAP notes, MIDI
// notes, a mod-wheel sweep by MIDI controller and, when automation, a sweep of
// one parameter (automationId; CLAP_INVALID_ID for none). About 6 seconds.
// With gainId (the output gain in dB), the gain is set to kDemoGainDb at the
// start, so that the phrase keeps headroom; CLAP_INVALID_ID leaves the patch's.
Phrase makeDemoPhrase(double sampleRate, clap_id automationId, clap_id gainId = CLAP_INVALID_ID);

// The demo's output gain. The default patch's -6 dB lets the phrase's loudest
// moment (the third chord under the melody's last note, near 3.9 s) peak at
// +0.9 dBFS; 3 dB less keeps it about 2 dB below full scale.
constexpr double kDemoGainDb = -9.;

// The channel messages of a MIDI file as MIDI events at the rate, timed by its
// tempo map. Notes still held where the file ends are released there, and so
// is a held sustain pedal, so that every note's release can die away.
Phrase makeMidiPhrase(const MidiFile& file, double sampleRate);

// Moves a parameter from min to max and back, every 2 seconds each way, in
// steps of 0.1 s from 0 up to seconds (whole values for a stepped parameter).
void addParamSweep(Phrase& phrase, clap_id id, double min, double max, bool stepped,
                   double sampleRate, double seconds);

// ---- files and levels ----

struct Levels
{
    double peak; // largest magnitude
    double rms;
};
Levels measureLevels(const std::vector<std::vector<float>>& channels);
double toDecibels(double linear);

// A WAV file through libsndfile, one channel per vector (equal lengths);
// 32-bit float samples unless told otherwise. False with the reason in error.
bool writeWavFile(const std::string& path, const std::vector<std::vector<float>>& channels,
                  uint32_t sampleRate, WavSampleFormat format = WavSampleFormat::Float32,
                  std::string* error = nullptr);

// Any sound file libsndfile reads, as float channels.
struct WavContents
{
    int channels{0};
    uint32_t sampleRate{0};
    int sndfileFormat{0}; // SF_FORMAT_* container | sample type
    std::vector<std::vector<float>> samples;
};
bool readWavFile(const std::string& path, WavContents& contents, std::string* error = nullptr);

} // namespace testhost
