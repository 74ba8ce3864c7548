/*
 * Works out the per-user data folder. An absolute XDG_DATA_HOME is used as it is. Otherwise the
 * home folder gets .local/share appended; that folder comes from $HOME, or from the account
 * database when $HOME is not absolute. A path with more elements than a TextPath holds gives an
 * empty result.
 */
#if !defined(_WIN32)

#include "core/linux/LinuxUserFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/files/UserFileLocations.h"

namespace kq
{

namespace
{
bool isAbsolute(const char* path)
{
    return path && path[0] == '/';
}

// The number of non-empty '/'-separated elements, to refuse a folder that a text path would cut.
size_t elementCount(const char* path)
{
    size_t count = 0;
    for (const char* p = path; *p; ++p)
    {
        // An element starts at each non-slash character that is first or follows a slash, so
        // "//a/b/" counts 2 and "/" counts 0.
        if (*p != '/' && (p == path || p[-1] == '/')) ++count;
    }
    return count;
}

// The home folder of the account, for processes started without $HOME.
std::string accountHome()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the size has no fixed limit, and 16384 bytes is used then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return found->pw_dir ? std::string(found->pw_dir) : std::string();
}
} // namespace

TextPath linuxDataFolder(const char* xdgDataHome, const char* home)
{
    if (isAbsolute(xdgDataHome))
    {
        if (elementCount(xdgDataHome) > TextPath::kMaxElements) return {};
        return TextPath(xdgDataHome, '/');
    }
    // The + 2 leaves room for the ".local" and "share" elements appended below.
    if (!isAbsolute(home) || elementCount(home) + 2 > TextPath::kMaxElements) return {};
    TextPath folder(home, '/');
    folder.append(Text(".local"));
    folder.append(Text("share"));
    return folder;
}

TextPath getApplicationDataFolder()
{
    const char* home = std::getenv("HOME");
    if (isAbsolute(home)) return linuxDataFolder(std::getenv("XDG_DATA_HOME"), home);
    const std::string fromAccount = accountHome();
    return linuxDataFolder(std::getenv("XDG_DATA_HOME"), fromAccount.c_str());
}

} // namespace kq

#endif // !_WIN32
