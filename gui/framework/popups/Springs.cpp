/*
 * Evaluates the closed-form spring curves declared in the header, each limiting its damping ratio
 * through springDamping before any other step.
 */
#include "gui/framework/popups/Springs.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kq
{

float springDamping(float zeta)
{
    constexpr float kMax = 0.999f;
    if (std::isnan(zeta)) return kMax;
    return std::clamp(zeta, 0.f, kMax);
}

float springOffset(float x, float u, float t, float omega, float zeta)
{
    const float z = springDamping(zeta);
    // Damped angular frequency; at the limit z = 0.999 it is still about 0.045 omega, so it is
    // zero only when omega is zero.
    const float wd = omega * std::sqrt(1.f - z * z);
    // sin(wd t) / wd, which tends to t as wd goes to 0.
    const float sinOverWd = wd != 0.f ? std::sin(wd * t) / wd : t;
    return std::exp(-z * omega * t) * (x * std::cos(wd * t) + (z * omega * x + u) * sinOverWd);
}

Vec2 springOffset2(Vec2 offset, Vec2 velocity, float t, float omega, float zeta)
{
    return {springOffset(offset.x(), velocity.x(), t, omega, zeta),
            springOffset(offset.y(), velocity.y(), t, omega, zeta)};
}

float springDecay(float t, float omega, float zeta)
{
    return std::exp(-springDamping(zeta) * omega * t);
}

float springOvershoot(float zeta)
{
    const float z = springDamping(zeta);
    // Finite because z never exceeds 0.999: at z = 0.5 this gives e^(-pi × 0.5 / 0.866), about
    // 0.163.
    return std::exp(-std::numbers::pi_v<float> * z / std::sqrt(1.f - z * z));
}

} // namespace kq
