#pragma once

// Small vector arithmetic of the popup motion: points and offsets in grid
// units (kq::Vec2) and rectangles (kq::Rect). Pure functions. [thread-safe]

#include <cmath>

#include "core/values/Geometry.h"

namespace kq::popupgeom
{

inline Vec2 add(Vec2 a, Vec2 b) { return {a.x() + b.x(), a.y() + b.y()}; }
inline Vec2 sub(Vec2 a, Vec2 b) { return {a.x() - b.x(), a.y() - b.y()}; }
inline Vec2 mul(Vec2 a, float k) { return {a.x() * k, a.y() * k}; }
inline float length(Vec2 v) { return std::sqrt(v.x() * v.x() + v.y() * v.y()); }

// The rectangle moved by the offset, its size kept.
inline Rect moved(const Rect& r, Vec2 offset)
{
    return {r.x() + offset.x(), r.y() + offset.y(), r.width(), r.height()};
}

// The square of the given side centred on the point.
inline Rect boxAround(Vec2 p, float side)
{
    return {p.x() - side * 0.5f, p.y() - side * 0.5f, side, side};
}

// The rectangle scaled by k about its centre.
inline Rect scaledAboutCentre(const Rect& r, float k)
{
    const Vec2 c = r.center();
    return {c.x() - r.width() * k * 0.5f, c.y() - r.height() * k * 0.5f, r.width() * k,
            r.height() * k};
}

// a + (b - a) × t per component.
inline Rect lerp(const Rect& a, const Rect& b, float t)
{
    return {a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t,
            a.width() + (b.width() - a.width()) * t, a.height() + (b.height() - a.height()) * t};
}

// Curves of the popup motion over u in [0, 1].
inline float easeIn(float u) { return u * u; }
inline float easeOut(float u) { return 1.f - (1.f - u) * (1.f - u); }
inline float cubicOut(float u) { return 1.f - (1.f - u) * (1.f - u) * (1.f - u); }

} // namespace kq::popupgeom
