/*
 * Turns '/'-separated text into paths of symbols and builds new paths from old ones. The splitting
 * lives in split, which is shared by parse, hashOnly and findOnly. These differ only in how each
 * element gets its hash: registered, merely hashed, or looked up with a collision check. Every
 * operation that adds elements goes through a bound check, so results never hold more than 15
 * elements.
 */
#include "core/text/Path.h"

#include <cstring>
#include <stdexcept>

#include "core/text/SymbolRegistry.h"

namespace kq
{

namespace
{

// The symbol hash of a name read from outside, checked against the registry without registering.
uint64_t findOnlyHash(const char* bytes, size_t count)
{
    // An unknown hash is accepted as it stands; only a hash already registered under different
    // bytes throws.
    const uint64_t hash = symbolHash(bytes, count);
    const Text* known = SymbolRegistry::instance().findText(hash);
    // An empty element is compared by length alone, so memcmp never runs on zero bytes.
    if (known && (known->lengthInBytes() != count ||
                  (count != 0 && std::memcmp(known->getText(), bytes, count) != 0)))
        throw std::runtime_error("Symbol hash collision detected!");
    return hash;
}

} // namespace

template <typename K>
template <typename GenericPath<K>::Names kNames>
GenericPath<K> GenericPath<K>::split(const char* bytes, size_t count)
{
    GenericPath path;
    // A null pointer gives the empty path even when count is nonzero.
    if (!bytes) return path;
    size_t i = 0;
    while (i < count)
    {
        // Separators make no element, so "//a//b/" yields the two elements a and b.
        if (bytes[i] == '/')
        {
            ++i;
            continue;
        }
        const size_t start = i;
        // The scan still runs past the fifteenth element so that i advances, but those elements
        // are dropped unhashed and, under kRegister, unregistered.
        while (i < count && bytes[i] != '/')
            ++i;
        if (path.mSize < kMaxElements)
        {
            uint64_t hash;
            // The branch is chosen at compile time, so hashOnly never touches the registry's
            // mutex.
            if constexpr (kNames == Names::kRegister)
                hash = SymbolRegistry::instance().registerText(bytes + start, i - start);
            else if constexpr (kNames == Names::kFindOnly)
                hash = findOnlyHash(bytes + start, i - start);
            else
                hash = symbolHash(bytes + start, i - start);
            path.mElements[path.mSize++] = K::fromHash(hash);
        }
    }
    return path;
}

template <typename K> GenericPath<K> GenericPath<K>::parse(const char* bytes, size_t count)
{
    return split<Names::kRegister>(bytes, count);
}

template <typename K> GenericPath<K> GenericPath<K>::parse(const char* text)
{
    return text ? split<Names::kRegister>(text, std::strlen(text)) : GenericPath();
}

template <typename K> GenericPath<K> GenericPath<K>::hashOnly(const char* bytes, size_t count)
{
    return split<Names::kHashOnly>(bytes, count);
}

template <typename K> GenericPath<K> GenericPath<K>::hashOnly(const char* text)
{
    return text ? split<Names::kHashOnly>(text, std::strlen(text)) : GenericPath();
}

template <typename K> GenericPath<K> GenericPath<K>::findOnly(const char* bytes, size_t count)
{
    return split<Names::kFindOnly>(bytes, count);
}

template <typename K> GenericPath<K> GenericPath<K>::findOnly(const char* text)
{
    return text ? split<Names::kFindOnly>(text, std::strlen(text)) : GenericPath();
}

template <typename K> GenericPath<K>::GenericPath(const char* text) : GenericPath(parse(text)) {}

template <typename K>
GenericPath<K>::GenericPath(const Text& text)
    : GenericPath(parse(text.getText(), text.lengthInBytes()))
{
}

// The symbol's text is split again, so the elements it yields are registered as well.
template <typename K> GenericPath<K>::GenericPath(K symbol) : GenericPath(symbol.getText()) {}

template <typename K> Text GenericPath<K>::toText(char separator) const
{
    // The early return also keeps the (mSize - 1) below from wrapping around on an empty path.
    if (mSize == 0) return Text();
    // A separator byte of 0x80 or above is no code point of its own.
    const char* sep = &separator;
    size_t sepLength = 1;
    if (static_cast<unsigned char>(separator) >= 0x80)
    {
        sep = "\xE2\x98\xB9";
        sepLength = 3;
    }
    // The exact length is summed first so the buffer allocates once; for "ab","c" with '/' it is 2
    // + 1 + 1 = 4.
    size_t total = 0;
    for (size_t i = 0; i < mSize; ++i)
        total += mElements[i].getText().lengthInBytes();
    total += (mSize - 1) * sepLength;
    std::vector<char> buffer;
    buffer.reserve(total);
    for (size_t i = 0; i < mSize; ++i)
    {
        if (i > 0) buffer.insert(buffer.end(), sep, sep + sepLength);
        const Text& t = mElements[i].getText();
        buffer.insert(buffer.end(), t.getText(), t.getText() + t.lengthInBytes());
    }
    return Text(buffer.data(), buffer.size());
}

template <typename K> GenericPath<K> GenericPath<K>::tail() const
{
    GenericPath result;
    // Copying starts at index 1, so a path of 0 or 1 elements yields the empty path.
    for (size_t i = 1; i < mSize; ++i)
        result.mElements[result.mSize++] = mElements[i];
    return result;
}

template <typename K> GenericPath<K> GenericPath<K>::operator+(const GenericPath& other) const
{
    GenericPath result(*this);
    // Going through append drops the overflow: 10 elements plus 10 gives the first 15.
    for (size_t i = 0; i < other.mSize; ++i)
        result.append(other.mElements[i]);
    return result;
}

template class GenericPath<Symbol>;

Path pathFromText(const Text& text)
{
    return Path(text);
}

Text pathText(const Path& path)
{
    return path.toText('/');
}

Path substitutePathSymbol(const Path& path, Symbol symbol, const Path& replacement)
{
    Path result;
    for (Symbol element : path)
    {
        if (element == symbol)
            result = result + replacement;
        else
            result.append(element);
    }
    return result;
}

Path relativePath(const Path& base, const Path& path)
{
    // A base that is longer than the path, or that differs anywhere, returns the path unchanged;
    // for example, base a/x with path a/b/c gives a/b/c, and base a/b gives c.
    if (path.getSize() < base.getSize()) return path;
    for (size_t i = 0; i < base.getSize(); ++i)
        if (base[i] != path[i]) return path;
    Path result;
    for (size_t i = base.getSize(); i < path.getSize(); ++i)
        result.append(path[i]);
    return result;
}

Path pathWithoutFirst(const Path& path, size_t count)
{
    Path r;
    // A count at or above the size leaves the loop empty.
    for (size_t i = count; i < path.size(); ++i)
        r.append(path[i]);
    return r;
}

Path pathWithoutLast(const Path& path)
{
    Path r;
    // The comparison is written as i + 1 < size so an empty path cannot underflow size - 1.
    for (size_t i = 0; i + 1 < path.size(); ++i)
        r.append(path[i]);
    return r;
}

} // namespace kq
