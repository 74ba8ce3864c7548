#pragma once

#include <string>
#include <string_view>

#include "core/text/Text.h"

namespace kq
{

// Name orders.

// Each ASCII letter followed by one of the 13 combining marks (U+0300..U+0304, U+0306..U+0308,
// U+030A..U+030C, U+0327, U+0328) that composes with it becomes its precomposed letter. A text
// without the bytes 0xCC or 0xCD is returned unchanged, malformed or not.
Text composeCombiningMarks(const Text& text);

// The order of file and preset names: by base letter ignoring accents; at the first position
// where only case differs the lower-case letter comes first; accents only break a tie between
// names otherwise equal. An invalid code point ends the comparison with false.
bool collateLess(const Text& a, const Text& b);

// Numeric-aware byte order: runs of ASCII digits compare by value (leading zeros ignored, so a01
// and a1 are equivalent), other bytes by unsigned value; case-sensitive.
bool naturalTextLess(std::string_view a, std::string_view b);
bool naturalTextLess(const Text& a, const Text& b);
inline bool naturalTextLess(const char* a, const char* b)
{
    return naturalTextLess(std::string_view(a ? a : ""), std::string_view(b ? b : ""));
}
inline bool naturalTextLess(const std::string& a, const std::string& b)
{
    return naturalTextLess(std::string_view(a), std::string_view(b));
}

} // namespace kq
