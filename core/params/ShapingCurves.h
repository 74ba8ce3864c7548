#pragma once

#include <cmath>

#include "core/params/Projection.h"

// The library's fixed shaping curves and window shapes. Each is an immutable
// constant projection, nominally over [0, 1]; formulas are applied to any input
// as written (no clamping unless stated). Single-precision arithmetic throughout.
// They are inline variables of this header, so any global that includes it may
// use them during its own initialisation.

namespace kq
{

namespace detail
{
// The split of the library's own in- and out-curve constants (referred to, not copied).
Projection splitCurveOf(const Projection& inCurve, const Projection& outCurve);
} // namespace detail

// x < 0.5: 0.5 * in(2x); x >= 0.5: 0.5 * out(2x - 1) + 0.5. Copies its arguments.
Projection splitCurve(Projection inCurve, Projection outCurve);

// 0 for every input
inline const Projection zeroCurve{[](float) { return 0.f; }};
// x
inline const Projection identityCurve{[](float x) { return x; }};
// x^2
inline const Projection squareCurve{[](float x) { return x * x; }};
// 1 - x
inline const Projection flipCurve{[](float x) { return 1.f - x; }};
// 0 below 0, 1 above 1, x otherwise
inline const Projection clampCurve{[](float x) { return x < 0.f ? 0.f : (x > 1.f ? 1.f : x); }};
// 3x^2 - 2x^3
inline const Projection smoothstepCurve{[](float x) { return 3.f * x * x - 2.f * x * x * x; }};
// 4(x - 0.5)^3 + 0.5: through (0, 0), (0.5, 0.5), (1, 1), flat at 0.5
inline const Projection cubicCenterCurve{[](float x)
                                         {
                                             const float c = x - 0.5f;
                                             return 4.f * c * c * c + 0.5f;
                                         }};
// 2^(-10 (2x - 1)^2): 1 at 0.5, 2^-10 at 0 and 1
inline const Projection bellCurve{[](float x)
                                  {
                                      const float e =
                                          (2.f * x - 1.f) * (-20.f * x) - (-20.f * x + 10.f);
                                      return std::pow(2.f, e);
                                  }};
// 1 - (x - 1)^2
inline const Projection quadOutCurve{[](float x)
                                     {
                                         const float c = x - 1.f;
                                         return 1.f - c * c;
                                     }};
// x^2 (its own constant, equal in value to squareCurve)
inline const Projection quadInCurve{[](float x) { return x * x; }};
inline const Projection quadInOutCurve{detail::splitCurveOf(quadInCurve, quadOutCurve)};
// 1 - (1 - x)^3
inline const Projection cubicOutCurve{[](float x)
                                      {
                                          const float c = 1.f - x;
                                          return 1.f - c * c * c;
                                      }};
// x^3
inline const Projection cubicInCurve{[](float x) { return x * x * x; }};
inline const Projection cubicInOutCurve{detail::splitCurveOf(cubicInCurve, cubicOutCurve)};
// 1 - (x - 1)^4
inline const Projection quarticOutCurve{[](float x)
                                        {
                                            const float c = (x - 1.f) * (x - 1.f);
                                            return 1.f - c * c;
                                        }};
// x^4, as (x x)(x x)
inline const Projection fourthPowerCurve{[](float x) { return (x * x) * (x * x); }};
inline const Projection quarticInOutCurve{detail::splitCurveOf(fourthPowerCurve, quarticOutCurve)};
// 3x - 2x^2: 0 at 0, peak 1.125 at 0.75, 1 at 1
inline const Projection overshootQuadCurve{[](float x) { return 3.f * x - 2.f * x * x; }};
// x |x|: odd, keeps the sign
inline const Projection signedSquareCurve{[](float x) { return x * std::fabs(x); }};
// sqrt(x) for x >= 0, -sqrt(-x) below: the inverse of signedSquareCurve; -0 gives +0
inline const Projection signedSqrtCurve{
    [](float x) { return std::sqrt(std::fabs(x)) * (x >= 0.f ? 1.f : -1.f); }};

// Window shapes over one period x in [0, 1]; c(k) = cos(k 2pi x).
// 1 on [0.25, 0.75], else 0
inline const Projection rectangleWindow{[](float x)
                                        { return (x >= 0.25f && x <= 0.75f) ? 1.f : 0.f; }};
// 2x up to 0.5, 2 - 2x above
inline const Projection triangleWindow{[](float x) { return x <= 0.5f ? 2.f * x : 2.f - 2.f * x; }};
// 0.5 - 0.5 c(1)
inline const Projection hannWindow{[](float x) { return 0.5f - 0.5f * std::cos(6.2831855f * x); }};
// 0.54 - 0.46 c(1)
inline const Projection hammingWindow{[](float x)
                                      { return 0.54f - 0.46f * std::cos(6.2831855f * x); }};
// 0.42 - 0.5 c(1) + 0.08 c(2)
inline const Projection blackmanWindow{[](float x) {
    return 0.42f - 0.5f * std::cos(6.2831855f * x) + 0.08f * std::cos(12.566371f * x);
}};
// five-term flat top, coefficients rounded to single precision
inline const Projection flatTopWindow{
    [](float x)
    {
        return 0.21557894f - 0.41663158f * std::cos(6.2831855f * x) +
               0.27726316f * std::cos(12.566371f * x) - 0.083578944f * std::cos(18.849556f * x) +
               0.006947368f * std::cos(25.132742f * x);
    }};

} // namespace kq
