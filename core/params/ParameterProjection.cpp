/*
 * Builds the pair of mappings between a parameter's normalized position in [0, 1] and its real
 * value from description fields. List units give one equal step per item. "log" gives an
 * exponential curve with an optional zero threshold, plus the offset. "bisquare" gives a
 * signed-square curve, and otherwise a straight map onto the range is used.
 */
#include "core/params/ParameterProjection.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/text/Path.h"
#include "core/text/Symbol.h"
#include "core/text/TextUtils.h"

namespace kq
{

namespace
{

// Absent: (0, 1); a float array: its first two floats (missing ones 0); any other type: (0, 0).
Interval readRange(const ParameterDescription& description)
{
    static const Path kRange("range");
    return description.intervalAt(kRange, {0.f, 1.f});
}

ParameterProjection makeListProjection(const ParameterDescription& description)
{
    static const Path kListItems("listitems"), kNumItems("num_items");
    ParameterProjection pair;
    size_t items = 0;
    // listitems wins over num_items, and a negative num_items counts as 0.
    if (description.has(kListItems))
        items = splitText(description.valueAt(kListItems).getTextValue(), U'/').size();
    else if (description.has(kNumItems))
        items = static_cast<size_t>(std::max(description.valueAt(kNumItems).getIntValue(), 0));
    if (items >= 2)
    {
        // Example: "sine/saw/square" gives 3 items, so normalized 0.5 maps to item 1, and item 2
        // maps back to 1.
        const float last = static_cast<float>(items - 1);
        pair.normalizedToReal = [last](float x) { return x * last; };
        pair.realToNormalized = [last](float y) { return y / last; };
    }
    else
    {
        // Fewer than two items would make last 0, so both directions use zeroCurve instead of
        // dividing by 0.
        pair.normalizedToReal = zeroCurve;
        pair.realToNormalized = zeroCurve;
    }
    return pair;
}

ParameterProjection makeLogProjection(float lo, float hi, float offset, bool zeroThresh)
{
    ParameterProjection pair;
    const Projection addOffset = [offset](float x) { return x + offset; };
    const Projection removeOffset = [offset](float y) { return y - offset; };
    // A zero-width range or a lo of 0 would divide by zero or take the log of 0 in the curves
    // below.
    const bool flat = (hi - lo == 0.f);
    const bool degenerate = flat || lo == 0.f;

    if (zeroThresh)
    {
        // Values under lo * 1.001 read as 0, so the bottom of the range maps to an exact zero:
        // with lo 0.01, x 0 gives 0 instead of 0.01.
        const float thresh = lo * 1.001f;
        Projection p, q;
        if (degenerate)
        {
            p = makeConstantProjection(lo);
            q = zeroCurve;
        }
        else
        {
            p = [lo, hi, thresh](float x)
            {
                const float r = std::pow(hi / lo, x) * lo;
                return r < thresh ? 0.f : r;
            };
            q = [lo, hi, thresh](float v)
            { return v < thresh ? 0.f : std::log(v / lo) / std::log(hi / lo); };
        }
        pair.normalizedToReal = compose(addOffset, std::move(p));
        pair.realToNormalized = compose(std::move(q), removeOffset);
        return pair;
    }

    // A shape over [0, 1] stretched onto the range, so lo * (hi / lo)^x up to rounding.
    Projection s, t;
    if (flat)
    {
        s = makeConstantProjection(lo);
        t = makeConstantProjection(lo);
    }
    else if (lo == 0.f)
    {
        s = zeroCurve;
        t = zeroCurve;
    }
    else
    {
        // s(0) = 0 and s(1) = 1; stretched onto [lo, hi], it gives lo * (hi / lo)^x, so lo 20, hi
        // 20000 and x 0.5 give about 632.
        s = [lo, hi](float u) { return (std::pow(hi / lo, u) - 1.f) * lo / (hi - lo); };
        // t inverts that: for a real value v = lo + (hi - lo) * u, it returns log(v / lo) / log(hi
        // / lo).
        t = [lo, hi](float u) { return std::log((lo + (hi - lo) * u) / lo) / std::log(hi / lo); };
    }
    pair.normalizedToReal =
        compose(addOffset, makeIntervalMappedProjection({0.f, 1.f}, {lo, hi}, std::move(s)));
    pair.realToNormalized =
        compose(makeIntervalMappedProjection({lo, hi}, {0.f, 1.f}, std::move(t)), removeOffset);
    return pair;
}

} // namespace

ParameterProjection makeParameterProjection(const ParameterDescription& description)
{
    static const Path kUnits("units"), kLog("log"), kZeroThresh("zero_thresh"),
        kBisquare("bisquare"), kOffset("offset");
    static const Symbol kList("list");

    const Symbol units(description.valueAt(kUnits).getTextValue());
    const bool isLog = description.boolAt(kLog, false);
    const bool zeroThresh = description.boolAt(kZeroThresh, false);
    const bool bisquare = description.boolAt(kBisquare, false);
    const Interval range = readRange(description);
    const float offset = description.valueAt(kOffset).getFloatValue();
    const float lo = range.first, hi = range.second;

    // Precedence is list units, then log, then bisquare, then linear; the offset read above is
    // applied only on the log path.
    if (units == kList) return makeListProjection(description);
    if (isLog) return makeLogProjection(lo, hi, offset, zeroThresh);

    ParameterProjection pair;
    if (bisquare)
    {
        // Bisquare pairs the linear range map with signedSquareCurve in one direction and
        // signedSqrtCurve in the other.
        pair.normalizedToReal = compose(signedSquareCurve, makeIntervalMap({0.f, 1.f}, {lo, hi}));
        pair.realToNormalized = compose(makeIntervalMap({lo, hi}, {0.f, 1.f}), signedSqrtCurve);
    }
    else
    {
        pair.normalizedToReal = makeIntervalMap({0.f, 1.f}, {lo, hi});
        pair.realToNormalized = makeIntervalMap({lo, hi}, {0.f, 1.f});
    }
    return pair;
}

} // namespace kq
