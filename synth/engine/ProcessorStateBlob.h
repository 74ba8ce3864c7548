#pragma once

// The processor-state blob: the zlib stream (deflate level 6, 32 KiB window)
// of the binary value-tree form of the real values of every "processor_state"
// parameter (persistent and not a view parameter). Presets, save-as and the
// clipboard (as base64 text) hold it; no length, magic or version precedes it.
// [main-thread] throughout: reads and writes the processor's main tree.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/text/Path.h"
#include "core/values/PropertyTree.h"

namespace kq
{
class SignalProcessor;
class ParameterTree;
class KeyFilter;
} // namespace kq

// Largest uncompressed size that restoreProcessorStateBlob tries to reach: a
// capacity of this many bytes or more is never offered.
inline constexpr uint32_t kBlobCapacityLimit = 0x100000;

// The paths of the "processor_state" parameters, in description-tree order.
std::vector<kq::Path> processorStatePaths(const kq::ParameterTree& tree);

// The values of the tree at the listed paths (only defined ones), at the same paths.
kq::PropertyTree collectParamValues(const kq::PropertyTree& values, std::vector<kq::Path> paths);

// The processor-state values of the processor's main tree.
kq::PropertyTree processorStateValues(const kq::SignalProcessor& processor);

// The blob of the processor's current processor-state values; empty when the
// compression failed.
std::vector<uint8_t> makeProcessorStateBlob(const kq::SignalProcessor& processor);

// Inflates the blob, offering 4 x its size and doubling while the output is full,
// never offering 1 MiB or more (a blob of 512 KiB or more is refused at once);
// then reads the binary tree. False, target unchanged, when the stream is not
// zlib, damaged, truncated or too large. Otherwise the target becomes the tree
// read, and the result says whether it holds a value. A filter, when given,
// keeps only the entries it knows (see kq::KeyFilter).
bool restoreProcessorStateBlob(const std::vector<uint8_t>& blob, kq::PropertyTree& target,
                               kq::KeyFilter* filter = nullptr);
bool restoreProcessorStateBlob(const uint8_t* bytes, size_t count, kq::PropertyTree& target,
                               kq::KeyFilter* filter = nullptr);

// Puts the blob on the clipboard as standard base64 text; false when the
// clipboard could not be taken.
bool copyProcessorStateToClipboard(const kq::SignalProcessor& processor);

// Sets every processor-state parameter that the filter accepts (all when it is
// empty) back to its default, normalized and real. Sends nothing.
void resetProcessorStateParams(kq::SignalProcessor& processor,
                               std::function<bool(kq::Path)> filter);
