#pragma once

// Conversion of rate-derived lengths to integer counts that cannot overflow:
// truncation toward zero, saturated to the int32 range, NaN as 0.

#include <cstdint>
#include <limits>

namespace kq
{

inline int32_t truncateToInt32(double x)
{
    if (!(x == x)) return 0;
    if (x >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (x <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

} // namespace kq
