// "clap.state" as a host uses it: save, load into another instance, refused
// states, and loads at the moments real hosts choose.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/plugin/PluginTestSupport.h"

namespace
{

using plugintest::builtModule;
using testhost::InputEvents;
using testhost::PluginInstance;

// One parameter, by name, and the value host automation gives it; the round-trip tests look each
// name up again in a fresh instance and expect this value back.
struct Changed
{
    const char* name;
    double value;
};
const Changed kChanges[] = {
    {"osc/index", 6.5}, {"input/voices", 2.}, {"lfo/freq", 0.25}, {"out/gain", -12.}};

class StateFixture : public ::testing::Test
{
protected:
    // Every test here drives the built binary, so a failed load stops the test in SetUp before any
    // body dereferences a null module.
    void SetUp() override { ASSERT_NE(builtModule(), nullptr); }

    // An instance whose parameters were changed by host automation.
    std::unique_ptr<PluginInstance> changedInstance()
    {
        auto p = std::make_unique<PluginInstance>(*builtModule());
        EXPECT_TRUE(p->start(48000., 256));
        InputEvents in;
        for (const Changed& c : kChanges)
            in.paramValue(0, p->paramId(c.name), c.value);
        // Processing one 128-frame block delivers the queued parameter events at sample 0, so the
        // values are changed before any test saves the state.
        p->process(128, &in);
        return p;
    }
};

TEST_F(StateFixture, SavedStateRestoresEveryValueAndSavesToTheSameBytes)
{
    auto source = changedInstance();
    const std::vector<uint8_t> saved = source->saveState();
    // A state is a 4-byte length followed by the data, and four changed parameters must make it
    // well over 40 bytes.
    ASSERT_GT(saved.size(), 40u);
    uint32_t length;
    // The first four bytes, read in the host's byte order, must count exactly the bytes after
    // them.
    std::memcpy(&length, saved.data(), 4);
    EXPECT_EQ(length, saved.size() - 4);

    // Each chunk setting gets a fresh instance that was only initialised, never started, so the
    // load alone must bring back every value.
    for (size_t chunk : {size_t(0), size_t(1), size_t(7)})
    {
        PluginInstance copy(*builtModule());
        ASSERT_TRUE(copy.init());
        ASSERT_TRUE(copy.loadState(saved, chunk)) << chunk;
        for (const Changed& c : kChanges)
            EXPECT_NEAR(copy.paramValue(copy.paramId(c.name)), c.value, 1e-6) << c.name;
        // Saving the copy again must give the very same bytes, which shows that nothing else in
        // the state drifted during the load.
        EXPECT_EQ(copy.saveState(chunk), saved)
            << chunk; // a stream taking a few bytes per call too
        // A successful load asks the host for exactly one rescan, with the values flag set, so the
        // host rereads what was restored.
        EXPECT_EQ(copy.host().rescans.load(), 1);
        EXPECT_TRUE(copy.host().rescanFlags.load() & CLAP_PARAM_RESCAN_VALUES);
        // The logged count is the length from the header, not the size of the whole buffer.
        EXPECT_TRUE(
            copy.host().logged(0, "stateLoad: restored " + std::to_string(length) + " bytes"));
    }
}

// The state is loaded after activate but before processing starts, and the restored value must
// already be in force in the first processed block.
TEST_F(StateFixture, LoadAfterActivateBeforeProcessingIsHeard)
{
    auto source = changedInstance();
    const std::vector<uint8_t> saved = source->saveState();
    PluginInstance p(*builtModule());
    ASSERT_TRUE(p.init());
    ASSERT_TRUE(p.activate(48000., 1, 256));
    ASSERT_TRUE(p.loadState(saved));
    ASSERT_TRUE(p.startProcessing());
    p.process(128);
    EXPECT_EQ(p.paramValue(p.paramId("osc/index")), 6.5);
    EXPECT_EQ(p.saveState(), saved);
}

TEST_F(StateFixture, DamagedStatesAreRefusedAndChangeNothing)
{
    auto p = changedInstance();
    const std::vector<uint8_t> before = p->saveState();

    // A fixed seed gives the same noise, and so the same outcome, on every run.
    std::mt19937 random(12345);
    std::vector<uint8_t> noise(300);
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>(random());
    std::vector<uint8_t> noiseWithLength = noise;
    // The length is 296, exactly the bytes after the header (300 - 4), so the size check passes
    // and the noisy body itself must be rejected.
    const uint32_t n = static_cast<uint32_t>(noise.size() - 4);
    std::memcpy(noiseWithLength.data(), &n, 4);
    std::vector<uint8_t> truncated = before;
    truncated.resize(before.size() - 10);
    // The header claims 100 bytes but only 99 follow.
    const std::vector<uint8_t> hundredThen99 = []
    {
        std::vector<uint8_t> v(4 + 99, 1);
        const uint32_t length = 100;
        std::memcpy(v.data(), &length, 4);
        return v;
    }();
    const std::vector<uint8_t> tooLong = {0x01, 0x00, 0x00, 0x01}; // 0x1000001 bytes

    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // The log severity expected; -1 skips the log check for the two random cases, whose
        // message is not fixed here.
        int severity;
        std::string message;
    } cases[] = {
        {"empty", {}, 0, "stateLoad: no data size to read"},
        {"two bytes", {1, 2}, 0, "stateLoad: no data size to read"},
        {"too long", tooLong, 2, "stateLoad: implausible data size 16777217, ignoring this state"},
        {"short", hundredThen99, 2, "stateLoad: state ended early, ignoring it"},
        {"truncated", truncated, 2, "stateLoad: state ended early, ignoring it"},
        {"random", noise, -1, ""},
        {"random with a fitting length", noiseWithLength, -1, ""},
    };
    for (const auto& c : cases)
    {
        // Clearing the log for each case keeps a message from an earlier case from satisfying this
        // one.
        p->host().clearLog();
        EXPECT_FALSE(p->loadState(c.bytes)) << c.what;
        if (c.severity >= 0)
        {
            EXPECT_TRUE(p->host().logged(c.severity, c.message)) << c.what;
        }
        // A refused state must leave every value as it was, shown by the saved bytes matching
        // those from before.
        EXPECT_EQ(p->saveState(), before) << c.what;
    }
    // No refused load may ask the host to rescan.
    EXPECT_EQ(p->host().rescans.load(), 0);
}

TEST_F(StateFixture, AnEmptyStateRestoresNothingButSucceeds)
{
    auto p = changedInstance();
    const std::vector<uint8_t> before = p->saveState();
    // A zero length with no data is accepted: it is logged as 0 bytes restored and still triggers
    // one rescan, though no value changes.
    EXPECT_TRUE(p->loadState({0, 0, 0, 0}));
    EXPECT_TRUE(p->host().logged(0, "stateLoad: restored 0 bytes"));
    EXPECT_EQ(p->saveState(), before);
    EXPECT_EQ(p->host().rescans.load(), 1);
}

TEST_F(StateFixture, WriteFailuresAreReported)
{
    PluginInstance p(*builtModule());
    ASSERT_TRUE(p.init());
    // This stream fails the first write, the length header, so the save stops there and logs at
    // severity 3.
    testhost::MemoryOStream none(0, 0);
    EXPECT_FALSE(p.state()->save(p.plugin(), none.stream()));
    EXPECT_TRUE(p.host().logged(3, "stateSave: Failed to write data size"));
    // This stream lets the header through, so the failure moves on to the parameter data, as the
    // log message shows.
    testhost::MemoryOStream shortOne(0, 10);
    EXPECT_FALSE(p.state()->save(p.plugin(), shortOne.stream()));
    EXPECT_TRUE(p.host().logged(3, "stateSave: Failed to write parameter data"));
    // Null streams are refused for both save and load; only the load's message is checked.
    EXPECT_FALSE(p.state()->save(p.plugin(), nullptr));
    EXPECT_FALSE(p.state()->load(p.plugin(), nullptr));
    EXPECT_TRUE(p.host().logged(3, "stateLoad: Missing required components"));
}

} // namespace
