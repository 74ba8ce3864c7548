#pragma once

#include <cstddef>
#include <cstdint>

#include "core/text/Text.h"

namespace kq
{

// A file-system path: up to 15 text elements with a count, never registered as symbols.
// Splitting skips leading, trailing and repeated separators, so "/a/b" and "a/b" have the same
// two elements. A leading separator is remembered as the root flag, so that a path split from an
// absolute POSIX path ("/home/x/a.txt") becomes absolute again on the file system
// (toFileSystemText). Elements past the fifteenth are dropped.
class TextPath
{
public:
    static constexpr size_t kMaxElements = 15;

    TextPath() = default;
    // Splits a NUL-terminated UTF-8 text at an ASCII separator (compared with each decoded code
    // point after widening with its sign). Null gives the empty path.
    TextPath(const char* text, char separator);
    TextPath(const char* text, char32_t separator);
    // Splits at '/'.
    explicit TextPath(const Text& text);

    TextPath(const TextPath& other) = default;
    TextPath& operator=(const TextPath& other) = default;
    // Moves every slot; the source is left empty with count 0 and no root.
    TextPath(TextPath&& other) noexcept;
    TextPath& operator=(TextPath&& other) noexcept;

    // Splits at '/'.
    static TextPath fromText(const char* text);
    // Splits a native path text at '\'.
    static TextPath fromNativeText(const Text& text);

    // The elements with one separator between neighbours and none at either end (no root).
    Text toText(char separator = '/') const;
    // The elements joined with '\'.
    Text toNativeText() const { return toText('\\'); }
    // The path for the file system: joined with '/', led by '/' when the path has a root.
    Text toFileSystemText() const;

    // The elements of a followed by those of b, at most 15 kept; the root of a.
    static TextPath join(const TextPath& a, const TextPath& b);
    // Without the last element; empty (root kept) for 0 or 1 elements.
    TextPath parent() const;

    size_t getSize() const { return mSize; }
    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    const Text& getElement(size_t i) const { return mElements[i]; }
    const Text& operator[](size_t i) const { return mElements[i]; }
    // The last element; the empty text for the empty path.
    const Text& last() const;
    const Text* begin() const { return mElements; }
    const Text* end() const { return mElements + mSize; }

    // Appends one element (an empty text is appended as given); dropped when the path is full.
    void append(const Text& element);
    void append(Text&& element);

    // True when the path was split from a text that began with its separator.
    bool hasRoot() const { return mRoot; }
    void setRoot(bool root) { mRoot = root; }

    // Same count and elements equal by bytes (the root flag is not compared: "/a" == "a").
    friend bool operator==(const TextPath& a, const TextPath& b);
    friend bool operator!=(const TextPath& a, const TextPath& b) { return !(a == b); }

private:
    void split(const char* text, char32_t separator);

    Text mElements[kMaxElements];
    uint8_t mSize{0};
    bool mRoot{false};
};

} // namespace kq
