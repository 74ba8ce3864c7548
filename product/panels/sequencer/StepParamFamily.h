#pragma once

// A family of numbered step parameters: step i is the prefix text followed by
// the decimal number i ("seq/value" gives "seq/value0" ... "seq/value15"). The
// paths are built once per prefix, so that drawing and gestures never build
// symbols. [main-thread]

#include <array>

#include "core/text/Path.h"
#include "core/text/Text.h"
#include "core/values/Value.h"

namespace kq
{

class StepParamFamily
{
public:
    // The step arrays of the sequencer widgets hold this many steps.
    static constexpr int kMaxSteps = 16;

    // Takes the prefix from a widget property; anything but a non-empty text
    // leaves the family empty (it knows no path and its paths are empty).
    void setPrefix(const Value& prefixProperty);
    bool empty() const { return mPrefix.lengthInBytes() == 0; }
    const Text& prefix() const { return mPrefix; }

    // Step i's path, i limited to 0 ... kMaxSteps - 1.
    const Path& path(int i) const;

    // The path's '/'-joined text without its trailing decimal digits is the
    // prefix: "seq/value12" and "seq/value" belong to "seq/value".
    bool knows(const Path& param) const;

    // The number written by the trailing decimal digits of the path's text;
    // -1 when it ends in none (or the number has more than six digits).
    static int trailingNumber(const Path& param);

private:
    Text mPrefix;
    std::array<Path, kMaxSteps> mPaths{};
};

} // namespace kq
