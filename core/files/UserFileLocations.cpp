/*
 * Maps a kind symbol's hash to its extension and its folder layout below the application data
 * folder. It then joins that folder with a relative path, adding the kind's extension to the last
 * element. The kind hashes are compile-time constants so that they can serve as switch cases.
 * getUserFilePath depends on getUserDataFolder for both the folder and its size check.
 */
#include "core/files/UserFileLocations.h"

#include "core/text/TextUtils.h"

namespace kq
{

namespace
{
constexpr uint64_t kPresets = Symbol::hashOnly("presets").getHash();
constexpr uint64_t kScales = Symbol::hashOnly("scales").getHash();
constexpr uint64_t kMappings = Symbol::hashOnly("mappings").getHash();
constexpr uint64_t kPartials = Symbol::hashOnly("partials").getHash();
constexpr uint64_t kDefaults = Symbol::hashOnly("defaults").getHash();
constexpr uint64_t kSamples = Symbol::hashOnly("samples").getHash();
} // namespace

Text getUserFileExtension(Symbol kind)
{
    switch (kind.getHash())
    {
    case kPresets:
        return Text("kqpreset");
    case kScales:
        return Text("scl");
    case kMappings:
        return Text("kbm");
    case kPartials:
        return Text("kelto");
    case kDefaults:
        return Text("json");
    default:
        // samples and unknown kinds have no extension, so getUserFilePath leaves their names as
        // given.
        return Text();
    }
}

TextPath joinTextPaths(const TextPath& a, const TextPath& b, const TextPath& c)
{
    return TextPath::join(TextPath::join(a, b), c);
}

TextPath getUserDataFolder(const Text& maker, const Text& product, Symbol kind)
{
    const TextPath appData = getApplicationDataFolder();
    if (appData.empty()) return {};
    const TextPath makerPath(maker);
    const TextPath productPath(product);

    TextPath base; // the maker's or the product's folder
    TextPath below;
    switch (kind.getHash())
    {
    case kScales:
        base = TextPath::join(appData, makerPath);
        below.append(Text("Scales"));
        break;
    case kDefaults:
        base = TextPath::join(appData, makerPath);
        below.append(Text("Defaults"));
        break;
    case kPartials:
        base = joinTextPaths(appData, makerPath, productPath);
        below.append(Text("Partials"));
        break;
    case kSamples:
        base = joinTextPaths(appData, makerPath, productPath);
        below.append(Text("Samples"));
        break;
    default:
        base = joinTextPaths(appData, makerPath, productPath);
        break;
    }
    // The count mirrors the switch: scales and defaults sit below the maker only, so the product's
    // elements are not counted for them.
    const bool withProduct = kind.getHash() != kScales && kind.getHash() != kDefaults;
    const size_t needed =
        appData.size() + makerPath.size() + (withProduct ? productPath.size() : 0) + below.size();
    // Checked before joining, since join drops elements past the limit and would give a shorter,
    // wrong folder.
    if (needed > TextPath::kMaxElements) return {};
    return TextPath::join(base, below);
}

TextPath getUserFilePath(const Text& maker, const Text& product, Symbol kind,
                         const TextPath& relative)
{
    TextPath folder = getUserDataFolder(maker, product, kind);
    if (folder.empty()) return {};
    // An empty relative path still adds one element, the '.' plus extension name, so it counts as
    // one.
    const size_t relativeCount = relative.empty() ? 1 : relative.size();
    if (folder.size() + relativeCount > TextPath::kMaxElements) return {};

    const Text extension = getUserFileExtension(kind);
    // The comparison is exact. For presets, "bright.KQPRESET" does not match "kqpreset" and
    // becomes "bright.KQPRESET.kqpreset".
    if (extension.lengthInBytes() == 0 ||
        (!relative.empty() && getFileExtension(relative.last()) == extension))
    {
        return TextPath::join(folder, relative);
    }
    TextPath result = TextPath::join(folder, relative.parent());
    result.append(concat(relative.last(), ".", extension));
    return result;
}

} // namespace kq
