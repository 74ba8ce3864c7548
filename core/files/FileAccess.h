#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/text/Text.h"
#include "core/text/TextPath.h"

namespace kq
{

// Whole-file access for text paths. A path with a root is absolute on the file system; one
// without is relative to the working directory, so paths under the user folders always carry
// their root. Reads and writes report their real outcome and never throw. [main-thread]

// The separator of native path text: '\' on Windows, '/' elsewhere.
#if defined(_WIN32)
constexpr char kNativePathSeparator = '\\';
#else
constexpr char kNativePathSeparator = '/';
#endif

// Largest file that readBinaryFile and readTextFile accept, in bytes.
constexpr uint64_t kMaxReadFileBytes = 512ull << 20;

// The file-system path of a text path (UTF-8 elements joined with '/', led by '/' when the path
// has a root).
std::filesystem::path toFilesystemPath(const TextPath& path);

// True unless the path's status is none or not found (a missing parent folder, or a parent that
// is a file, counts as not found). Other failures of the status query throw
// std::filesystem::filesystem_error.
bool fileExists(const TextPath& path);

// True when the path names a folder. Throws like fileExists.
bool isDirectory(const TextPath& path);

// Creates the file's missing parent folders and the file itself, truncating an existing file to
// zero length. True when the file exists afterwards; false (never a throw) when a folder or the
// file could not be made.
bool createFile(const TextPath& path);

// Creates the folder and its missing parents. True when the path names a folder afterwards
// (one already there included); false (never a throw) for an empty path or when a folder could
// not be made, a file in its place included.
bool createFolder(const TextPath& path);

// Replaces the bytes with the whole file's content. False when the file is missing, is not a
// regular file, cannot be opened or read, or is larger than kMaxReadFileBytes; the vector is then
// untouched.
bool readBinaryFile(const TextPath& path, std::vector<uint8_t>& bytes);

// Replaces the text with the file's content, CR LF line ends read as LF (no check of the
// encoding). False as readBinaryFile; the text is then untouched.
bool readTextFile(const TextPath& path, Text& text);

// Replaces the file's content with the bytes. The new content goes to a hidden file beside it
// that then replaces the file, so a failed write leaves the old content whole; the replaced file
// keeps its permissions, and a symbolic link is followed. Parent folders are not created. False
// when the file could not be written completely, when it exists but may not be written, or when
// the path names something other than a regular file.
bool writeBinaryFile(const TextPath& path, const std::vector<uint8_t>& bytes);

// As writeBinaryFile, with the text's bytes; line ends are written as the platform's text files
// have them (LF here, CR LF on Windows).
bool writeTextFile(const TextPath& path, const Text& text);

// The path as native text: on Windows the elements joined with '\'; elsewhere joined with '/',
// led by '/' when the path has a root.
Text toNativePathText(const TextPath& path);
// Native path text split at the native separator; a leading '/' sets the root.
TextPath fromNativePathText(const Text& text);

// The elements of path after those of base when base (with the same root) is a prefix of it,
// without a root; empty when the two are equal; path unchanged otherwise.
TextPath relativePath(const TextPath& base, const TextPath& path);

// The path whose last element has lost its extension (from its last '.'); a last element that
// starts with '.' and holds no other '.' is removed.
TextPath stripExtension(const TextPath& path);

// The path whose last element is its stripped name, '.', and the extension.
TextPath withExtension(const TextPath& path, const Text& extension);

// The chosen path given an extension when its last element has none: the default file name's,
// else the first extension of the first filter of the filter text that lists any
// ("Preset files:kqpreset"). An empty path, or one whose last element has an extension, is
// returned unchanged.
TextPath ensureExtension(TextPath chosen, const Text& defaultName, const Text& filterSpec);

} // namespace kq
