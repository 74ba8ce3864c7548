#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/text/Symbol.h"
#include "core/text/SymbolRegistry.h"

namespace kq
{
namespace
{

struct HashCase
{
    std::string bytes;
    uint64_t hash;
};

// Golden values: 64-bit FNV-1a (basis 0xcbf29ce484222325, prime 0x100000001b3) with each byte
// sign-extended before the xor. ASCII rows equal standard FNV-1a 64 ("foobar" is the published
// test vector 0x85944171f73967e8); the C3 A9 row differs from the standard 0x0ac21707b7181e01
// because 0xC3 and 0xA9 are xored as 0xFFFFFFFFFFFFFFC3 and 0xFFFFFFFFFFFFFFA9.
const HashCase kHashCases[] = {
    {"", 0xcbf29ce484222325ULL},          {"a", 0xaf63dc4c8601ec8cULL},
    {"set_param", 0x14ab41bdb8a1db55ULL}, {"foobar", 0x85944171f73967e8ULL},
    {"\xC3\xA9", 0x080d7307b4cc3001ULL},
};

TEST(SymbolHash, GoldenValues)
{
    for (const auto& c : kHashCases)
    {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(symbolHash(c.bytes.data(), c.bytes.size()), c.hash);
        EXPECT_EQ(Symbol(c.bytes.data(), c.bytes.size()).getHash(), c.hash);
        EXPECT_EQ(Symbol::hashOnly(c.bytes.data(), c.bytes.size()).getHash(), c.hash);
    }
    static_assert("set_param"_hash == 0x14ab41bdb8a1db55ULL,
                  "constants are worked out at build time");
    static_assert("\xC3\xA9"_sym == Symbol::fromHash(0x080d7307b4cc3001ULL));
}

TEST(SymbolHash, ContinuingAfterTheFirstByteGivesTheWholeHash)
{
    for (const auto& c : kHashCases)
    {
        if (c.bytes.empty()) continue;
        SCOPED_TRACE(c.bytes);
        // The caller folds the first byte in itself, then continues over the rest.
        const auto first =
            static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c.bytes[0])));
        const uint64_t start = (kFnvOffsetBasis ^ first) * kFnvPrime;
        EXPECT_EQ(fnv1aHashBytes(start, c.bytes.data() + 1, c.bytes.size() - 1), c.hash);
    }
    EXPECT_EQ(fnv1aHashBytes(12345u, "xyz", 0), 12345u);
}

TEST(Symbol, RegisteredTextReadsBackAndUnregisteredReadsQuestionMark)
{
    EXPECT_EQ(Symbol("symbol-test/registered").getText(), Text("symbol-test/registered"));
    EXPECT_EQ(Symbol("").getText(), Text(""));
    EXPECT_EQ(Symbol("").getHash(), kFnvOffsetBasis);
    // A constant registers nothing.
    EXPECT_EQ("symbol-test never registered"_sym.getText(), Text("?"));
    EXPECT_EQ(SymbolRegistry::instance().textForHash(0x1234567890abcdefULL), Text("?"));
}

TEST(Symbol, RegisteringTwiceKeepsOneEntry)
{
    auto& registry = SymbolRegistry::instance();
    const Symbol first("symbol-test/twice");
    const size_t count = registry.size();
    const Symbol again("symbol-test/twice");
    EXPECT_EQ(first, again);
    EXPECT_EQ(registry.size(), count);
    // Texts with NUL bytes are registered by their byte count.
    const char withNul[] = {'a', 0, 'b'};
    const Symbol nul(withNul, 3);
    EXPECT_EQ(nul.getText().lengthInBytes(), 3u);
    EXPECT_NE(nul, Symbol("a"));
}

TEST(Symbol, OrderIsByUnsignedHashNotByText)
{
    // "a" hashes to 0xaf63..., "set_param" to 0x14ab...: by text a comes first, by hash it is last.
    std::vector<Symbol> symbols = {Symbol("a"), Symbol("set_param"), "\xC3\xA9"_sym};
    std::sort(symbols.begin(), symbols.end());
    EXPECT_EQ(symbols[0], "\xC3\xA9"_sym);      // 0x080d...
    EXPECT_EQ(symbols[1], Symbol("set_param")); // 0x14ab...
    EXPECT_EQ(symbols[2], Symbol("a"));         // 0xaf63...
    EXPECT_TRUE(Symbol::fromHash(0x8000000000000000ULL) > Symbol::fromHash(1));
}

// A registry of its own, where a collision can be provoked under a chosen hash.
class TestRegistry : public SymbolRegistry
{
public:
    using SymbolRegistry::registerTextWithHash;
};

TEST(SymbolRegistry, CollisionThrowsAndKeepsTheFirstText)
{
    TestRegistry registry;
    const uint64_t h = 42;
    EXPECT_EQ(registry.registerTextWithHash(h, "first", 5), h);
    EXPECT_EQ(registry.registerTextWithHash(h, "first", 5), h);
    try
    {
        registry.registerTextWithHash(h, "second", 6);
        FAIL() << "a collision must throw";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Symbol hash collision detected!");
    }
    // Same length, different bytes, and a prefix: both collisions.
    EXPECT_THROW(registry.registerTextWithHash(h, "firsT", 5), std::runtime_error);
    EXPECT_THROW(registry.registerTextWithHash(h, "firs", 4), std::runtime_error);
    EXPECT_EQ(registry.textForHash(h), Text("first"));
    EXPECT_EQ(registry.size(), 1u);
    // Still usable afterwards (the mutex was released).
    EXPECT_EQ(registry.registerText("other", 5), symbolHash("other"));
    EXPECT_EQ(registry.textForHash(symbolHash("other")), Text("other"));
}

TEST(SymbolRegistry, GrowingKeepsEveryEntryAndItsAddress)
{
    TestRegistry registry;
    std::vector<std::string> texts;
    std::vector<const Text*> addresses;
    for (int i = 0; i < 3000; ++i) // three doublings of the table
    {
        texts.push_back("grow/" + std::to_string(i));
        const uint64_t h = registry.registerText(texts.back().data(), texts.back().size());
        addresses.push_back(&registry.textForHash(h));
    }
    // Hashes that share their low bits must all be found (probing past occupied slots).
    for (uint64_t i = 1; i <= 64; ++i)
        registry.registerTextWithHash(i << 40, "x", 1);
    EXPECT_EQ(registry.size(), 3000u + 64u);
    for (size_t i = 0; i < texts.size(); ++i)
    {
        const Text& t = registry.textForHash(symbolHash(texts[i].data(), texts[i].size()));
        EXPECT_EQ(t, Text(texts[i].c_str()));
        EXPECT_EQ(&t, addresses[i]) << "stored texts never move";
    }
    for (uint64_t i = 1; i <= 64; ++i)
        EXPECT_EQ(registry.textForHash(i << 40), Text("x"));
    EXPECT_EQ(registry.textForHash(65ULL << 40), Text("?"));
}

} // namespace
} // namespace kq
