#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "core/text/Path.h"
#include "core/values/PropertyTree.h"
#include "core/values/Value.h"

namespace kq::testing
{

// Options for random property trees.
struct RandomTreeOptions
{
    int maxEntries = 12;
    int maxDepth = 4;
    // Only values the JSON form brings back unchanged up to int -> float: no NaN
    // or infinity, no texts starting "!BLOB!", no NUL bytes in texts.
    bool jsonSafe = false;
};

// A random tree of registered keys and values of every type (large ones too).
PropertyTree makeRandomValueTree(std::mt19937& rng, const RandomTreeOptions& options);

// Every valued node as (path, value), in iteration order.
std::vector<std::pair<Path, Value>> flattenTree(const PropertyTree& tree);

// The older tagged binary form of (path text, value) entries: u64 N, u64 T,
// then per entry a 'P' item and a value item ('F', 'L', 'T', 'B').
std::vector<uint8_t> makeOldBinaryForm(const std::vector<std::pair<const char*, Value>>& entries);

// Registers text under a hash it does not have, so that a later registration of
// the text whose real hash that is collides.
void registerTextUnderHash(uint64_t hash, const char* text);

} // namespace kq::testing
