/*
 * Stores UTF-8 text in Text values that keep up to 15 bytes in an inline buffer and move longer
 * ones to one malloc block, with a NUL after the bytes in both cases. TextIterator decodes that
 * text one code point at a time, and the search, sub-text and conversion functions all walk it,
 * each deciding whether to stop at or pass over invalid code points. The private allocate, assign,
 * release and takeFrom steps keep mText pointing at mLocalData exactly when no heap block is
 * owned, and a heap block must be released before allocate runs again. encodeUTF8 and cleanUTF8
 * produce bytes, while textToCodePoints and codePointsToText convert in both directions.
 */
#include "core/text/Text.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace kq
{

namespace
{

constexpr char32_t kFrowningFace = 0x2639;    // stands for an invalid code point in a text
constexpr char32_t kReplacementChar = 0xFFFD; // stands for malformed or invalid input

// Sequence length that a lead byte announces; bytes that cannot lead step 1.
inline size_t leadLength(unsigned char b)
{
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    // Continuation bytes 0x80..0xBF and bytes 0xF8..0xFF land here, so the iterator steps one byte
    // and decodes them as stray.
    return 1;
}

inline bool canLead(unsigned char b)
{
    // Accepts ASCII and the lead patterns 0xC0..0xF7; cleanUTF8 needs it because leadLength also
    // answers 1 for bytes that cannot lead.
    return b < 0x80 || (b >= 0xC0 && b < 0xF8);
}

inline char32_t strayByte(unsigned char b)
{
    // Widening through signed char turns 0x80..0xFF into 0xFFFFFF80..0xFFFFFFFF, values above
    // U+10FFFF that isValidCodePoint rejects: 0xBF becomes 0xFFFFFFBF.
    return static_cast<char32_t>(static_cast<int32_t>(static_cast<signed char>(b)));
}

} // namespace

// ---- TextIterator

size_t TextIterator::sequenceLength() const
{
    const size_t announced = leadLength(static_cast<unsigned char>(*mPosition));
    const auto left = static_cast<size_t>(mEnd - mPosition);
    // The cap keeps advance from stepping past mEnd: with lead 0xE2 and only 2 bytes left the step
    // is 2 and lands exactly on the end iterator, so loops comparing with end() still stop.
    return announced < left ? announced : left;
}

char32_t TextIterator::operator*() const
{
    const auto* p = reinterpret_cast<const unsigned char*>(mPosition);
    const unsigned char lead = p[0];
    if (lead < 0x80) return lead;
    const size_t announced = leadLength(lead);
    // A byte that cannot lead, or a sequence cut short by the end, yields the sign-widened lead
    // byte, which callers detect with isValidCodePoint.
    if (announced == 1 || announced > static_cast<size_t>(mEnd - mPosition)) return strayByte(lead);
    // The lead keeps 5, 4 or 3 payload bits and each following byte adds its low six bits without
    // a check of its top bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    char32_t value = lead & (announced == 2 ? 0x1F : announced == 3 ? 0x0F : 0x07);
    for (size_t i = 1; i < announced; ++i)
        value = (value << 6) | (p[i] & 0x3F);
    return value;
}

void TextIterator::advance()
{
    // At the end the position stays put, so incrementing an end iterator does nothing and it still
    // equals end().
    if (mPosition < mEnd) mPosition += sequenceLength();
}

// ---- Text

char* Text::allocate(size_t count)
{
    // Count bytes plus the NUL fit inline only for count up to 15; 16 bytes already need a block
    // of 17. mText is overwritten without freeing, so a text owning a heap block must be released
    // first.
    if (count + 1 <= kLocalBytes)
    {
        mText = mLocalData;
    }
    else
    {
        mText = static_cast<char*>(std::malloc(count + 1));
        if (!mText) throw std::bad_alloc();
    }
    mLength = count;
    mText[count] = 0;
    return mText;
}

void Text::release()
{
    // Returns to the empty inline state, so a following allocate cannot leak and the destructor
    // frees nothing a second time.
    if (mText != mLocalData) std::free(mText);
    mText = mLocalData;
    mLocalData[0] = 0;
    mLength = 0;
}

void Text::assign(const char* bytes, size_t count)
{
    char* dest = allocate(count);
    // allocate has already written the NUL, so an empty count needs no copy.
    if (count) std::memcpy(dest, bytes, count);
}

Text::Text(const char* nulTerminated) : mText(mLocalData)
{
    // strlen stops at the first NUL, so this constructor never keeps inner NULs.
    if (nulTerminated) assign(nulTerminated, std::strlen(nulTerminated));
}

Text::Text(const char* bytes, size_t count) : mText(mLocalData)
{
    if (bytes && count) assign(bytes, count);
}

Text::Text(char32_t codePoint) : mText(mLocalData)
{
    // encodeUTF8 expects a valid code point, so surrogates and values above U+10FFFF become U+2639
    // first; buf fits the longest, 4-byte, form.
    if (!isValidCodePoint(codePoint)) codePoint = kFrowningFace;
    char buf[4];
    const char* end = encodeUTF8(codePoint, buf);
    assign(buf, static_cast<size_t>(end - buf));
}

Text::Text(const Text& other) : mText(mLocalData)
{
    assign(other.mText, other.mLength);
}

Text::Text(Text&& other) noexcept : mText(mLocalData)
{
    takeFrom(other);
}

Text& Text::operator=(const Text& other)
{
    // Without this check release would empty the source before assign copies it.
    if (this == &other) return *this;
    release();
    assign(other.mText, other.mLength);
    return *this;
}

Text& Text::operator=(Text&& other) noexcept
{
    // Without this check release would free the block that takeFrom is about to take.
    if (this == &other) return *this;
    release();
    takeFrom(other);
    return *this;
}

// Takes other's bytes (its heap block, or a copy of its local buffer) and leaves it empty.
void Text::takeFrom(Text& other) noexcept
{
    // A heap block changes owner by pointer; other is pointed back at its inline buffer so its
    // destructor frees nothing.
    if (other.mText != other.mLocalData)
    {
        mText = other.mText;
        mLength = other.mLength;
        other.mText = other.mLocalData;
    }
    else
    {
        // The whole 16-byte buffer is copied, NUL included; mText already points at this text's
        // own buffer, set by the constructor or by release.
        std::memcpy(mLocalData, other.mLocalData, kLocalBytes);
        mLength = other.mLength;
    }
    other.mLocalData[0] = 0;
    other.mLength = 0;
}

Text::~Text()
{
    if (mText != mLocalData) std::free(mText);
}

size_t Text::lengthInCodePoints() const
{
    // Counts iterator steps, so each stray or cut-off byte counts as one code point: the bytes 61
    // FF give 2.
    size_t n = 0;
    for (auto it = begin(), e = end(); it != e; ++it)
        ++n;
    return n;
}

bool operator==(const Text& a, const Text& b)
{
    // The length check comes first; inner NULs are compared like any byte, and two empty texts are
    // equal.
    return a.mLength == b.mLength && std::memcmp(a.mText, b.mText, a.mLength) == 0;
}

int Text::findLast(char32_t c) const
{
    // Indices count code points, not bytes: in "aéa" findLast('a') gives 2.
    int found = -1;
    int i = 0;
    for (auto it = begin(), e = end(); it != e; ++it, ++i)
    {
        const char32_t cp = *it;
        if (!isValidCodePoint(cp)) break;
        if (cp == c) found = i;
    }
    return found;
}

int Text::findFirstIf(std::function<bool(char32_t)> predicate) const
{
    if (!predicate) throw std::bad_function_call();
    int i = 0;
    for (auto it = begin(), e = end(); it != e; ++it, ++i)
    {
        const char32_t cp = *it;
        if (!isValidCodePoint(cp)) break;
        if (predicate(cp)) return i;
    }
    return -1;
}

int Text::findLastIf(std::function<bool(char32_t)> predicate) const
{
    if (!predicate) throw std::bad_function_call();
    int found = -1;
    int i = 0;
    for (auto it = begin(), e = end(); it != e; ++it, ++i)
    {
        const char32_t cp = *it;
        if (!isValidCodePoint(cp)) break;
        // Overwritten on every match, so the last match wins.
        if (predicate(cp)) found = i;
    }
    return found;
}

Text Text::subText(int start, int end) const
{
    // A negative start, start >= end or an empty text return before any walk.
    if (mLength == 0 || start < 0 || start >= end) return Text();
    const char* from = nullptr;
    int i = 0;
    auto it = begin();
    const auto e = this->end();
    for (; it != e && i < end; ++it, ++i)
    {
        // The loop stops once i reaches end, leaving the iterator on the first byte after the
        // range.
        if (i == start) from = it.getPosition();
        if (i >= start && !isValidCodePoint(*it)) return Text();
    }
    // On "abc", subText(1, 3) stops at i = 3 and copies "bc"; subText(1, 5) runs out at i = 3 and
    // gives the empty text.
    if (i < end || !from) return Text(); // the range reaches past the text
    return Text(from, static_cast<size_t>(it.getPosition() - from));
}

// ---- joining and conversions

Text concatRanges(const TextRange* ranges, size_t count)
{
    // Summing first lets allocate size the result once; a total of 0 leaves the empty inline text.
    size_t total = 0;
    for (size_t i = 0; i < count; ++i)
        total += ranges[i].count;
    Text result;
    char* dest = result.allocate(total);
    for (size_t i = 0; i < count; ++i)
    {
        // Zero-length ranges are skipped so a null bytes pointer never reaches memcpy.
        if (ranges[i].count)
        {
            std::memcpy(dest, ranges[i].bytes, ranges[i].count);
            dest += ranges[i].count;
        }
    }
    return result;
}

std::vector<uint8_t> textToBytes(Text t)
{
    const auto* p = reinterpret_cast<const uint8_t*>(t.getText());
    return std::vector<uint8_t>(p, p + t.lengthInBytes());
}

Text bytesToText(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty()) return Text();
    return Text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::vector<char32_t> textToCodePoints(Text t)
{
    std::vector<char32_t> result;
    // Each iterator step consumes at least one byte, so the byte count bounds the number of code
    // points.
    result.reserve(t.lengthInBytes());
    for (char32_t c : t)
        result.push_back(c);
    return result;
}

Text codePointsToText(std::vector<char32_t> codePoints)
{
    // Four bytes is the longest UTF-8 form, and U+FFFD needs only three, so the buffer never
    // grows.
    std::vector<char> bytes(codePoints.size() * 4);
    char* out = bytes.data();
    for (char32_t c : codePoints)
        out = encodeUTF8(isValidCodePoint(c) ? c : kReplacementChar, out);
    return Text(bytes.data(), static_cast<size_t>(out - bytes.data()));
}

Text cleanUTF8(const Text& t)
{
    const auto* p = reinterpret_cast<const unsigned char*>(t.getText());
    const size_t n = t.lengthInBytes();
    std::vector<char> out;
    out.reserve(n);
    size_t i = 0;
    while (i < n)
    {
        const unsigned char lead = p[i];
        const size_t len = leadLength(lead);
        // A lead announcing more bytes than remain fails here; it and the continuation bytes after
        // it then each become U+FFFD.
        bool good = canLead(lead) && i + len <= n;
        if (good && len > 1)
        {
            char32_t value = lead & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
            // Each continuation byte must be 0x80..0xBF; the decoded value is then checked, so F4
            // 90 80 80, which decodes to 0x110000, is replaced.
            for (size_t k = 1; k < len && good; ++k)
            {
                const unsigned char b = p[i + k];
                good = (b >= 0x80 && b <= 0xBF);
                value = (value << 6) | (b & 0x3F);
            }
            good = good && isValidCodePoint(value);
        }
        if (good)
        {
            out.insert(out.end(), p + i, p + i + len);
            i += len;
        }
        else
        {
            // These three bytes are the UTF-8 of U+FFFD; only one byte is consumed, so E2 41 gives
            // U+FFFD followed by 'A'.
            out.insert(out.end(), {'\xEF', '\xBF', '\xBD'});
            i += 1;
        }
    }
    return Text(out.data(), out.size());
}

char* encodeUTF8(char32_t c, char* out)
{
    auto* o = reinterpret_cast<unsigned char*>(out);
    // The branches follow the 1-, 2-, 3- and 4-byte limits: 0x20AC takes the 3-byte branch and
    // writes E2 82 AC.
    if (c <= 0x7F)
    {
        *o++ = static_cast<unsigned char>(c);
    }
    else if (c <= 0x7FF)
    {
        *o++ = static_cast<unsigned char>(0xC0 | (c >> 6));
        *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    else if (c <= 0xFFFF)
    {
        *o++ = static_cast<unsigned char>(0xE0 | (c >> 12));
        *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    else
    {
        *o++ = static_cast<unsigned char>(0xF0 | ((c >> 18) & 0x07));
        *o++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    return reinterpret_cast<char*>(o);
}

} // namespace kq
