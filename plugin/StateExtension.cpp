#include "plugin/StateExtension.h"

#include <cstring>
#include <new>
#include <string>

#include "core/params/ParameterGroups.h"
#include "core/params/StoredValueChecks.h"
#include "core/values/KeyFilter.h"
#include "core/values/ValueTreeBinary.h"
#include "synth/engine/RodezEruvi.h"

namespace
{
void logText(const StateLogFunction& log, int severity, const std::string& text)
{
    if (log) log(severity, text.c_str());
}

// Reads exactly count bytes into out with repeated read calls.
bool readExactly(const clap_istream* stream, uint8_t* out, size_t count)
{
    size_t done = 0;
    while (done < count)
    {
        const int64_t got = stream->read(stream, out + done, count - done);
        if (got <= 0) return false;
        // A stream that claims more than it was asked for is taken at its word
        // only up to the request.
        done += static_cast<size_t>(got) < count - done ? static_cast<size_t>(got) : count - done;
    }
    return true;
}
} // namespace

bool stateWriteAll(const clap_ostream* stream, const uint8_t* bytes, size_t count)
{
    size_t done = 0;
    while (done < count)
    {
        const int64_t wrote = stream->write(stream, bytes + done, count - done);
        if (wrote <= 0) return false;
        done +=
            static_cast<size_t>(wrote) < count - done ? static_cast<size_t>(wrote) : count - done;
    }
    return true;
}

bool stateReadChunked(const clap_istream* stream, std::vector<uint8_t>& bytes, size_t count)
{
    bytes.clear();
    while (bytes.size() < count)
    {
        const size_t start = bytes.size();
        const size_t chunk = count - start < kStateReadChunk ? count - start : kStateReadChunk;
        bytes.resize(start + chunk);
        if (!readExactly(stream, bytes.data() + start, chunk)) return false;
    }
    return true;
}

bool saveEngineState(RodezEruvi* engine, const clap_ostream* stream, const StateLogFunction& log)
{
    if (!engine || !stream || !stream->write)
    {
        logText(log, kStateLogError, "stateSave: Missing required components");
        return false;
    }
    engine->syncParams(); // host automation reaches the main tree first
    // Described persistent parameters only: what a load takes, nothing else.
    const kq::PropertyTree values = kq::collectPersistentValues(engine->params);
    const std::vector<uint8_t> bytes = kq::valueTreeToBinary(values);
    if (bytes.size() > kMaxStateBytes)
    {
        // never write a state that a load would refuse
        logText(log, kStateLogError,
                "stateSave: state of " + std::to_string(bytes.size()) + " bytes is too large");
        return false;
    }
    const uint32_t length = static_cast<uint32_t>(bytes.size());

    uint8_t lengthBytes[4];
    std::memcpy(lengthBytes, &length, sizeof lengthBytes); // host byte order
    if (!stateWriteAll(stream, lengthBytes, sizeof lengthBytes))
    {
        logText(log, kStateLogError, "stateSave: Failed to write data size");
        return false;
    }
    if (!stateWriteAll(stream, bytes.data(), length))
    {
        logText(log, kStateLogError, "stateSave: Failed to write parameter data");
        return false;
    }
    logText(log, kStateLogDebug, "stateSave: wrote " + std::to_string(length) + " bytes");
    return true;
}

bool loadEngineState(RodezEruvi* engine, const clap_istream* stream, const StateLogFunction& log,
                     const std::function<void()>& afterRestore)
{
    if (!engine || !stream || !stream->read)
    {
        logText(log, kStateLogError, "stateLoad: Missing required components");
        return false;
    }
    uint8_t lengthBytes[4];
    if (!readExactly(stream, lengthBytes, sizeof lengthBytes))
    {
        logText(log, kStateLogDebug, "stateLoad: no data size to read");
        return false;
    }
    uint32_t length = 0;
    std::memcpy(&length, lengthBytes, sizeof length);
    if (length > kMaxStateBytes)
    {
        logText(log, kStateLogWarning,
                "stateLoad: implausible data size " + std::to_string(length) +
                    ", ignoring this state");
        return false;
    }

    std::vector<uint8_t> bytes;
    try
    {
        if (!stateReadChunked(stream, bytes, length))
        {
            logText(log, kStateLogWarning, "stateLoad: state ended early, ignoring it");
            return false;
        }
    }
    catch (const std::bad_alloc&)
    {
        logText(log, kStateLogError, "stateLoad: Out of memory reading parameter data");
        return false;
    }

    // Only the engine's parameters are read: a name no parameter has is left out unread and
    // never reaches the symbol registry.
    kq::KeyFilter filter([engine](const kq::Path& path, std::string_view)
                         { return engine->params.findDescription(path) != nullptr; });
    const kq::PropertyTree tree = kq::binaryToValueTree(bytes, &filter);
    // Data that is there but does not read as a tree is damage, not an empty state.
    if (length > 0 && tree.begin() == tree.end() && filter.leftOut() == 0)
    {
        logText(log, kStateLogWarning, "stateLoad: state data could not be read, ignoring it");
        return false;
    }
    engine->syncParams(); // take in host automation before the state replaces it
    engine->params.setFromValueTree(kq::checkedStoredValues(
        engine->params, tree, "stateLoad",
        [&log](const std::string& text) { logText(log, kStateLogWarning, text); }));
    if (filter.leftOut() > 0)
        logText(log, kStateLogWarning,
                "stateLoad: left out " + std::to_string(filter.leftOut()) +
                    " value(s) no parameter describes, the first " + filter.firstLeftOut());
    engine->onStateRestored();
    if (afterRestore) afterRestore();
    logText(log, kStateLogDebug, "stateLoad: restored " + std::to_string(length) + " bytes");
    return true;
}
