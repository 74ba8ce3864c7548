/*
 * Checks and builds relative paths from outside names, element by element, with one shared element
 * test. It then resolves a checked name to the user file location of a kind.
 */
#include "core/files/SafeRelativePath.h"

#include <cstring>

#include "core/files/UserFileLocations.h"

namespace kq
{

namespace
{
bool isSafeElement(const char* bytes, size_t length)
{
    if (length == 0 || length > kMaxSafeElementBytes) return false;
    if ((length == 1 && bytes[0] == '.') || (length == 2 && bytes[0] == '.' && bytes[1] == '.'))
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = bytes[i];
        if (c == '\0' || c == '/' || c == '\\') return false;
#if defined(_WIN32)
        if (c == ':') return false;
#endif
    }
    return true;
}
} // namespace

bool isSafeRelativePath(const TextPath& path)
{
    if (path.empty() || path.hasRoot()) return false;
    for (const Text& element : path)
    {
        if (!isSafeElement(element.getText(), element.lengthInBytes())) return false;
    }
    return true;
}

TextPath safeRelativePath(const Text& name)
{
    const char* bytes = name.getText();
    const size_t length = name.lengthInBytes();
    if (length == 0 || bytes[0] == '/' || bytes[0] == '\\') return {};
    TextPath result;
    size_t start = 0;
    // Running while start <= length reaches the element after a final '/'. So "a/" ends in an
    // empty element and is refused as a whole.
    while (start <= length)
    {
        const char* slash =
            static_cast<const char*>(std::memchr(bytes + start, '/', length - start));
        const size_t end = slash ? static_cast<size_t>(slash - bytes) : length;
        if (!isSafeElement(bytes + start, end - start)) return {};
        // Checked before appending, so a name with more elements than a text path holds is refused
        // as a whole rather than cut.
        if (result.size() == TextPath::kMaxElements) return {};
        result.append(Text(bytes + start, end - start));
        start = end + 1;
    }
    return result;
}

TextPath getSafeUserFilePath(const Text& maker, const Text& product, Symbol kind, const Text& name)
{
    const TextPath relative = safeRelativePath(name);
    // The empty path stands for a refused name, so no user folder is looked up for it.
    if (relative.empty()) return {};
    return getUserFilePath(maker, product, kind, relative);
}

} // namespace kq
