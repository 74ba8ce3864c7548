#include "synth/tuning/UserScaleLoading.h"

#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/files/FileAccess.h"
#include "core/files/SafeRelativePath.h"
#include "core/text/TextPath.h"
#include "synth/tuning/ScalaFiles.h"

namespace
{

using Warn = std::function<void(const std::string& text)>;

void warnLine(const Warn& warn, const std::string& text)
{
    if (warn) warn(text);
}

// The file's text when it exists and is small enough to be a scale or mapping; a file too large
// is refused with a warning naming it.
bool readScalaFile(const kq::TextPath& path, kq::Text& text, const Warn& warn)
{
    if (path.empty() || !kq::fileExists(path)) return false;
    std::error_code ec;
    const auto size = std::filesystem::file_size(kq::toFilesystemPath(path), ec);
    if (ec) return false;
    if (size > kq::kMaxScalaTextBytes)
    {
        warnLine(warn, "scale: " + kq::toNativePathText(path).toString() + " is " +
                           std::to_string(size) + " bytes, too large to be read");
        return false;
    }
    return kq::readTextFile(path, text);
}

} // namespace

TuningTable loadUserScale(const kq::Text& maker, const kq::Text& product, const kq::Text& scaleName,
                          const Warn& warn)
{
    TuningTable table;
    try
    {
        const kq::TextPath sclPath = kq::getSafeUserFilePath(maker, product, "scales", scaleName);
        kq::Text scl;
        if (!readScalaFile(sclPath, scl, warn)) return table;

        // The mapping sits beside the scale: the scale path with ".kbm" in place of ".scl".
        // (A "scales" path for the mapping's own name would gain ".scl".)
        kq::Text kbm;
        kq::TextPath kbmPath;
        if (!kbmNameForScale(scaleName).empty())
        {
            kbmPath = kq::withExtension(sclPath, kq::Text("kbm"));
            if (!readScalaFile(kbmPath, kbm, warn)) kbm = kq::Text();
        }
        std::string why;
        if (!table.fromScala(scl, kbm, &why))
            warnLine(warn, "scale: " + kq::toNativePathText(sclPath).toString() +
                               (kbm.empty() ? std::string()
                                            : " with " + kq::toNativePathText(kbmPath).toString()) +
                               " refused (" + why + "); 12-equal used");
    }
    catch (const std::exception& e)
    {
        table.makeDefault(); // a file-system failure other than a missing file
        warnLine(warn, "scale: " + scaleName.toString() + " could not be read (" + e.what() +
                           "); 12-equal used");
    }
    return table;
}
