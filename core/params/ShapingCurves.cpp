/*
 * Builds split curves, which run the in-curve on the lower half of the input and the out-curve on
 * the upper half, each squeezed into half of the output.
 */
#include "core/params/ShapingCurves.h"

#include <utility>

namespace kq
{

namespace
{
template <typename In, typename Out>
float evalSplit(const In& inCurve, const Out& outCurve, float x)
{
    // x of exactly 0.5 already takes the out half and gives 0.5 * out(0) + 0.5.
    return x < 0.5f ? 0.5f * inCurve(2.f * x) : 0.5f * outCurve(2.f * x - 1.f) + 0.5f;
}
} // namespace

Projection detail::splitCurveOf(const Projection& inCurve, const Projection& outCurve)
{
    // The library's curves are process-lifetime constants: hold them by address.
    return [in = &inCurve, out = &outCurve](float x) { return evalSplit(*in, *out, x); };
}

Projection splitCurve(Projection inCurve, Projection outCurve)
{
    return [in = std::move(inCurve), out = std::move(outCurve)](float x)
    { return evalSplit(in, out, x); };
}

} // namespace kq
