/*
 * Maps text paths to std::filesystem paths and gives whole-file reads and writes on them. Both
 * reads go through readWholeFile, which takes only regular files and gives up once the size cap
 * would be passed; readTextFile then folds CR LF to LF in place. Both writes go through
 * replaceFileContent, which writes a dot-named temporary beside the target and renames it over the
 * target. The path helpers rebuild a path element by element, and a new last element is split at
 * '/'.
 */
#include "core/files/FileAccess.h"

#include <atomic>
#include <fstream>
#include <string>
#include <system_error>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "core/files/FileFilter.h"
#include "core/text/TextUtils.h"

namespace kq
{

namespace fs = std::filesystem;

namespace
{
fs::path pathFromUtf8(const char* bytes, size_t length)
{
    // Going through char8_t makes std::filesystem read the bytes as UTF-8 rather than in the
    // narrow locale encoding.
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(bytes), length));
}

// Reads the whole file into bytes; false on any failure or when it is too large.
bool readWholeFile(const TextPath& path, std::vector<uint8_t>& bytes)
{
    try
    {
        // Regular files only: a FIFO or a device could block or never end.
        const fs::path file = toFilesystemPath(path);
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) return false;
        std::ifstream in(file, std::ios::binary);
        if (!in) return false;
        std::vector<uint8_t> content;
        char chunk[16384];
        for (;;)
        {
            in.read(chunk, sizeof chunk);
            const std::streamsize got = in.gcount();
            if (got > 0)
            {
                // The cap is checked before inserting, so the content never grows past it: a file
                // of exactly kMaxReadFileBytes is read, and one byte more fails.
                if (content.size() + static_cast<size_t>(got) > kMaxReadFileBytes) return false;
                content.insert(content.end(), chunk, chunk + got);
            }
            // A short final read sets both eof and fail, so eof is tested first to keep the last
            // partial chunk as a success; fail without eof is a read error.
            if (in.eof()) break;
            if (!in) return false;
        }
        // The result is swapped in only after a full read, so every false return leaves the
        // caller's vector as it was.
        bytes.swap(content);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// Writes the bytes into a hidden file beside the target, then renames it over the target.
bool replaceFileContent(const TextPath& path, const char* data, size_t size)
{
    if (path.empty()) return false;
    try
    {
        std::error_code ec;
        fs::path target = toFilesystemPath(path);
        // A link is followed, so that the file it names gets the content and the link stays.
        if (fs::is_symlink(target, ec))
        {
            const fs::path resolved = fs::canonical(target, ec);
            // If canonical fails (a dangling link, for one), the link's own path stays the target.
            if (!ec) target = resolved;
        }
        // The process id and a per-process counter give each call its own temporary name, such as
        // ".kqtmp-4121-0" and then ".kqtmp-4121-1"; on Windows the id is 0, so only the counter
        // differs.
        static std::atomic<unsigned> counter{0};
#if defined(_WIN32)
        const unsigned long process = 0;
#else
        const unsigned long process = static_cast<unsigned long>(getpid());
#endif
        // Only a regular file is replaced, and only one that may be written.
        const fs::file_status existing = fs::status(target, ec);
        // A target that does not exist yet is allowed; the rename below then creates it.
        if (fs::exists(existing))
        {
            if (!fs::is_regular_file(existing)) return false;
#if !defined(_WIN32)
            if (access(target.c_str(), W_OK) != 0) return false;
#endif
        }
        // A short name that starts with '.', so that file collections pass it over.
        fs::path temporary = target;
        temporary.replace_filename(".kqtmp-" + std::to_string(process) + "-" +
                                   std::to_string(counter++));
        bool written = false;
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            if (!out) return false;
            out.write(data, static_cast<std::streamsize>(size));
            out.close();
            // close flushes the stream, so checking fail after it also catches errors from the
            // final flush.
            written = !out.fail();
        }
        if (written)
        {
            // The replacement keeps the permissions of the file it replaces.
            if (fs::is_regular_file(existing))
                fs::permissions(temporary, existing.permissions(), ec);
            fs::rename(temporary, target, ec);
            if (!ec) return true;
        }
        // Reached after a failed write or a failed rename; a failure to remove the temporary is
        // absorbed by ec.
        fs::remove(temporary, ec);
        return false;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// The path followed by the elements of the name split at '/'.
TextPath splitNameInto(TextPath path, const Text& name)
{
    const TextPath parts(name);
    for (const Text& element : parts)
        path.append(element);
    return path;
}
} // namespace

fs::path toFilesystemPath(const TextPath& path)
{
    const Text text = path.toFileSystemText();
    return pathFromUtf8(text.getText(), text.lengthInBytes());
}

bool fileExists(const TextPath& path)
{
    const fs::file_status status = fs::status(toFilesystemPath(path));
    return status.type() != fs::file_type::none && status.type() != fs::file_type::not_found;
}

bool isDirectory(const TextPath& path)
{
    return fs::status(toFilesystemPath(path)).type() == fs::file_type::directory;
}

bool createFile(const TextPath& path)
{
    if (path.empty()) return false;
    try
    {
        const fs::path target = toFilesystemPath(path);
        std::error_code ec;
        // A bare file name has no parent path, so no folders are made for it.
        if (target.has_parent_path())
        {
            fs::create_directories(target.parent_path(), ec);
            if (ec) return false;
        }
        {
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            if (!out) return false;
        }
        // The stream is already closed here; success is whatever the file system reports
        // afterwards.
        return fileExists(path);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool createFolder(const TextPath& path)
{
    if (path.empty()) return false;
    try
    {
        const fs::path target = toFilesystemPath(path);
        std::error_code ec;
        // The error is ignored because a folder that already exists is fine; is_directory
        // afterwards decides the result.
        fs::create_directories(target, ec);
        return fs::is_directory(target, ec);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool readBinaryFile(const TextPath& path, std::vector<uint8_t>& bytes)
{
    return readWholeFile(path, bytes);
}

bool readTextFile(const TextPath& path, Text& text)
{
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes)) return false;
    // CR LF becomes LF, as the platforms' text mode reads it.
    size_t out = 0;
    for (size_t in = 0; in < bytes.size(); ++in)
    {
        // Only a CR directly followed by LF is dropped; a lone CR stays. The bytes 'a', CR, LF,
        // 'b' become 'a', LF, 'b' with out = 3, and writing at out never overtakes reading at in.
        if (bytes[in] == '\r' && in + 1 < bytes.size() && bytes[in + 1] == '\n') continue;
        bytes[out++] = bytes[in];
    }
    try
    {
        text = Text(reinterpret_cast<const char*>(bytes.data()), out);
    }
    catch (const std::exception&)
    {
        return false;
    }
    return true;
}

bool writeBinaryFile(const TextPath& path, const std::vector<uint8_t>& bytes)
{
    return replaceFileContent(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool writeTextFile(const TextPath& path, const Text& text)
{
#if defined(_WIN32)
    std::string converted;
    converted.reserve(text.lengthInBytes());
    // Every LF gets a CR before it, so the 3 bytes "a\nb" are written as the 4 bytes "a\r\nb".
    for (size_t i = 0; i < text.lengthInBytes(); ++i)
    {
        if (text.getText()[i] == '\n') converted.push_back('\r');
        converted.push_back(text.getText()[i]);
    }
    return replaceFileContent(path, converted.data(), converted.size());
#else
    return replaceFileContent(path, text.getText(), text.lengthInBytes());
#endif
}

Text toNativePathText(const TextPath& path)
{
#if defined(_WIN32)
    return path.toText('\\');
#else
    return path.toFileSystemText();
#endif
}

TextPath fromNativePathText(const Text& text)
{
#if defined(_WIN32)
    return TextPath::fromNativeText(text);
#else
    return TextPath(text);
#endif
}

TextPath relativePath(const TextPath& base, const TextPath& path)
{
    // A shorter path cannot start with base. For example, base /a/b and path /a/b/c/d give c/d,
    // with no root.
    if (path.size() < base.size() || path.hasRoot() != base.hasRoot()) return path;
    for (size_t i = 0; i < base.size(); ++i)
    {
        if (base[i] != path[i]) return path;
    }
    TextPath result;
    for (size_t i = base.size(); i < path.size(); ++i)
        result.append(path[i]);
    return result;
}

TextPath stripExtension(const TextPath& path)
{
    // The parent keeps the root, and the stripped last element is split at '/' back into it.
    return splitNameInto(path.parent(), stripFileExtension(path.last()));
}

TextPath withExtension(const TextPath& path, const Text& extension)
{
    return splitNameInto(path.parent(), concat(stripFileExtension(path.last()), ".", extension));
}

TextPath ensureExtension(TextPath chosen, const Text& defaultName, const Text& filterSpec)
{
    if (chosen.empty()) return chosen;
    if (getFileExtension(chosen.last()).lengthInBytes() > 0) return chosen;
    Text extension = getFileExtension(defaultName);
    // The filter text is consulted only when the default name gives no extension.
    if (extension.lengthInBytes() == 0 && filterSpec.lengthInBytes() > 0)
    {
        const std::string spec(filterSpec.getText(), filterSpec.lengthInBytes());
        for (const FileFilter& filter : parseFileFilters(spec))
        {
            if (!filter.extensions.empty())
            {
                extension = Text(filter.extensions.front().c_str());
                break;
            }
        }
    }
    if (extension.lengthInBytes() == 0) return chosen;
    TextPath result = chosen.parent();
    // The extension joins the last element as one element, so chosen /x/song with the default name
    // "init.kqpreset" gives /x/song.kqpreset.
    result.append(concat(chosen.last(), ".", extension));
    return result;
}

} // namespace kq
