/*
 * Builds and restores the processor-state blob. The processor-state parameter paths pick real
 * values out of the main tree, and those values are serialized to the binary value-tree form and
 * deflated with zlib. Restoring inflates the blob into a buffer that grows between attempts, then
 * reads the binary tree back. The clipboard copy wraps the same blob in base64, and the reset
 * walks the same path list back to defaults.
 */
#include "synth/engine/ProcessorStateBlob.h"

#include <zlib.h>

#include <string>
#include <utility>

#include "core/files/Clipboard.h"
#include "core/params/ParameterGroups.h"
#include "core/params/ParameterTree.h"
#include "core/text/TextUtils.h"
#include "core/values/ValueTreeBinary.h"
#include "synth/engine/Presets.h"
#include "synth/processor/SignalProcessor.h"

std::vector<kq::Path> processorStatePaths(const kq::ParameterTree& tree)
{
    return kq::paramsInGroup(tree, kq::kProcessorStateGroup);
}

kq::PropertyTree collectParamValues(const kq::PropertyTree& values, std::vector<kq::Path> paths)
{
    kq::PropertyTree result;
    for (const kq::Path& path : paths)
    {
        // An empty path would address the root, not a parameter, so it is passed over.
        if (path.empty()) continue;
        const kq::Value& v = values.valueAt(path);
        // Only defined values are copied, so a path with no value is left out of the result
        // instead of being stored as empty.
        if (v) result.add(path, v);
    }
    return result;
}

kq::PropertyTree processorStateValues(const kq::SignalProcessor& processor)
{
    return collectParamValues(processor.params.realValues(), processorStatePaths(processor.params));
}

std::vector<uint8_t> makeProcessorStateBlob(const kq::SignalProcessor& processor)
{
    const std::vector<uint8_t> binary = kq::valueTreeToBinary(processorStateValues(processor));
    const uint32_t n = static_cast<uint32_t>(binary.size());
    // zlib's compressBound, in 32-bit arithmetic: room for incompressible data.
    const uint32_t boundA = 128u + n * 110u / 100u;
    // The larger of the two bounds sizes the buffer. For n = 100000: boundA = 128 + 110000 =
    // 110128 and boundB = 128 + 100000 + 5·4 = 100148, so 110128 bytes are offered.
    const uint32_t boundB = 128u + n + 5u * (n / 31744u + 1u);
    std::vector<uint8_t> blob(boundA > boundB ? boundA : boundB, 0);
    uLongf length = static_cast<uLongf>(blob.size());
    // compress2 overwrites length with the compressed size, which the resize below keeps; on any
    // zlib failure the caller gets an empty vector.
    if (compress2(blob.data(), &length, binary.data(), static_cast<uLong>(n), 6) != Z_OK) return {};
    blob.resize(length);
    return blob;
}

bool restoreProcessorStateBlob(const std::vector<uint8_t>& blob, kq::PropertyTree& target,
                               kq::KeyFilter* filter)
{
    return restoreProcessorStateBlob(blob.data(), blob.size(), target, filter);
}

bool restoreProcessorStateBlob(const uint8_t* bytes, size_t count, kq::PropertyTree& target,
                               kq::KeyFilter* filter)
{
    if (!bytes || count == 0 || count >= kBlobCapacityLimit / 2) return false;
    // The doubling at the top of the loop runs before the first attempt, so a 1000-byte blob is
    // offered 4000 bytes first, then 8000, and so on.
    uint32_t capacity = 2u * static_cast<uint32_t>(count);
    std::vector<uint8_t> out;
    for (;;)
    {
        if (capacity >= kBlobCapacityLimit) return false;
        capacity *= 2u;
        out.assign(capacity, 0);

        // Each attempt starts a fresh stream over the whole input, since a stream that ran out of
        // output room is ended below.
        z_stream zs{};
        if (inflateInit(&zs) != Z_OK) return false;
        zs.next_in = const_cast<Bytef*>(bytes);
        zs.avail_in = static_cast<uInt>(count);
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(capacity);
        const int result = inflate(&zs, Z_FINISH);
        const bool outputFull = zs.avail_out == 0;
        // Read before inflateEnd, while the stream fields still describe this attempt.
        const size_t produced = capacity - zs.avail_out;
        inflateEnd(&zs);

        if (result == Z_STREAM_END)
        {
            out.resize(produced);
            break;
        }
        // Retry with more room only when the output ran out; anything else is a
        // damaged or truncated stream.
        if ((result == Z_BUF_ERROR || result == Z_OK) && outputFull) continue;
        return false;
    }
    // Reached only after Z_STREAM_END, so target is replaced even when the tree read is empty, and
    // the return value reports that case.
    target = kq::binaryToValueTree(out, filter);
    return target.begin() != target.end();
}

bool copyProcessorStateToClipboard(const kq::SignalProcessor& processor)
{
    const std::vector<uint8_t> blob = makeProcessorStateBlob(processor);
    if (blob.empty()) return false;
    const kq::Text text = kq::base64Encode(blob);
    // A zero result from setClipboardText counts as failure.
    return kq::setClipboardText(text.toString()) != 0;
}

void resetProcessorStateParams(kq::SignalProcessor& processor, std::function<bool(kq::Path)> filter)
{
    for (const kq::Path& path : processorStatePaths(processor.params))
    {
        // An empty std::function accepts every path.
        if (filter && !filter(path)) continue;
        kq::resetToDefault(processor.params, path);
    }
}
