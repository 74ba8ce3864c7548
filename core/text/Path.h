#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/text/Symbol.h"
#include "core/text/Text.h"

namespace kq
{

// A path of up to 15 elements with a count: the address of messages, parameters, properties,
// widgets and tree nodes. Written as text with '/' between the elements. Operations that would
// make more than 15 elements keep the first 15. A plain value with no heap storage, safe to copy
// on any thread; a moved-from path is empty.
template <typename K> class GenericPath
{
public:
    static constexpr size_t kMaxElements = 15;

    constexpr GenericPath() noexcept = default;
    // Splits at '/' (leading, trailing and repeated '/' make no element) and registers every
    // element; null gives the empty path. [thread-safe]
    GenericPath(const char* text);
    explicit GenericPath(const Text& text);
    // The path parsed from the symbol's registered text ("a/b" gives two elements; an
    // unregistered symbol gives the one-element path "?").
    GenericPath(K symbol);

    GenericPath(const GenericPath& other) noexcept = default;
    GenericPath& operator=(const GenericPath& other) noexcept = default;
    GenericPath(GenericPath&& other) noexcept : GenericPath(static_cast<const GenericPath&>(other))
    {
        other.mSize = 0;
    }
    GenericPath& operator=(GenericPath&& other) noexcept
    {
        if (this != &other)
        {
            *this = static_cast<const GenericPath&>(other);
            other.mSize = 0;
        }
        return *this;
    }

    // The splitting of the text constructor, registering each element. [thread-safe]
    static GenericPath parse(const char* text);
    static GenericPath parse(const char* bytes, size_t count);
    // The same splitting, hashing each element without registering it. Lock-free.
    static GenericPath hashOnly(const char* text);
    static GenericPath hashOnly(const char* bytes, size_t count);
    // The same splitting for names read from outside the program: each element is looked up
    // without registering it. An element registered under its hash with another text throws
    // std::runtime_error("Symbol hash collision detected!"), as registering it would; an element
    // never registered keeps its hash and its text stays unknown ("?"). Lock-free.
    static GenericPath findOnly(const char* bytes, size_t count);
    static GenericPath findOnly(const char* text);

    size_t getSize() const { return mSize; }
    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    // The element at an index below the size.
    K getElement(size_t i) const { return mElements[i]; }
    K operator[](size_t i) const { return mElements[i]; }
    // The first and last elements; the null symbol for the empty path.
    K first() const { return mSize ? mElements[0] : K(); }
    K last() const { return mSize ? mElements[mSize - 1] : K(); }
    const K* begin() const { return mElements; }
    const K* end() const { return mElements + mSize; }

    // Appends one element; dropped when the path is full.
    void append(K element)
    {
        if (mSize < kMaxElements) mElements[mSize++] = element;
    }

    // The registered texts of the elements with one separator between neighbours. A separator
    // byte of 0x80 or above is written as U+2639.
    Text toText(char separator = '/') const;

    // The path without its first element; empty for 0 or 1 elements.
    GenericPath tail() const;

    // The elements of this path followed by those of the other, at most 15 kept.
    GenericPath operator+(const GenericPath& other) const;

    friend bool operator==(const GenericPath& a, const GenericPath& b)
    {
        if (a.mSize != b.mSize) return false;
        for (size_t i = 0; i < a.mSize; ++i)
            if (a.mElements[i] != b.mElements[i]) return false;
        return true;
    }
    friend bool operator!=(const GenericPath& a, const GenericPath& b) { return !(a == b); }

private:
    enum class Names
    {
        kRegister,
        kHashOnly,
        kFindOnly,
    };
    template <Names kNames> static GenericPath split(const char* bytes, size_t count);

    K mElements[kMaxElements]{};
    uint8_t mSize{0};
};

using Path = GenericPath<Symbol>;

extern template class GenericPath<Symbol>;

// The path of a text split at '/', each element registered.
Path pathFromText(const Text& text);
// The path written with '/'.
Text pathText(const Path& path);
// A copy in which every element equal to the symbol is replaced by all elements of the
// replacement, at most 15 kept.
Path substitutePathSymbol(const Path& path, Symbol symbol, const Path& replacement);
// The elements of the path after those of the base when the base is a prefix of it (empty when
// equal); the whole path otherwise.
Path relativePath(const Path& base, const Path& path);
// The path without its first count elements (empty when it has no more).
Path pathWithoutFirst(const Path& path, size_t count);
// The path without its last element (empty for an empty path).
Path pathWithoutLast(const Path& path);

} // namespace kq
