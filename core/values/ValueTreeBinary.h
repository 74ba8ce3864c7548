#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/values/KeyFilter.h"
#include "core/values/PropertyTree.h"
#include "core/values/Value.h"

namespace kq
{

// Binary form of a value tree (little-endian; must never change: stored in host
// projects, presets and the clipboard):
//   u64 0 | u64 1 | u64 entry count N | u64 total size T (all of it)
//   N entries: u32 (L << 8) | 'P', L bytes of '/'-joined path text,
//              u32 (S << 4) | type, S value bytes as kq::Value holds them
//   16 zero bytes
// An older tagged form (u64 N | u64 T | entries of tagged items) is still read.
// Readers check every length against what remains; any malformed input, a
// symbol-hash collision or exhausted memory gives an empty tree, never a partial
// one and never an exception. Pure functions apart from symbol registration.
// [thread-safe]

// The current form of every valued node in iteration order; the root's own
// value is never written. Nodes whose path text or value is too long for its
// header (2^24 and 2^28 bytes) are left out.
std::vector<uint8_t> valueTreeToBinary(const PropertyTree& tree);

// Fewer than 20 bytes: empty. Words 0 and 1 equal to 0 and 1: the current form;
// otherwise the older one. Without a filter every path element read is
// registered (trees the program wrote itself); with one, none is, and only the
// entries the filter keeps are stored (data from outside: see KeyFilter). Every
// entry is checked either way.
PropertyTree binaryToValueTree(const std::vector<uint8_t>& bytes, KeyFilter* filter = nullptr);
PropertyTree binaryToValueTree(const uint8_t* bytes, size_t count, KeyFilter* filter = nullptr);

PropertyTree readCurrentBinaryTree(const uint8_t* bytes, size_t count,
                                   KeyFilter* filter = nullptr);
PropertyTree readOldBinaryTree(const uint8_t* bytes, size_t count, KeyFilter* filter = nullptr);

// A read position in a byte range; ok turns false at the first error and stays.
struct BinaryCursor
{
    const uint8_t* pos;
    const uint8_t* end;
    bool ok{true};

    size_t remaining() const { return ok ? static_cast<size_t>(end - pos) : 0; }
};

// One value of the current form: u32 (S << 4) | type, then S bytes; a text is
// cleaned to valid UTF-8. False (and the cursor not ok) on a type above 5, a
// size that does not fit its type or S bytes not remaining.
bool readBinaryValue(BinaryCursor& c, Value& out);
// One value of the older form: u32 (L << 8) | tag, then L bytes; tags 'B', 'F',
// 'L' (L >= 4, the first 4 bytes read), 'T'. 'U' and other tags are errors.
bool readOldBinaryValue(BinaryCursor& c, Value& out);

} // namespace kq
