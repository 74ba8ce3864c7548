#pragma once

#include "core/text/Symbol.h"
#include "core/text/Text.h"
#include "core/text/TextPath.h"

namespace kq
{

// Where each kind of user file lives, below the platform's per-user data folder:
//
//   kind        folder                       extension
//   "presets"   maker / product              "kqpreset"
//   "scales"    maker / "Scales"             "scl"
//   "mappings"  maker / product              "kbm"
//   "partials"  maker / product / "Partials" "kelto"
//   "defaults"  maker / "Defaults"           "json"
//   "samples"   maker / product / "Samples"  none
//   any other   maker / product              none
//
// The maker's and the product's names are split at '/' into folder names. Nothing here touches
// the disk beyond asking where the data folder is. [main-thread]

// The platform's per-user data folder, absolute; empty when it cannot be found. Defined by the
// platform's file (LinuxUserFolder.cpp).
TextPath getApplicationDataFolder();

// The kind's file extension without the dot; empty for kinds without one.
Text getUserFileExtension(Symbol kind);

// The kind's folder; empty when the data folder cannot be found or the folder's path would not
// fit in a text path.
TextPath getUserDataFolder(const Text& maker, const Text& product, Symbol kind);

// The full path of a file of the kind: the kind's folder, then the relative path, whose last
// element gets '.' and the kind's extension unless it already ends in exactly that extension
// (an empty relative path gives one element of '.' and the extension). Empty when the folder
// cannot be found or the result would not fit in a text path. The relative path is taken as it
// is: names from outside go through getSafeUserFilePath (SafeRelativePath.h).
TextPath getUserFilePath(const Text& maker, const Text& product, Symbol kind,
                         const TextPath& relative);

// The elements of a, then b, then c, with a's root; elements past the fifteenth are dropped.
TextPath joinTextPaths(const TextPath& a, const TextPath& b, const TextPath& c);

} // namespace kq
