#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kq
{

// True for U+0000..U+D7FF and U+E000..U+10FFFF; surrogates and values from U+110000 are invalid.
constexpr bool isValidCodePoint(char32_t c)
{
    return c < 0xD800 || (c >= 0xE000 && c <= 0x10FFFF);
}

// Forward iterator over the code points of UTF-8 bytes. It steps by the length that the lead
// byte announces, but never past the end of its range: a sequence cut short by the end decodes
// as the lead byte widened with its sign (0xFFFFFF00 | byte), which is an invalid code point,
// just like a stray continuation byte or a byte 0xF8..0xFF. Overlong forms, surrogates and values
// above U+10FFFF inside a complete sequence are returned as decoded.
class TextIterator
{
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const char32_t*;
    using reference = char32_t;

    TextIterator() = default;
    TextIterator(const char* position, const char* end) : mPosition(position), mEnd(end) {}

    // Decodes the code point at the position; the iterator must not be at the end.
    char32_t operator*() const;

    void advance();
    TextIterator& operator++()
    {
        advance();
        return *this;
    }
    TextIterator operator++(int)
    {
        TextIterator before = *this;
        advance();
        return before;
    }

    // Byte position of the current code point.
    const char* getPosition() const { return mPosition; }
    // Byte length of the current code point's sequence, cut at the end of the range.
    size_t sequenceLength() const;

    friend bool operator==(const TextIterator& a, const TextIterator& b)
    {
        return a.mPosition == b.mPosition;
    }
    friend bool operator!=(const TextIterator& a, const TextIterator& b)
    {
        return a.mPosition != b.mPosition;
    }

private:
    const char* mPosition{nullptr};
    const char* mEnd{nullptr};
};

// A byte range used as one part of a join.
struct TextRange
{
    const char* bytes;
    size_t count;
};

// An immutable UTF-8 text. Up to 15 bytes live in the value itself; longer texts own one malloc
// block of exactly length + 1 bytes. The bytes are always followed by a NUL; NUL bytes inside a
// text built from a byte count are kept and counted. Operations that change text return a new
// one. A text belongs to one thread at a time.
// Texts over the 15-byte local buffer allocate when made or copied: not for the audio thread.
class Text
{
public:
    static constexpr size_t kLocalBytes = 16;

    Text() noexcept : mText(mLocalData) {}
    // Bytes up to the NUL; null gives the empty text.
    Text(const char* nulTerminated);
    // Exactly count bytes (may hold NULs).
    Text(const char* bytes, size_t count);
    explicit Text(std::string_view bytes) : Text(bytes.data(), bytes.size()) {}
    // The UTF-8 of one code point; an invalid one is written as U+2639.
    explicit Text(char32_t codePoint);

    Text(const Text& other);
    Text(Text&& other) noexcept;
    Text& operator=(const Text& other);
    Text& operator=(Text&& other) noexcept;
    ~Text();

    size_t lengthInBytes() const { return mLength; }
    size_t lengthInCodePoints() const;
    bool empty() const { return mLength == 0; }

    // The bytes, NUL-terminated.
    const char* getText() const { return mText; }
    const char* data() const { return mText; }
    std::string_view view() const { return std::string_view(mText, mLength); }
    std::string toString() const { return std::string(mText, mLength); }
    bool isStoredLocally() const { return mText == mLocalData; }

    TextIterator begin() const { return TextIterator(mText, mText + mLength); }
    TextIterator end() const { return TextIterator(mText + mLength, mText + mLength); }

    // Searches count code points from 0 and end early at the first invalid code point.
    // Index of the last occurrence of c, or -1.
    int findLast(char32_t c) const;
    // Index of the first code point for which the predicate holds, or -1. An empty predicate
    // throws std::bad_function_call.
    int findFirstIf(std::function<bool(char32_t)> predicate) const;
    // Index of the last code point for which the predicate holds, or -1.
    int findLastIf(std::function<bool(char32_t)> predicate) const;
    // Code points [start, end) as a new text; empty when start >= end, when an invalid code point
    // lies in the range, or when the range reaches past the text.
    Text subText(int start, int end) const;

    // Same byte length and same bytes.
    friend bool operator==(const Text& a, const Text& b);
    friend bool operator!=(const Text& a, const Text& b) { return !(a == b); }

private:
    void assign(const char* bytes, size_t count);
    void release();
    void takeFrom(Text& other) noexcept;
    // Leaves storage for count bytes plus the NUL; the NUL is written.
    char* allocate(size_t count);

    friend Text concatRanges(const TextRange* ranges, size_t count);

    char mLocalData[kLocalBytes]{};
    char* mText;
    uint64_t mLength{0};
};

inline TextRange toTextRange(const Text& t)
{
    return {t.getText(), t.lengthInBytes()};
}
inline TextRange toTextRange(const char* s)
{
    return {s ? s : "", s ? std::char_traits<char>::length(s) : 0};
}
inline TextRange toTextRange(std::string_view s)
{
    return {s.data(), s.size()};
}
inline TextRange toTextRange(const std::string& s)
{
    return {s.data(), s.size()};
}
inline TextRange toTextRange(TextRange r)
{
    return r;
}

// The bytes of all ranges in order, sized once (no allocation when the total is under 16 bytes).
Text concatRanges(const TextRange* ranges, size_t count);

// Joins 2 to 8 parts (texts, C strings, string views or byte ranges) into one new text.
template <typename... Parts> Text concat(const Parts&... parts)
{
    static_assert(sizeof...(Parts) >= 1 && sizeof...(Parts) <= 8, "concat takes 1 to 8 parts");
    const TextRange ranges[] = {toTextRange(parts)...};
    return concatRanges(ranges, sizeof...(Parts));
}
template <typename A, typename B> Text concat2(const A& a, const B& b)
{
    return concat(a, b);
}
template <typename A, typename B, typename C> Text concat3(const A& a, const B& b, const C& c)
{
    return concat(a, b, c);
}
template <typename... Parts> Text concat4(const Parts&... p)
{
    static_assert(sizeof...(Parts) == 4);
    return concat(p...);
}
template <typename... Parts> Text concat5(const Parts&... p)
{
    static_assert(sizeof...(Parts) == 5);
    return concat(p...);
}
template <typename... Parts> Text concat6(const Parts&... p)
{
    static_assert(sizeof...(Parts) == 6);
    return concat(p...);
}
template <typename... Parts> Text concat7(const Parts&... p)
{
    static_assert(sizeof...(Parts) == 7);
    return concat(p...);
}
template <typename... Parts> Text concat8(const Parts&... p)
{
    static_assert(sizeof...(Parts) == 8);
    return concat(p...);
}

// The bytes without the terminating NUL.
std::vector<uint8_t> textToBytes(Text t);
// Text of the bytes; an empty vector gives the empty text.
Text bytesToText(const std::vector<uint8_t>& bytes);
// One element per iterator step, in order (stray bytes as values above U+10FFFF).
std::vector<char32_t> textToCodePoints(Text t);
// UTF-8 of the code points; invalid ones are written as U+FFFD.
Text codePointsToText(std::vector<char32_t> codePoints);
// A copy in which every byte that does not begin a well-formed sequence becomes U+FFFD; a
// well-formed sequence (overlong forms included) is kept.
Text cleanUTF8(const Text& t);
// Writes the 1 to 4 bytes of a valid code point and returns the position past them.
char* encodeUTF8(char32_t c, char* out);
inline uint8_t* encodeUTF8(char32_t c, uint8_t* out)
{
    return reinterpret_cast<uint8_t*>(encodeUTF8(c, reinterpret_cast<char*>(out)));
}

} // namespace kq
