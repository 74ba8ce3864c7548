#include "synth/tuning/UserScaleLoading.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "core/files/FileAccess.h"
#include "core/files/SafeRelativePath.h"
#include "core/text/TextPath.h"
#include "synth/tuning/ScalaFiles.h"

namespace
{

// The file's text when it exists and is small enough to be a scale or mapping.
bool readScalaFile(const kq::TextPath& path, kq::Text& text)
{
    if (path.empty() || !kq::fileExists(path)) return false;
    std::error_code ec;
    const auto size = std::filesystem::file_size(kq::toFilesystemPath(path), ec);
    if (ec || size > kq::kMaxScalaTextBytes) return false;
    return kq::readTextFile(path, text);
}

} // namespace

TuningTable loadUserScale(const kq::Text& maker, const kq::Text& product, const kq::Text& scaleName)
{
    TuningTable table;
    try
    {
        const kq::TextPath sclPath = kq::getSafeUserFilePath(maker, product, "scales", scaleName);
        kq::Text scl;
        if (!readScalaFile(sclPath, scl)) return table;

        // The mapping sits beside the scale: the scale path with ".kbm" in place of ".scl".
        // (A "scales" path for the mapping's own name would gain ".scl".)
        kq::Text kbm;
        if (!kbmNameForScale(scaleName).empty())
        {
            const kq::TextPath kbmPath = kq::withExtension(sclPath, kq::Text("kbm"));
            if (!readScalaFile(kbmPath, kbm)) kbm = kq::Text();
        }
        table.fromScala(scl, kbm);
    }
    catch (const std::exception&)
    {
        table.makeDefault(); // a file-system failure other than a missing file
    }
    return table;
}
