#pragma once

#include <cstddef>

#include "core/text/Symbol.h"
#include "core/text/Text.h"
#include "core/text/TextPath.h"

namespace kq
{

// Names that come from outside (preset and scale names, a stored "current_patch", pasted or
// loaded text) are resolved through these, so that they can only ever address a file inside
// the folder they are joined to.

// Longest path element accepted, in bytes (the usual file-name limit).
constexpr size_t kMaxSafeElementBytes = 255;

// True when the path has no root and every element is a plain name: not empty, not "." or "..",
// at most kMaxSafeElementBytes, no NUL, '/' or '\'; on Windows also no ':' (drive names and
// alternate streams). The empty path is not safe.
bool isSafeRelativePath(const TextPath& path);

// The name split at '/' into a relative path, or the empty path when the name is empty, holds a
// NUL byte, starts with '/' or '\', has an empty element ("a//b"), an element that is not
// safe as above, or more elements than a text path holds.
TextPath safeRelativePath(const Text& name);

// getUserFilePath for a name from outside: the empty path when safeRelativePath refuses the name
// or the user folder cannot be found.
TextPath getSafeUserFilePath(const Text& maker, const Text& product, Symbol kind, const Text& name);

} // namespace kq
