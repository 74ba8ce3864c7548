#pragma once

// Loading of the tuning named by a "scale_file" value from the user's scales folder.

#include <functional>
#include <string>

#include "core/text/Text.h"
#include "synth/tuning/TuningTable.h"

// [main-thread] The table for a scale name such as "folder/name.scl" (or
// "folder/name", ".scl" then being added): the scale file of kind "scales" of
// maker and product, and, only when the name ends in exactly ".scl", the
// mapping file beside it named by kbmNameForScale. A scale file that is
// missing, unsafely named (".." elements, a root), larger than
// kMaxScalaTextBytes or not parseable gives "12-equal"; a missing or
// unreadable mapping file gives the scale under the default mapping. A scale or
// mapping file that is there but refused (too large, not parseable, a mapping
// that does not fit the scale) gives one warning line saying which and why.
TuningTable loadUserScale(const kq::Text& maker, const kq::Text& product, const kq::Text& scaleName,
                          const std::function<void(const std::string& text)>& warn = {});
