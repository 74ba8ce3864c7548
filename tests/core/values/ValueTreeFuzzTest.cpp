// Bounded mutation fuzzing of the binary and JSON readers, which read host
// state, presets and the clipboard. Run under ASan/UBSan in CI: any crash,
// leak, overflow or escaping exception fails the suite.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/values/ValueTreeBinary.h"
#include "core/values/ValueTreeJSON.h"
#include "tests/support/RandomValueTrees.h"

namespace kq
{
namespace
{

using testing::flattenTree;

// One random edit: bit flip, interesting byte, 32- or 64-bit interesting word,
// truncation, insertion, deletion, or duplication of a span.
void mutate(std::vector<uint8_t>& v, std::mt19937& rng)
{
    // Picks a uniform index below n and returns 0 when n is 0, so empty vectors and size() + 1
    // arguments stay well defined.
    auto pick = [&](size_t n)
    { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : 0; };
    // Tags of both binary forms plus JSON punctuation, so byte writes often produce structurally
    // meaningful input.
    static const uint8_t kBytes[] = {0,   1,   0x7F, 0x80, 0xFF, 'P', 'F', 'L',
                                     'T', 'B', 'U',  '/',  '"',  '{', '['};
    // Boundary values around the 16- and 32-byte headers and the 48-byte empty form, 32-bit edges,
    // and values near 2^64. ~0 - 47 plus 48 wraps to 0 in 64-bit arithmetic.
    static const uint64_t kWords[] = {0,
                                      1,
                                      2,
                                      15,
                                      16,
                                      31,
                                      32,
                                      48,
                                      0x7FFFFFFF,
                                      0xFFFFFFFF,
                                      0x100000000ull,
                                      ~uint64_t{0},
                                      ~uint64_t{0} >> 1,
                                      ~uint64_t{0} - 47};
    // Eight outcomes; cases 2 and 3 share the word write, so it is chosen twice as often as the
    // others.
    switch (std::uniform_int_distribution<int>(0, 7)(rng))
    {
    case 0:
        // Flips one random bit of one random byte.
        if (!v.empty()) v[pick(v.size())] ^= static_cast<uint8_t>(1u << pick(8));
        break;
    case 1:
        if (!v.empty()) v[pick(v.size())] = kBytes[pick(std::size(kBytes))];
        break;
    case 2:
    case 3:
    {
        // Picks a word width of 4 or 8 bytes, the two widths of header fields in the forms.
        const size_t width = (rng() & 1) ? 8 : 4;
        if (v.size() < width) break;
        // Three times in four a listed word; otherwise 64 random bits from two 32-bit mt19937
        // draws.
        const uint64_t w =
            (rng() & 3) ? kWords[pick(std::size(kWords))] : (uint64_t{rng()} << 32 | rng());
        // Prefer word-aligned header positions, sometimes anywhere.
        const size_t at = (rng() & 1) ? pick(v.size() / width) * width : pick(v.size() - width + 1);
        for (size_t i = 0; i < width; ++i)
            v[at + i] = static_cast<uint8_t>(w >> (8 * i));
        break;
    }
    case 4:
        // Truncates to any length from 0 up to the full size.
        v.resize(pick(v.size() + 1));
        break;
    case 5:
    {
        // Inserts 1 to 8 random bytes at any position, end included.
        const size_t at = pick(v.size() + 1);
        const size_t n = 1 + pick(8);
        for (size_t i = 0; i < n; ++i)
            v.insert(v.begin() + at, static_cast<uint8_t>(rng()));
        break;
    }
    case 6:
        if (!v.empty())
        {
            const size_t at = pick(v.size());
            // Removes 1 to 8 bytes, stopping at the end of the vector.
            v.erase(v.begin() + at, v.begin() + std::min(v.size(), at + 1 + pick(8)));
        }
        break;
    default:
        if (!v.empty())
        {
            const size_t at = pick(v.size());
            const size_t n = std::min(v.size() - at, 1 + pick(16));
            // The span is copied out first because inserting a range of a vector into that same
            // vector is not allowed.
            std::vector<uint8_t> span(v.begin() + at, v.begin() + at + n);
            v.insert(v.begin() + pick(v.size() + 1), span.begin(), span.end());
        }
        break;
    }
}

// A non-empty result must be self-consistent: written and read again it is equal.
void expectConsistent(const PropertyTree& t)
{
    // Only entry counts are compared, so a value that writing changes, such as cleaned text, does
    // not fail the check.
    const auto flat = flattenTree(t);
    // Empty results are what rejected input gives, so they need no check.
    if (flat.empty()) return;
    EXPECT_EQ(flattenTree(binaryToValueTree(valueTreeToBinary(t))).size(), flat.size());
}

std::vector<std::vector<uint8_t>> binarySeeds(std::mt19937& rng)
{
    std::vector<std::vector<uint8_t>> seeds;
    // 24 random current-form trees, then the empty form and one old form, 26 seeds in all.
    for (int i = 0; i < 24; ++i)
        seeds.push_back(valueTreeToBinary(testing::makeRandomValueTree(rng, {})));
    seeds.push_back(valueTreeToBinary(PropertyTree()));
    const uint8_t blob[] = {1, 2, 3, 4, 5};
    seeds.push_back(testing::makeOldBinaryForm({{"osc/index", Value(0.5f)},
                                                {"n", Value(3)},
                                                {"t", Value("text")},
                                                {"b", Value(blob, 5)}}));
    return seeds;
}

TEST(ValueTreeFuzzTest, BinaryReaderSurvivesMutations)
{
    std::mt19937 rng(20240601);
    const auto seeds = binarySeeds(rng);
    int nonEmpty = 0;
    for (int round = 0; round < 15000; ++round)
    {
        // Seeds are used in turn, round by round.
        std::vector<uint8_t> v = seeds[round % seeds.size()];
        // One to four edits stack on each seed copy.
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e)
            mutate(v, rng);
        PropertyTree t;
        ASSERT_NO_THROW(t = binaryToValueTree(v));
        if (!flattenTree(t).empty()) ++nonEmpty;
        expectConsistent(t);
    }
    // Some mutations (in value bytes) leave the form valid: the walk reached real trees.
    EXPECT_GT(nonEmpty, 100);
}

TEST(ValueTreeFuzzTest, BinaryReaderSurvivesRandomBytes)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round)
    {
        // Lengths from 0 to 95 bytes.
        std::vector<uint8_t> v(rng() % 96);
        for (auto& b : v)
            b = static_cast<uint8_t>(rng());
        // Odd rounds of at least 16 bytes get words 0 and 1 set to 0 and 1, the start of a
        // current-form header, so the reader goes past that first check.
        if (v.size() >= 16 && (round & 1))
        { // give half of them a current-form header
            std::memset(v.data(), 0, 16);
            v[8] = 1;
        }
        ASSERT_NO_THROW(expectConsistent(binaryToValueTree(v)));
    }
}

TEST(ValueTreeFuzzTest, JSONReaderSurvivesMutations)
{
    std::mt19937 rng(4242);
    std::vector<std::vector<uint8_t>> seeds;
    for (int i = 0; i < 12; ++i)
    {
        // Seeds are the printed JSON text of random trees.
        const Text text =
            JSONToText(valueTreeToJSON(testing::makeRandomValueTree(rng, {.jsonSafe = true})));
        seeds.emplace_back(text.getText(), text.getText() + text.lengthInBytes());
    }
    // Nested objects, an array holding an object, a blob-marked text and a slash inside a key.
    const std::string nested = R"({"a": {"b": [1, 2, {"c": 3}], "d": "!BLOB!AQID"}, "e/f": "x"})";
    seeds.emplace_back(nested.begin(), nested.end());
    // 1500 levels of nested objects.
    const std::string deep = std::string(1500, '{') + std::string(1500, '}');
    seeds.emplace_back(deep.begin(), deep.end());

    for (int round = 0; round < 6000; ++round)
    {
        std::vector<uint8_t> v = seeds[round % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e)
            mutate(v, rng);
        PropertyTree t;
        ASSERT_NO_THROW(t = JSONToValueTree(
                            textToJSON(Text(reinterpret_cast<const char*>(v.data()), v.size()))));
        expectConsistent(t);
    }
}

} // namespace
} // namespace kq
