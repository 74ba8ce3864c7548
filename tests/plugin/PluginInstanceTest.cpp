// The plug-in instance: extensions, lifecycle as real hosts drive it, the
// shared timer driver, main-thread work and the host adapter kind.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "clap/ext/timer-support.h"
#include "plugin/ClapExtensions.h"
#include "core/messages/Timers.h"
#include "dsp/events/AudioContext.h"
#include "plugin/HostAdapterKind.h"
#include "tests/plugin/PluginTestSupport.h"

namespace
{

using plugintest::builtModule;
using plugintest::instanceOf;
using plugintest::linkedModule;
using testhost::PluginInstance;

// Each extension id that must return a table; the loop below also requires the same pointer from
// two separate instances.
const char* const kOffered[] = {"clap.audio-ports", "clap.note-ports",
                                "clap.params",      "clap.plugin-auv2-param-ordering/0",
                                "clap.state",       "clap.voice-info",
                                "clap.gui"};

TEST(PluginInstance, OffersItsExtensionsAndRefusesOthers)
{
    ASSERT_NE(builtModule(), nullptr);
    PluginInstance a(*builtModule());
    PluginInstance b(*builtModule());
    ASSERT_TRUE(a.init() && b.init());
    // Both instances are initialised before any query, so the pointer comparison covers tables
    // fetched after init.
    for (const char* id : kOffered)
    {
        const void* table = a.extension<void>(id);
        EXPECT_NE(table, nullptr) << id;
        EXPECT_EQ(table, b.extension<void>(id)) << id; // one static table for every instance
    }
    // Near misses of offered ids (a suffix, a trailing space, upper case), ids of extensions not
    // offered, and the empty string all return null, so only exact, case-sensitive matches are
    // answered.
    for (const char* id :
         {"clap.gui.x", "clap.surround/4", "clap.surround.draft/4",
          "clap.configurable-audio-ports/1", "clap.configurable-audio-ports.draft1", "clap.params ",
          "CLAP.PARAMS", "clap.latency", "clap.tail", "clap.note-name", ""})
        EXPECT_EQ(a.extension<void>(id), nullptr) << id;
    // A null id goes straight through the raw get_extension entry rather than the extension
    // helper, and is refused too.
    EXPECT_EQ(a.plugin()->get_extension(a.plugin(), nullptr), nullptr);
}

TEST(PluginInstance, OffersTimerSupportOnlyToHostsWithTimers)
{
    ASSERT_NE(builtModule(), nullptr);
    PluginInstance withTimers(*builtModule());
    ASSERT_TRUE(withTimers.init());
    EXPECT_NE(withTimers.extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT), nullptr);
    // When the host offers timer support, init registers exactly one timer with it.
    EXPECT_EQ(withTimers.host().registeredTimers(), 1u);

    testhost::HostOptions options;
    options.timerSupport = false;
    // With the host's timer support switched off, the plug-in's own timer-support table is not
    // offered either.
    PluginInstance without(*builtModule(), options);
    ASSERT_TRUE(without.init());
    EXPECT_EQ(without.extension<void>(CLAP_EXT_TIMER_SUPPORT), nullptr);
}

TEST(PluginInstance, ExtensionsAnswerBeforeInit)
{
    ASSERT_NE(builtModule(), nullptr);
    PluginInstance p(*builtModule());
    // Checks run without init: the instance already answers params and state, with zero parameters
    // and a failing get_info for index 0.
    ASSERT_TRUE(p.valid());
    ASSERT_NE(p.params(), nullptr);
    EXPECT_EQ(p.params()->count(p.plugin()), 0u);
    clap_param_info_t info{};
    EXPECT_FALSE(p.params()->get_info(p.plugin(), 0, &info));
    testhost::MemoryOStream out;
    EXPECT_FALSE(p.state()->save(p.plugin(), out.stream()));
    // Severity 3 is CLAP_LOG_ERROR in the CLAP log levels, so a save before init fails and logs an
    // error.
    EXPECT_TRUE(p.host().logged(3, "stateSave: Missing required components"));
}

TEST(PluginInstance, ProbeInstanceOnAHostWithoutExtensions)
{
    // Some hosts create, init and destroy a probe instance with a host that
    // offers nothing and may lack request_callback.
    ASSERT_NE(builtModule(), nullptr);
    const clap_plugin_factory_t* factory = builtModule()->factory();
    // Zero-initialised, this host has every function pointer null, including get_extension and
    // request_callback.
    clap_host_t bare{};
    bare.clap_version = {1, 2, 0};
    bare.name = nullptr;
    // The raw factory is called directly here, with no test-host wrapper around the host record.
    const clap_plugin_t* p = factory->create_plugin(factory, &bare, "Rovov 2-id");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->init(p));
    // on_main_thread is called without any prior request and must return quietly with this host.
    p->on_main_thread(p);
    p->destroy(p);

    // The same probe is repeated through the test host with the options from
    // plugintest::bareHost().
    PluginInstance probe(*builtModule(), plugintest::bareHost());
    EXPECT_TRUE(probe.init());
}

TEST(PluginInstance, ActivateSizesTheContextForTheLargestBlockAndAVector)
{
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.init());
    ASSERT_TRUE(p.activate(48000., 1, 512));
    RovovClapPlugin* self = instanceOf(p);
    // The context is sized for the largest block plus one 64-frame vector: 512 + 64 = 576.
    EXPECT_EQ(self->audioContext->maxFrames(), 576);
    EXPECT_EQ(self->audioContext->sampleRate(), 48000.);
    EXPECT_EQ(self->synth->sampleRate, 48000.f);
    p.deactivate(); // without stop_processing, as some hosts do
    // Reactivating at a new rate resizes the context: 4096 + 64 = 4160 frames.
    ASSERT_TRUE(p.activate(44100., 32, 4096));
    EXPECT_EQ(self->audioContext->maxFrames(), 4160);
}

TEST(PluginInstance, ActivateRefusesUnusableRatesAndBlocks)
{
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.init());
    // Zero, negative, NaN, infinite and 1e9 Hz rates are each refused, with an otherwise valid
    // 512-frame block.
    for (double rate : {0., -48000., std::nan(""), HUGE_VAL, 1e9})
        EXPECT_FALSE(p.activate(rate, 1, 512)) << rate;
    // The largest uint32 maximum block is refused, while the one-frame maximum on the next line is
    // accepted.
    EXPECT_FALSE(p.activate(48000., 1, 0xffffffffu));
    EXPECT_TRUE(p.activate(48000., 1, 1));
}

TEST(PluginInstance, ActivateBeforeInitIsRefused)
{
    PluginInstance p(linkedModule());
    // With no init call, activation fails.
    EXPECT_FALSE(p.activate(48000., 1, 512));
}

TEST(PluginInstance, HostAdapterKindFromTheHostName)
{
    // Null, empty and unrelated names give kNone. Matching ignores case and finds the marker
    // anywhere in the name. A name holding both a vst3 and an auv2 marker gives kAuv2.
    // "clap-as-vst" without the 3 gives kNone.
    const struct
    {
        const char* name;
        HostAdapterKind kind;
    } cases[] = {{nullptr, HostAdapterKind::kNone},
                 {"", HostAdapterKind::kNone},
                 {"Some Host", HostAdapterKind::kNone},
                 {"x (CLAP-AS-VST3)", HostAdapterKind::kVst3},
                 {"clap-as-vst3 clap-as-auv2", HostAdapterKind::kAuv2},
                 {"a clap-as-auv3 b", HostAdapterKind::kAuv3},
                 {"Clap-As-Aax", HostAdapterKind::kAax},
                 {"clap-as-vst", HostAdapterKind::kNone}};
    for (const auto& c : cases)
        EXPECT_EQ(hostAdapterKindFromName(c.name), c.kind) << (c.name ? c.name : "null");

    testhost::HostOptions options;
    // The kind comes from HostOptions::name and is set at construction; no init is called before
    // the check.
    options.name = "Wrapper clap-as-VST3";
    PluginInstance p(linkedModule(), options);
    EXPECT_EQ(instanceOf(p)->hostAdapterKind, HostAdapterKind::kVst3);
}

TEST(PluginInstance, InstancesShareOneTimerDriverAndTheLastFreesIt)
{
    // The test needs no instance alive beforehand, since it relies on the driver being absent.
    ASSERT_EQ(kq::sharedTimers(), nullptr);
    // Both destruction orders are checked: the driver outlives whichever instance goes first and
    // is freed with the second.
    for (bool firstGoesFirst : {true, false})
    {
        auto a = std::make_unique<PluginInstance>(linkedModule());
        auto b = std::make_unique<PluginInstance>(linkedModule());
        ASSERT_TRUE(a->init() && b->init());
        // After init, both instances hold the pointer that kq::sharedTimers() returns, and that
        // driver is running.
        kq::Timers* shared = kq::sharedTimers();
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(instanceOf(*a)->timers, shared);
        EXPECT_EQ(instanceOf(*b)->timers, shared);
        EXPECT_TRUE(shared->isRunning());
        if (firstGoesFirst)
        {
            a.reset();
            EXPECT_EQ(kq::sharedTimers(), shared);
            b.reset();
        }
        else
        {
            b.reset();
            EXPECT_EQ(kq::sharedTimers(), shared);
            a.reset();
        }
        EXPECT_EQ(kq::sharedTimers(), nullptr);
    }
    PluginInstance third(linkedModule());
    // Once all instances are gone, a new one gets a fresh driver; construction alone, without
    // init, is enough for this.
    EXPECT_NE(kq::sharedTimers(), nullptr);
}

// An editor change reaches the engine's tree through its message queue, which
// the shared timers drain on the main thread: driven by host timers when the
// host has them, and by request_callback otherwise.
TEST(PluginInstance, TimersRunOnTheMainThreadWithAndWithoutHostTimerSupport)
{
    for (bool hostTimers : {true, false})
    {
        testhost::HostOptions options;
        options.timerSupport = hostTimers;
        PluginInstance p(linkedModule(), options);
        ASSERT_TRUE(p.init());
        RovovClapPlugin* self = instanceOf(p);
        // The ticker uses exactly one source: the host timer when offered, the callback thread
        // otherwise.
        EXPECT_EQ(self->ticker.usesHostTimer(), hostTimers);
        EXPECT_EQ(self->ticker.usesCallbackThread(), !hostTimers);
        self->handleViewMessage(kq::Message(kq::Path("set_param/osc/index"), kq::Value(4.5f)));
        // The editor change is not applied synchronously; it waits for main-thread draining.
        EXPECT_NE(self->synth->params.getRealValue(kq::Path("osc/index")).getFloatValue(), 4.5f);
        // Up to 100 pumps of pumpMainThread(10) each, stopping as soon as the value arrives.
        for (int i = 0;
             i < 100 &&
             self->synth->params.getRealValue(kq::Path("osc/index")).getFloatValue() != 4.5f;
             ++i)
            p.pumpMainThread(10);
        EXPECT_EQ(self->synth->params.getRealValue(kq::Path("osc/index")).getFloatValue(), 4.5f)
            << hostTimers;
        if (!hostTimers)
        {
            // Only the request_callback path has to ask the host for callbacks.
            EXPECT_GT(p.host().callbackRequests.load(), 0);
        }
    }
}

TEST(PluginInstance, JobsFromOtherThreadsRunAtTheNextMainThreadCallback)
{
    // The bare host has no timer support, so jobs can reach the main thread only through
    // request_callback.
    PluginInstance p(linkedModule(), plugintest::bareHost());
    ASSERT_TRUE(p.init());
    RovovClapPlugin* self = instanceOf(p);
    self->ticker.stop(); // only the job's own callback request counts here
    int runs = 0;
    std::thread::id ranOn;
    // The job is queued from another thread and does not run there: after join, runs is still 0
    // and exactly one callback was requested.
    std::thread other(
        [&]
        {
            self->runOnMainThread(
                [&]
                {
                    ++runs;
                    ranOn = std::this_thread::get_id();
                    // a job that queues another from the main thread runs it at once
                    self->runOnMainThread(
                        [&]
                        {
                            ++runs;
                            return kq::Message();
                        });
                    return kq::Message(kq::Path("for/the/view"));
                });
        });
    other.join();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(p.host().callbackRequests.load(), 1);
    // The host's idle delivers the requested on_main_thread call, which runs both jobs on this
    // thread.
    p.host().idle(p.plugin());
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // A second idle finds nothing queued, so neither job runs twice.
    p.host().idle(p.plugin());
    EXPECT_EQ(runs, 2);
}

TEST(PluginInstance, HostParameterUpdatesBecomeOneValueRescan)
{
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.init());
    RovovClapPlugin* self = instanceOf(p);
    // With the ticker stopped, only the explicit idle below drains the requests.
    self->ticker.stop();
    // from the engine (its listener is installed at init) and from the editor
    self->synth->sendUpdateHostParams();
    self->synth->sendUpdateHostParams();
    self->handleViewMessage(kq::Message(kq::Path("do/update_host_params")));
    // Nothing is rescanned synchronously; the rescan waits for the main-thread callback.
    EXPECT_EQ(p.host().rescans.load(), 0);
    p.host().idle(p.plugin());
    EXPECT_EQ(p.host().rescans.load(), 1);
    EXPECT_EQ(p.host().rescanFlags.load(), static_cast<uint32_t>(CLAP_PARAM_RESCAN_VALUES));
    // A further direct on_main_thread call brings no second rescan, so the first callback used up
    // the request.
    p.plugin()->on_main_thread(p.plugin());
    EXPECT_EQ(p.host().rescans.load(), 1);
}

// A lock is saved with the state, and the host sees no parameter for it: a
// host with "clap.state" is told once; a host without it is told nothing and
// the lock still takes.
TEST(PluginInstance, AChangedStateIsToldOnlyToAHostWithTheStateExtension)
{
    for (const bool offersState : {true, false})
    {
        SCOPED_TRACE(offersState ? "with clap.state" : "without clap.state");
        testhost::HostOptions options;
        options.state = offersState;
        PluginInstance p(linkedModule(), options);
        ASSERT_TRUE(p.init());
        // Pumping before the change shows that main-thread work alone marks nothing dirty.
        p.pumpMainThread(100);
        EXPECT_EQ(p.host().dirtyMarks.load(), 0) << "a resting instance";
        // This sets the lock of osc/offset to 1, which is read back below at the path
        // osc/offset/lock.
        instanceOf(p)->handleViewMessage(kq::Message(kq::Path("do/set_lock/osc/offset"), 1.f));
        p.pumpMainThread(100);
        const kq::Value& lock =
            instanceOf(p)->synth->params.getRealValue(kq::Path("osc/offset/lock"));
        EXPECT_EQ(lock.getFloatValue(), 1.f);
        EXPECT_EQ(p.host().dirtyMarks.load(), offersState ? 1 : 0);
        // Neither pass logs a warning or an error, not even for the host without clap.state.
        for (const testhost::LogEntry& e : p.host().logEntries())
            EXPECT_LT(e.severity, CLAP_LOG_WARNING) << e.text;
    }
}

TEST(PluginInstance, ResetAndReactivateKeepPlaying)
{
    ASSERT_NE(builtModule(), nullptr);
    PluginInstance p(*builtModule());
    ASSERT_TRUE(p.start(48000., 256));
    testhost::InputEvents notes;
    notes.noteOn(0, 60, 0.9);
    p.process(256, &notes);
    // A reset between blocks while a note is held; the next block starts from a cleared context.
    p.reset();
    p.process(256);
    EXPECT_EQ(plugintest::peakOf(p.outputs[0], 0, 64),
              0.f); // cleared context: one silent vector first
    // Deactivation followed by activation at a different rate, with the same held note then played
    // again.
    p.deactivate();
    ASSERT_TRUE(p.activate(96000., 1, 256));
    p.process(256, &notes);
    p.process(256);
    EXPECT_GT(plugintest::peakOf(p.outputs[0]), 0.f);
}

TEST(PluginInstance, PlaysForAHostOfferingNoExtensions)
{
    ASSERT_NE(builtModule(), nullptr);
    // Processing, automation, a state round trip and main-thread pumping are all checked with a
    // host offering no extensions.
    PluginInstance p(*builtModule(), plugintest::bareHost());
    ASSERT_TRUE(p.start(44100., 128));
    testhost::InputEvents in;
    in.noteOn(0, 60, 1.);
    in.paramValue(0, p.paramId("osc/index"), 3.);
    p.process(128, &in);
    p.process(128);
    EXPECT_GT(plugintest::peakOf(p.outputs[0]), 0.f);
    EXPECT_EQ(p.paramValue(p.paramId("osc/index")), 3.);
    const std::vector<uint8_t> state = p.saveState();
    EXPECT_FALSE(state.empty());
    EXPECT_TRUE(p.loadState(state));
    p.pumpMainThread(40); // request_callback driven timers
}

// Every table function with a record whose plugin_data is null, and lists and
// streams whose functions are missing: quiet refusals, no crash.
TEST(PluginInstance, NullPluginDataAndHollowHostStructuresAreRefusedQuietly)
{
    ASSERT_NE(builtModule(), nullptr);
    PluginInstance p(*builtModule());
    ASSERT_TRUE(p.start(48000., 256));
    // The copy keeps every function pointer but has no instance behind it, so each entry has to
    // notice the null plugin_data.
    clap_plugin_t hollow = *p.plugin();
    hollow.plugin_data = nullptr;
    const clap_plugin_t* h = &hollow;
    // init and activate return false, the void entries simply return, get_extension gives null,
    // and process gives CONTINUE even with a null process record.
    EXPECT_FALSE(h->init(h));
    EXPECT_FALSE(h->activate(h, 48000., 1, 256));
    h->deactivate(h);
    h->reset(h);
    h->on_main_thread(h);
    EXPECT_EQ(h->get_extension(h, "clap.params"), nullptr);
    EXPECT_EQ(h->process(h, nullptr), CLAP_PROCESS_CONTINUE);

    const clap_plugin_params_t* params = p.params();
    clap_param_info_t info{};
    double v = 0.;
    char text[16];
    // Each params entry refuses the hollow record except value_to_text, which returns true with
    // the 16-byte buffer.
    EXPECT_EQ(params->count(h), 0u);
    EXPECT_FALSE(params->get_info(h, 0, &info));
    EXPECT_FALSE(params->get_value(h, 0x1f8442bfu, &v));
    EXPECT_FALSE(params->text_to_value(h, 0x1f8442bfu, "x", &v));
    EXPECT_TRUE(params->value_to_text(h, 0x1f8442bfu, 1., text, sizeof text));
    params->flush(h, nullptr, nullptr);
    // Saving and loading with both a hollow record and a null stream fail.
    EXPECT_FALSE(p.state()->save(h, nullptr));
    EXPECT_FALSE(p.state()->load(h, nullptr));
    const auto* ordering =
        p.extension<clap_plugin_auv2_param_ordering_t>(CLAP_EXT_AUV2_PARAM_ORDERING);
    uint64_t order[1];
    // The ordering query also fails for the hollow record, with room for one id.
    EXPECT_FALSE(ordering->get_param_ordering(h, order, 1));

    // an event list without functions, an output list without try_push
    clap_input_events_t noFunctions{};
    clap_output_events_t noPush{};
    std::vector<float> l(256), r(256);
    float* channels[2] = {l.data(), r.data()};
    clap_audio_buffer_t out{};
    out.data32 = channels;
    out.channel_count = 2;
    // A 256-frame stereo block whose event lists have null functions, sent to the real instance.
    clap_process_t proc{};
    proc.frames_count = 256;
    proc.audio_outputs = &out;
    proc.audio_outputs_count = 1;
    proc.in_events = &noFunctions;
    proc.out_events = &noPush;
    EXPECT_EQ(p.plugin()->process(p.plugin(), &proc), CLAP_PROCESS_CONTINUE);
    // A flush through the same hollow lists must also return without crashing.
    params->flush(p.plugin(), &noFunctions, &noPush);
    // A zero-frame block with the same lists still returns CONTINUE.
    proc.frames_count = 0;
    EXPECT_EQ(p.plugin()->process(p.plugin(), &proc), CLAP_PROCESS_CONTINUE);

    // Streams whose read and write are null make load and save fail.
    clap_istream_t noRead{};
    clap_ostream_t noWrite{};
    EXPECT_FALSE(p.state()->load(p.plugin(), &noRead));
    EXPECT_FALSE(p.state()->save(p.plugin(), &noWrite));
}

} // namespace
