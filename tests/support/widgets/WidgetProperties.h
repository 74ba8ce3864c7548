#pragma once

// A widget's properties as its tests write them: the ones every case of a test
// gives, then the case's own.

#include <vector>

#include "core/values/PropertyTree.h"

namespace kq::test
{

// The base properties followed by the extra ones.
inline std::vector<NamedValue> withExtra(std::vector<NamedValue> base, const std::vector<NamedValue>& extra)
{
    base.insert(base.end(), extra.begin(), extra.end());
    return base;
}

} // namespace kq::test
