/*
 * Builds projections as capturing lambdas held in std::function. Each one copies or moves its
 * inputs in, so the result stands alone once it is returned.
 */
#include "core/params/Projection.h"

#include <utility>

namespace kq
{

Projection makeConstantProjection(float c)
{
    return [c](float) { return c; };
}

Projection makeIntervalMap(Interval in, Interval out)
{
    // Example: in (0, 1) and out (20, 200) send x 0.5 to 180 * 0.5 + 20 = 110.
    if (in.first - in.second == 0.f) return makeConstantProjection(out.first);
    // Four floats: small and trivially copyable, so stored inside the std::function.
    return [i1 = in.first, i2 = in.second, o1 = out.first, o2 = out.second](float x)
    { return (o2 - o1) / (i2 - i1) * (x - i1) + o1; };
}

Projection makeIntervalMappedProjection(Interval in, Interval out, Projection inner)
{
    return [in, out, inner = std::move(inner)](float x)
    {
        const float d = in.second - in.first;
        // (x - i1) / d is split into two terms. For in (2, 4) and x 3: d is 2, and u is -1 + 1.5 =
        // 0.5.
        const float u = (-in.first) / d + (1.f / d) * x;
        return inner(u) * (out.second - out.first) + out.first;
    };
}

Projection compose(Projection f, Projection g)
{
    return [f = std::move(f), g = std::move(g)](float x) { return f(g(x)); };
}

} // namespace kq
