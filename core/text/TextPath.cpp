/*
 * Splits path texts into at most 15 Text elements, noting whether the text began with the
 * separator, and joins elements back with a chosen separator. split serves all the splitting
 * constructors and walks decoded code points, so a separator is matched against whole code points
 * rather than single bytes; joinElements builds the text for toText and toFileSystemText. The move
 * operations move every slot and reset the source, while join, parent and append copy elements and
 * drop any past the fifteenth.
 */
#include "core/text/TextPath.h"

#include <cstring>
#include <utility>
#include <vector>

namespace kq
{

namespace
{
// The separator as the code point it compares with: the byte widened with its sign.
inline char32_t separatorCodePoint(char separator)
{
    // Widened the same way TextIterator widens a stray byte, so a separator 0x80..0xFF equals the
    // value the iterator yields for that byte.
    return static_cast<char32_t>(static_cast<int32_t>(static_cast<signed char>(separator)));
}

// Text of the elements joined with a separator byte (0x80 and above written as U+2639).
Text joinElements(const Text* elements, size_t count, char separator, bool leadingSeparator)
{
    const char* sep = &separator;
    size_t sepLength = 1;
    // A single byte 0x80 or above is not valid UTF-8 on its own, so it is written as the three
    // bytes of U+2639.
    if (static_cast<unsigned char>(separator) >= 0x80)
    {
        sep = "\xE2\x98\xB9";
        sepLength = 3;
    }
    std::vector<char> buffer;
    if (leadingSeparator) buffer.insert(buffer.end(), sep, sep + sepLength);
    for (size_t i = 0; i < count; ++i)
    {
        if (i > 0) buffer.insert(buffer.end(), sep, sep + sepLength);
        buffer.insert(buffer.end(), elements[i].getText(),
                      elements[i].getText() + elements[i].lengthInBytes());
    }
    return Text(buffer.data(), buffer.size());
}
} // namespace

void TextPath::split(const char* text, char32_t separator)
{
    if (!text) return;
    const size_t length = std::strlen(text);
    TextIterator it(text, text + length);
    const TextIterator end(text + length, text + length);
    // The root flag looks only at the first code point: "/a//b/" split at '/' gives root true and
    // the two elements a and b.
    mRoot = (it != end && *it == separator);
    while (it != end)
    {
        while (it != end && *it == separator)
            ++it;
        const char* start = it.getPosition();
        while (it != end && *it != separator)
            ++it;
        const auto count = static_cast<size_t>(it.getPosition() - start);
        // Empty runs between separators are never stored; elements past kMaxElements are scanned
        // but dropped.
        if (count > 0 && mSize < kMaxElements) mElements[mSize++] = Text(start, count);
    }
}

TextPath::TextPath(const char* text, char separator)
{
    split(text, separatorCodePoint(separator));
}

TextPath::TextPath(const char* text, char32_t separator)
{
    split(text, separator);
}

TextPath::TextPath(const Text& text)
{
    // Only bytes before the first NUL are split, since split measures with strlen.
    split(text.getText(), U'/');
}

TextPath::TextPath(TextPath&& other) noexcept : mSize(other.mSize), mRoot(other.mRoot)
{
    // Every slot is moved, not just the first mSize, so the source ends with all slots empty.
    for (size_t i = 0; i < kMaxElements; ++i)
        mElements[i] = std::move(other.mElements[i]);
    other.mSize = 0;
    other.mRoot = false;
}

TextPath& TextPath::operator=(TextPath&& other) noexcept
{
    if (this == &other) return *this;
    for (size_t i = 0; i < kMaxElements; ++i)
        mElements[i] = std::move(other.mElements[i]);
    mSize = other.mSize;
    mRoot = other.mRoot;
    other.mSize = 0;
    other.mRoot = false;
    return *this;
}

TextPath TextPath::fromText(const char* text)
{
    return TextPath(text, '/');
}

TextPath TextPath::fromNativeText(const Text& text)
{
    return TextPath(text.getText(), '\\');
}

Text TextPath::toText(char separator) const
{
    return joinElements(mElements, mSize, separator, false);
}

Text TextPath::toFileSystemText() const
{
    return joinElements(mElements, mSize, '/', mRoot);
}

TextPath TextPath::join(const TextPath& a, const TextPath& b)
{
    // The copy keeps a's root; b's root is ignored, and append drops b's elements once 15 are
    // held.
    TextPath result(a);
    for (size_t i = 0; i < b.mSize; ++i)
        result.append(b.mElements[i]);
    return result;
}

TextPath TextPath::parent() const
{
    TextPath result;
    // The root stays, so the parent of "/a" is the empty rooted path.
    result.mRoot = mRoot;
    for (size_t i = 0; i + 1 < mSize; ++i)
        result.mElements[result.mSize++] = mElements[i];
    return result;
}

const Text& TextPath::last() const
{
    // A function-local static gives the empty path a reference that stays valid after return.
    static const Text empty;
    return mSize ? mElements[mSize - 1] : empty;
}

void TextPath::append(const Text& element)
{
    if (mSize < kMaxElements) mElements[mSize++] = element;
}

void TextPath::append(Text&& element)
{
    if (mSize < kMaxElements) mElements[mSize++] = std::move(element);
}

bool operator==(const TextPath& a, const TextPath& b)
{
    if (a.mSize != b.mSize) return false;
    for (size_t i = 0; i < a.mSize; ++i)
        if (a.mElements[i] != b.mElements[i]) return false;
    return true;
}

} // namespace kq
