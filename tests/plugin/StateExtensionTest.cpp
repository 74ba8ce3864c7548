/*
 * Tests saving and loading the engine's state through CLAP streams. VectorOutStream and
 * VectorInStream play the host's streams, with a cap on bytes per call and a point where writes
 * fail, so chunked and failing transfers can be driven. The fixture's load clears the log and the
 * restore counter, then calls loadEngineState with a logger recording each severity and text and a
 * callback counting restores. A saved state is a 4-byte length followed by that many bytes of
 * binary value tree. The tests cover round trips into a new instance, refused and truncated
 * streams, the size cap, failed writes, and that a failed load changes no persistent value.
 */
#include "plugin/StateExtension.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/params/ParameterGroups.h"
#include "core/params/StoredValueChecks.h"
#include "core/text/SymbolRegistry.h"
#include "core/values/ValueTreeBinary.h"
#include "synth/engine/RodezEruvi.h"
#include "synth/engine/UndoHistory.h"
#include "tests/support/EngineStateFixture.h"

namespace
{

using kq::Message;
using kq::Path;
using kq::Value;

// An output stream into a vector; each write takes at most maxPerCall bytes,
// and writes fail once failAfter bytes were taken.
struct VectorOutStream
{
    // ctx points back at this object so the static write can find it; a copy keeps the original's
    // ctx, so each stream is used where it was made.
    clap_ostream stream{this, &VectorOutStream::write};
    std::vector<uint8_t> bytes;
    size_t maxPerCall = SIZE_MAX;
    size_t failAfter = SIZE_MAX;
    int calls = 0;

    static int64_t write(const clap_ostream* s, const void* buffer, uint64_t size)
    {
        auto* self = static_cast<VectorOutStream*>(s->ctx);
        ++self->calls;
        // Once failAfter bytes are held, every call returns -1; before that a write is cut to fit.
        // With failAfter 2, a 4-byte write takes 2 bytes and the next call fails.
        if (self->bytes.size() >= self->failAfter) return -1;
        // n is the smallest of the request, the per-call cap and the room left before failAfter;
        // with maxPerCall 3 a 1000-byte request takes 3.
        const size_t n = std::min<size_t>(
            {static_cast<size_t>(size), self->maxPerCall, self->failAfter - self->bytes.size()});
        const auto* p = static_cast<const uint8_t*>(buffer);
        self->bytes.insert(self->bytes.end(), p, p + n);
        return static_cast<int64_t>(n);
    }
};

// An input stream over given bytes; each read gives at most maxPerCall bytes.
struct VectorInStream
{
    clap_istream stream{this, &VectorInStream::read};
    std::vector<uint8_t> bytes;
    size_t position = 0;
    size_t maxPerCall = SIZE_MAX;

    explicit VectorInStream(std::vector<uint8_t> b) : bytes(std::move(b)) {}

    static int64_t read(const clap_istream* s, void* buffer, uint64_t size)
    {
        auto* self = static_cast<VectorInStream*>(s->ctx);
        // At the end n is 0 and the read returns 0 rather than an error, so a short stream shows
        // up as reads that stop giving bytes.
        const size_t n = std::min<size_t>(
            {static_cast<size_t>(size), self->maxPerCall, self->bytes.size() - self->position});
        if (n > 0) std::memcpy(buffer, self->bytes.data() + self->position, n);
        self->position += n;
        return static_cast<int64_t>(n);
    }
};

// A stream that says it holds `length` bytes of state but gives only `available`.
std::vector<uint8_t> withLength(uint32_t length, std::vector<uint8_t> body)
{
    std::vector<uint8_t> out(4 + body.size());
    // The length goes in host byte order and need not match the body, which is how short and
    // oversized states are built.
    std::memcpy(out.data(), &length, 4);
    std::copy(body.begin(), body.end(), out.begin() + 4);
    return out;
}

class StateExtensionTest : public kq::test::EngineStateFixture
{
protected:
    StateLogFunction logger()
    {
        // Each entry copies the text into a std::string, so the pointer the code under test passes
        // need not outlive the call.
        return [this](int severity, const char* text) { log.emplace_back(severity, text); };
    }
    // Log and counter are reset first, so the assertions after a load see only that load.
    bool load(RodezEruvi* engine, VectorInStream& in)
    {
        log.clear();
        restores = 0;
        return loadEngineState(engine, &in.stream, logger(), [this] { ++restores; });
    }
    std::vector<uint8_t> save(RodezEruvi& engine)
    {
        VectorOutStream out;
        EXPECT_TRUE(saveEngineState(&engine, &out.stream, logger()));
        return out.bytes;
    }
    // Only persistent values are compared, so values that are not saved may differ between
    // instances.
    static kq::PropertyTree persistentValues(const RodezEruvi& engine)
    {
        return kq::filterPersistentValues(engine.params, engine.params.realValues());
    }
    static void expectSameTrees(const kq::PropertyTree& a, const kq::PropertyTree& b)
    {
        // Two trees count as the same only if they encode to identical bytes.
        EXPECT_EQ(kq::valueTreeToBinary(a), kq::valueTreeToBinary(b));
    }

    std::vector<std::pair<int, std::string>> log;
    int restores = 0;
};

TEST_F(StateExtensionTest, SavedStateRestoresEveryPersistentValueInANewInstance)
{
    auto first = makeEngine();
    int i = 0;
    for (const Path& p : kq::paramsInGroup(first->params, kq::kProcessorStateGroup))
    {
        const Value v = first->params.getRealValue(p);
        // i only advances for floats, because || stops at the failed type test, so every second
        // float value is moved.
        if (v.getType() != Value::kFloat || (i++ % 2) != 0) continue;
        // moved by a half, staying inside the parameter's range
        for (float d : {0.5f, -0.5f})
        {
            const Value moved(v.getFloatValue() + d);
            // checkedStoredValue gives back something other than moved when the step leaves the
            // range; the other direction is then tried, and a value that fits neither stays as it
            // was.
            if (kq::checkedStoredValue(first->params, p, moved) != moved) continue;
            first->params.setFromRealValue(p, moved);
            break;
        }
    }
    first->params.setFromRealValue(Path("gui/theme"), Value(1.f)); // persistent view setting
    first->params.setFromRealValue(Path("osc/index/learn/input"), Value(0.9f)); // not persistent

    VectorOutStream out;
    // One byte per call forces the save to loop; more than 100 calls shows it did.
    out.maxPerCall = 1; // a host that takes one byte per call
    ASSERT_TRUE(saveEngineState(first.get(), &out.stream, logger()));
    EXPECT_GT(out.calls, 100);
    const std::vector<uint8_t> bytes = out.bytes;
    uint32_t length = 0;
    std::memcpy(&length, bytes.data(), 4);
    // The first 4 bytes hold the length of everything after them.
    EXPECT_EQ(length + 4u, bytes.size());
    EXPECT_EQ(log.back(),
              std::make_pair(0, "stateSave: wrote " + std::to_string(length) + " bytes"));

    auto second = makeEngine();
    const Value learnInput = second->params.getRealValue(Path("osc/index/learn/input"));
    VectorInStream in(bytes);
    // 7-byte reads make the loader gather the length and the body over many calls.
    in.maxPerCall = 7;
    ASSERT_TRUE(load(second.get(), in));
    expectSameTrees(persistentValues(*first), persistentValues(*second));
    EXPECT_EQ(second->params.getRealValue(Path("gui/theme")), Value(1.f));
    // The learn input is not persistent, so the new instance keeps its own value.
    EXPECT_EQ(second->params.getRealValue(Path("osc/index/learn/input")), learnInput);
    EXPECT_EQ(restores, 1);
    // A successful load asks for the voices to be reset.
    EXPECT_TRUE(second->voiceResetRequested.load());
    EXPECT_EQ(log.back(),
              std::make_pair(0, "stateLoad: restored " + std::to_string(length) + " bytes"));
    // The restore restarted the undo history and told the editor it is empty.
    EXPECT_EQ(second->undoHistory->size(), 0u);
    EXPECT_FALSE(sentTo("do/history_state").empty());
}

TEST_F(StateExtensionTest, StreamCasesGiveTheirResultsAndLogTexts)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool result;
        int severity;
        std::string text;
    };
    // 99 bytes of body, one short of the 100 the short case claims.
    std::vector<uint8_t> body99(99, 0);
    // 0x1000000 is exactly 16 MiB and passes the size test, then fails for having no body;
    // 0x1000001 is one byte over and is refused before any body is read. Two bytes cannot make the
    // 4-byte length. Length 0 loads and restores nothing.
    const Case cases[] = {
        {"empty stream", {}, false, 0, "stateLoad: no data size to read"},
        {"two bytes", {1, 0}, false, 0, "stateLoad: no data size to read"},
        {"above 16 MiB", withLength(0x1000001, {}), false, 2,
         "stateLoad: implausible data size 16777217, ignoring this state"},
        {"exactly 16 MiB but short", withLength(0x1000000, {}), false, 2,
         "stateLoad: state ended early, ignoring it"},
        {"short", withLength(100, body99), false, 2, "stateLoad: state ended early, ignoring it"},
        {"unreadable tree", withLength(100, std::vector<uint8_t>(100, 0xab)), false, 2,
         "stateLoad: state data could not be read, ignoring it"},
        {"length 0", withLength(0, {}), true, 0, "stateLoad: restored 0 bytes"},
    };
    for (const Case& c : cases)
    {
        auto engine = makeEngine();
        // One gesture leaves one undo entry; a failed load must keep it, a successful one clears
        // the history to 0.
        setParam(*engine, "osc/timbre", Value(0.5f), Message::kGestureSingle);
        // Cleared so only this load can set it.
        engine->voiceResetRequested.store(false);
        const kq::PropertyTree before = persistentValues(*engine);
        VectorInStream in(c.bytes);
        EXPECT_EQ(load(engine.get(), in), c.result) << c.name;
        ASSERT_FALSE(log.empty()) << c.name;
        EXPECT_EQ(log.back(), std::make_pair(c.severity, c.text)) << c.name;
        // Even the length-0 success must leave every persistent value as it was.
        expectSameTrees(before, persistentValues(*engine));
        // A failed load leaves the voices and the history alone; an empty state still restores.
        EXPECT_EQ(engine->voiceResetRequested.load(), c.result) << c.name;
        EXPECT_EQ(engine->undoHistory->size(), c.result ? 0u : 1u) << c.name;
        EXPECT_EQ(restores, c.result ? 1 : 0) << c.name;
    }
}

// The binary form (its header and float entries) of a state as large as a load accepts, made
// without registering a name: the sound's values first, then made-up names "made/up/<i>".
std::vector<uint8_t> stateOfMadeUpNames(const std::vector<std::pair<std::string, float>>& known)
{
    // A zeroed body of the largest accepted size, with its first 32 bytes kept for four 64-bit
    // header fields.
    std::vector<uint8_t> body(kMaxStateBytes, 0);
    size_t at = 32;
    uint64_t entries = 0;
    const auto put = [&body, &at](const void* p, size_t n)
    {
        std::memcpy(body.data() + at, p, n);
        at += n;
    };
    const auto entry = [&](const std::string& path, float value)
    {
        // An entry writes 12 bytes plus the path; the check refuses one unless 16 more bytes would
        // still fit after it.
        if (at + 8 + path.size() + 4 + 16 > body.size()) return false;
        // The path length sits above the low byte, which holds 'P'; "osc/index" gives 9 << 8 |
        // 'P'.
        const uint32_t pathHeader = static_cast<uint32_t>(path.size() << 8) | 'P';
        const uint32_t valueHeader = (4u << 4) | 1u; // a float of 4 bytes
        put(&pathHeader, 4);
        put(path.data(), path.size());
        put(&valueHeader, 4);
        put(&value, 4);
        ++entries;
        return true;
    };
    for (const auto& [path, value] : known)
        entry(path, value);
    // The loop body is empty; names are added until entry refuses, filling the body up to the cap.
    for (size_t i = 0; entry("made/up/" + std::to_string(i), 1.f); ++i)
    {
    }
    // The entry count and the total size fill the header's last two fields.
    const uint64_t header[4] = {0, 1, entries, body.size()};
    std::memcpy(body.data(), header, sizeof header); // little-endian hosts only
    // The length field then equals the body size, exactly kMaxStateBytes.
    return withLength(static_cast<uint32_t>(body.size()), body);
}

// A state at the size cap full of made-up names loads as often as asked: the sound's value is
// taken, the rest is left out with one warning line, and the symbol registry stays the size it
// was. A state of nothing but made-up names still loads (it changes nothing).
TEST_F(StateExtensionTest, StatesOfMadeUpNamesLeaveTheRegistryAsItWas)
{
    const std::vector<uint8_t> withSound = stateOfMadeUpNames({{"osc/index", 3.5f}});
    const std::vector<uint8_t> without = stateOfMadeUpNames({});
    auto engine = makeEngine();
    VectorInStream first(withSound);
    // The registry size is taken after this load, so only names added by later loads would change
    // it.
    ASSERT_TRUE(load(engine.get(), first)); // first use registers names of the code's own
    const size_t registered = kq::SymbolRegistry::instance().size();
    {
        // osc/index is zeroed so the next load visibly sets it.
        engine->params.setFromRealValue(Path("osc/index"), Value(0.f));
        VectorInStream in(withSound);
        ASSERT_TRUE(load(engine.get(), in));
        EXPECT_EQ(engine->params.getRealValue(Path("osc/index")), Value(3.5f));
        EXPECT_EQ(kq::SymbolRegistry::instance().size(), registered);
        // rfind with position 0 matches only at the start, so this finds the first line with that
        // prefix.
        const auto line = std::find_if(log.begin(), log.end(), [](const auto& l)
                                       { return l.second.rfind("stateLoad: left out ", 0) == 0; });
        ASSERT_NE(line, log.end());
        EXPECT_EQ(line->first, kStateLogWarning);
        EXPECT_NE(line->second.find(" no parameter describes, the first made/up/0"),
                  std::string::npos)
            << line->second;

        // A state with only made-up names still loads and leaves osc/index at 3.5.
        VectorInStream bare(without);
        EXPECT_TRUE(load(engine.get(), bare));
        EXPECT_EQ(engine->params.getRealValue(Path("osc/index")), Value(3.5f));
        EXPECT_EQ(kq::SymbolRegistry::instance().size(), registered);
    }
}

TEST_F(StateExtensionTest, ASaveNeverWritesWhatALoadRefuses)
{
    // A value that reached the tree by a way that does not check sizes.
    auto engine = makeEngine();
    // This text alone is as long as the largest state a load accepts, so the save must refuse
    // before writing a byte.
    engine->params.setFromRealValue(Path("scale_file"),
                                    Value(std::string(kMaxStateBytes, 's').c_str()));
    VectorOutStream out;
    EXPECT_FALSE(saveEngineState(engine.get(), &out.stream, logger()));
    EXPECT_TRUE(out.bytes.empty());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().first, kStateLogError);
}

TEST_F(StateExtensionTest, MissingPartsAndFailedWritesAreErrors)
{
    auto engine = makeEngine();
    VectorOutStream out;
    EXPECT_FALSE(saveEngineState(nullptr, &out.stream, logger()));
    // Missing engine or stream is logged at severity 3.
    EXPECT_EQ(log.back(), std::make_pair(3, std::string("stateSave: Missing required components")));
    EXPECT_FALSE(saveEngineState(engine.get(), nullptr, logger()));
    VectorInStream in({});
    EXPECT_FALSE(loadEngineState(nullptr, &in.stream, logger(), nullptr));
    EXPECT_EQ(log.back(), std::make_pair(3, std::string("stateLoad: Missing required components")));
    EXPECT_FALSE(loadEngineState(engine.get(), nullptr, logger(), nullptr));

    // The 4-byte length write gets 2 bytes in and then fails.
    out.failAfter = 2;
    EXPECT_FALSE(saveEngineState(engine.get(), &out.stream, logger()));
    EXPECT_EQ(log.back(), std::make_pair(3, std::string("stateSave: Failed to write data size")));
    VectorOutStream late;
    // 40 bytes let the length through, so the failure falls inside the tree data.
    late.failAfter = 40;
    EXPECT_FALSE(saveEngineState(engine.get(), &late.stream, logger()));
    EXPECT_EQ(log.back(),
              std::make_pair(3, std::string("stateSave: Failed to write parameter data")));
    // Without a log function nothing is reported and nothing breaks.
    EXPECT_FALSE(saveEngineState(engine.get(), &late.stream, nullptr));
}

TEST_F(StateExtensionTest, ChunkedReadAndWriteHelpers)
{
    // i * 7 cut to a byte repeats every 256 bytes, so a chunk placed at the wrong offset shows up.
    std::vector<uint8_t> data(200000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    VectorInStream in(data);
    in.maxPerCall = 1000;
    // got starts non-empty, so equality shows its contents are replaced, not appended to.
    std::vector<uint8_t> got{1, 2, 3};
    ASSERT_TRUE(stateReadChunked(&in.stream, got, data.size()));
    EXPECT_EQ(got, data);
    VectorInStream empty({});
    // A read of 0 bytes succeeds and leaves the vector empty.
    EXPECT_TRUE(stateReadChunked(&empty.stream, got, 0));
    EXPECT_TRUE(got.empty());
    VectorInStream shortStream(std::vector<uint8_t>(10));
    // 11 bytes asked of a 10-byte stream fail.
    EXPECT_FALSE(stateReadChunked(&shortStream.stream, got, 11));

    VectorOutStream out;
    out.maxPerCall = 3;
    // 1000 bytes in writes of at most 3 take 334 calls.
    EXPECT_TRUE(stateWriteAll(&out.stream, data.data(), 1000));
    EXPECT_EQ(out.bytes, std::vector<uint8_t>(data.begin(), data.begin() + 1000));
    // A null buffer with size 0 is accepted.
    EXPECT_TRUE(stateWriteAll(&out.stream, nullptr, 0));
}

TEST_F(StateExtensionTest, RandomAndTruncatedStatesChangeNothingOrApplyWhole)
{
    auto source = makeEngine();
    source->params.setFromRealValue(Path("osc/index"), Value(3.f));
    const std::vector<uint8_t> good = save(*source);
    auto engine = makeEngine();
    const kq::PropertyTree before = persistentValues(*engine);
    std::mt19937 rng(5);

    // Every truncation of a good state is a failed load that changes nothing.
    for (size_t cut = 0; cut < good.size(); cut += 1 + good.size() / 40)
    {
        // Cuts advance by 1 + size / 40, so about 40 prefixes are tried, starting with the empty
        // one.
        VectorInStream in(
            std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)));
        EXPECT_FALSE(load(engine.get(), in)) << cut;
    }
    expectSameTrees(before, persistentValues(*engine));

    // Mutated and random states: any result, but a failure changes nothing.
    for (int round = 0; round < 100; ++round)
    {
        std::vector<uint8_t> bytes;
        if (round % 2 == 0)
        {
            bytes = good;
            // One to six flips land past the length field, and each XORs with 1 to 255, so a
            // flipped byte always changes unless it is hit twice.
            const int flips = 1 + static_cast<int>(rng() % 6);
            for (int f = 0; f < flips; ++f)
                bytes[4 + rng() % (bytes.size() - 4)] ^= static_cast<uint8_t>(1 + rng() % 255);
        }
        else
        {
            const size_t n = rng() % 300;
            // Random bodies up to 299 bytes with a length that matches them, so they pass the size
            // tests and reach the tree reader.
            bytes = withLength(static_cast<uint32_t>(n), {});
            for (size_t k = 0; k < n; ++k)
                bytes.push_back(static_cast<uint8_t>(rng()));
        }
        const kq::PropertyTree engineBefore = persistentValues(*engine);
        VectorInStream in(bytes);
        // A success may change values, so only failures are checked, against values taken just
        // before this round.
        if (!load(engine.get(), in)) expectSameTrees(engineBefore, persistentValues(*engine));
    }
}

} // namespace
