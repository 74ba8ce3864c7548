#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/text/Text.h"

namespace kq
{

// Symbol hash: 64-bit FNV-1a in which each byte is sign-extended before the xor. For ASCII text
// it equals standard FNV-1a 64. Must never change: stored in presets, host projects and the
// binary form of value trees.
constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

// Continues a symbol hash over count bytes; a count of 0 returns the hash unchanged.
constexpr uint64_t fnv1aHashBytes(uint64_t hash, const char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const auto widened =
            static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(bytes[i])));
        hash = (hash ^ widened) * kFnvPrime;
    }
    return hash;
}
inline uint64_t fnv1aHashBytes(uint64_t hash, const uint8_t* bytes, size_t count)
{
    return fnv1aHashBytes(hash, reinterpret_cast<const char*>(bytes), count);
}

// The symbol hash of count bytes.
constexpr uint64_t symbolHash(const char* bytes, size_t count)
{
    return fnv1aHashBytes(kFnvOffsetBasis, bytes, count);
}

// The symbol hash of a NUL-terminated text.
constexpr uint64_t symbolHash(const char* text)
{
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return symbolHash(text, n);
}

// An interned name: nothing but the symbol hash of its UTF-8 text. Trivially copyable; compared
// and ordered by the unsigned hash. The text lives in the SymbolRegistry.
class Symbol
{
public:
    // The null symbol (hash 0), as in unused path slots. Not the symbol of the empty text.
    constexpr Symbol() noexcept = default;

    // Registers the NUL-terminated UTF-8 text; null is taken as the empty text. [thread-safe]
    Symbol(const char* text);
    // Registers count bytes. [thread-safe]
    Symbol(const char* bytes, size_t count);
    // Registers the text's bytes. [thread-safe]
    explicit Symbol(const Text& text);

    // A symbol of a known hash; registers nothing.
    static constexpr Symbol fromHash(uint64_t hash) noexcept
    {
        Symbol s;
        s.mHash = hash;
        return s;
    }
    // The symbol of a text without registering it: for lookups that must not grow the registry.
    static constexpr Symbol hashOnly(const char* bytes, size_t count) noexcept
    {
        return fromHash(symbolHash(bytes, count));
    }
    static constexpr Symbol hashOnly(const char* text) noexcept
    {
        return fromHash(symbolHash(text));
    }

    constexpr uint64_t getHash() const noexcept { return mHash; }

    // The registered text, or "?" when the hash was never registered. [thread-safe]
    const Text& getText() const;

    friend constexpr bool operator==(Symbol a, Symbol b) noexcept { return a.mHash == b.mHash; }
    friend constexpr std::strong_ordering operator<=>(Symbol a, Symbol b) noexcept
    {
        return a.mHash <=> b.mHash;
    }

private:
    uint64_t mHash{0};
};

namespace literals
{
// Symbol constants: "set_param"_sym is the symbol, "set_param"_hash its hash, worked out at
// compile time. They register nothing: their text reads "?" unless registered elsewhere.
consteval Symbol operator""_sym(const char* text, size_t count)
{
    return Symbol::fromHash(symbolHash(text, count));
}
consteval uint64_t operator""_hash(const char* text, size_t count)
{
    return symbolHash(text, count);
}
} // namespace literals

using namespace literals;

} // namespace kq

template <> struct std::hash<kq::Symbol>
{
    size_t operator()(kq::Symbol s) const noexcept { return static_cast<size_t>(s.getHash()); }
};
