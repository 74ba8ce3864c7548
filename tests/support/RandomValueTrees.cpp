/*
 * Builds random PropertyTrees and related fixtures for tests, with all randomness drawn from the
 * caller's mt19937 so a seed reproduces the result. makeRandomValueTree gives each entry a path of
 * one to maxDepth keys from a fixed pool and a value from randomValue, which spreads over floats,
 * ints, texts, blobs and float arrays. jsonSafe gates only the raw-bit float case. flattenTree
 * lists a tree's valued nodes in iteration order. makeOldBinaryForm writes entries in the older
 * tagged layout with little-endian headers, and registerTextUnderHash plants a text in the symbol
 * registry under a chosen hash.
 */
#include "RandomValueTrees.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/text/SymbolRegistry.h"

namespace kq::testing
{

namespace
{

// The pool that path keys are drawn from: short, long, underscored and non-ASCII entries, so path
// code sees varied lengths and multibyte bytes.
const char* const kKeys[] = {"osc",
                             "index",
                             "env1",
                             "attack",
                             "a",
                             "b",
                             "x",
                             "k0",
                             "k1",
                             "patcher_matrix",
                             "gui",
                             "\xC3\xA9t\xC3\xA9",
                             "long_key_name_of_some_length"};

// kind picks the type from ten equal outcomes: 0–1 float, 2 int, 3–4 text, 5–6 blob, 7–9 float
// array. It is reused as a side draw, where kind(rng) < 2 is a 1-in-5 chance and kind(rng) == 0 a
// 1-in-10 chance.
Value randomValue(std::mt19937& rng, bool jsonSafe)
{
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> byte(0, 255);
    switch (kind(rng))
    {
    case 0:
    case 1:
    {
        // One float in ten is built from random bits when jsonSafe is off, so infinities and
        // denormals can appear too.
        if (!jsonSafe && kind(rng) == 0)
        {
            uint32_t bits = static_cast<uint32_t>(rng());
            float f;
            std::memcpy(&f, &bits, 4); // any bit pattern, NaN included
            return Value(f);
        }
        return Value(std::uniform_real_distribution<float>(-1000.f, 1000.f)(rng));
    }
    case 2:
        return Value(std::uniform_int_distribution<int>(-100000, 100000)(rng));
    case 3:
    case 4:
    {
        // One text in five may reach 120 letters, otherwise at most 20. Only lowercase letters are
        // used, so no NUL byte and no "!BLOB!" prefix can occur.
        const int n = std::uniform_int_distribution<int>(0, kind(rng) < 2 ? 120 : 20)(rng);
        std::string s;
        for (int i = 0; i < n; ++i)
            s.push_back(static_cast<char>('a' + byte(rng) % 26));
        // Added one time in ten to texts of more than three letters, so the byte count exceeds the
        // character count by two.
        if (n > 3 && kind(rng) == 0) s += "\xE2\x82\xAC"; // a euro sign
        return Value(s.c_str());
    }
    case 5:
    case 6:
    {
        // One blob in five may reach 200 bytes, otherwise at most 30. Any byte, 0 included, can
        // occur, and n == 0 gives an empty blob.
        const int n = std::uniform_int_distribution<int>(0, kind(rng) < 2 ? 200 : 30)(rng);
        std::vector<uint8_t> b(n);
        for (auto& x : b)
            x = static_cast<uint8_t>(byte(rng));
        return Value(b.data(), b.size());
    }
    default:
    {
        // One array in five may reach 40 elements, otherwise at most 6, with elements in [-10,
        // 10).
        const int n = std::uniform_int_distribution<int>(0, kind(rng) < 2 ? 40 : 6)(rng);
        std::vector<float> f(n);
        for (auto& x : f)
            x = std::uniform_real_distribution<float>(-10.f, 10.f)(rng);
        return Value(f);
    }
    }
}

} // namespace

PropertyTree makeRandomValueTree(std::mt19937& rng, const RandomTreeOptions& options)
{
    PropertyTree tree;
    // The inclusive range allows an empty tree. maxEntries must be at least 0 and maxDepth at
    // least 1, or these distributions get an empty range.
    const int entries = std::uniform_int_distribution<int>(0, options.maxEntries)(rng);
    std::uniform_int_distribution<int> depth(1, options.maxDepth);
    // The pool has 13 keys, so the index runs from 0 to 12.
    std::uniform_int_distribution<size_t> key(0, std::size(kKeys) - 1);
    for (int i = 0; i < entries; ++i)
    {
        Path p;
        const int d = depth(rng);
        // A path of depth 3 could be the keys osc, k0, osc: keys may repeat within a path, and
        // whole paths may repeat across entries.
        for (int j = 0; j < d; ++j)
            p = p + Path(kKeys[key(rng)]);
        tree.setProperty(p, randomValue(rng, options.jsonSafe));
    }
    return tree;
}

// Walks the tree's iterator, pairing each position's current path with the value it dereferences
// to.
std::vector<std::pair<Path, Value>> flattenTree(const PropertyTree& tree)
{
    std::vector<std::pair<Path, Value>> out;
    for (auto it = tree.begin(); it != tree.end(); ++it)
        out.emplace_back(it.getCurrentPath(), *it);
    return out;
}

namespace
{

// Appends least significant byte first: 0x01020304 becomes 04 03 02 01.
void putU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putU64(std::vector<uint8_t>& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace

// Each item header is a u32 with the payload length shifted into the upper 24 bits and a tag
// character in the low byte. The path "osc" gives (3 << 8) | 'P' = 0x350, written as 50 03 00 00.
// Lengths of 2^24 or more lose their top bits.
std::vector<uint8_t> makeOldBinaryForm(const std::vector<std::pair<const char*, Value>>& entries)
{
    std::vector<uint8_t> body;
    for (const auto& [path, value] : entries)
    {
        const size_t l = std::strlen(path);
        putU32(body, static_cast<uint32_t>(l << 8) | 'P');
        body.insert(body.end(), path, path + l);
        // Any other type, such as an undefined value or a float array, keeps tag 'U', and its
        // bytes still follow.
        char tag = 'U';
        switch (value.getType())
        {
        case Value::kFloat:
            tag = 'F';
            break;
        case Value::kInt:
            tag = 'L';
            break;
        case Value::kText:
            tag = 'T';
            break;
        case Value::kBlob:
            tag = 'B';
            break;
        default:
            break;
        }
        putU32(body, static_cast<uint32_t>(value.size() << 8) | static_cast<uint8_t>(tag));
        body.insert(body.end(), value.data(), value.data() + value.size());
    }
    std::vector<uint8_t> out;
    // The count comes first, then the total length including these 16 header bytes: two entries
    // with a 20-byte body give 2 and 36.
    putU64(out, entries.size());
    putU64(out, 16 + body.size());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

namespace
{

// Takes the member pointer through the derived type, which C++ permits for members visible to it,
// then applies that pointer to the registry's shared instance.
struct RegistryAccess : SymbolRegistry
{
    static uint64_t inject(uint64_t hash, const char* text)
    {
        auto fn = &RegistryAccess::registerTextWithHash;
        return (SymbolRegistry::instance().*fn)(hash, text, std::strlen(text));
    }
};

} // namespace

// The hash inject returns is dropped; only the registry entry it leaves matters.
void registerTextUnderHash(uint64_t hash, const char* text)
{
    RegistryAccess::inject(hash, text);
}

} // namespace kq::testing
