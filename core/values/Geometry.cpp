/*
 * Out-of-line parts of the four-float vector family and free rectangle helpers: quantizing,
 * reading from float-array Values, corner-pair construction, union, intersection, grow and shrink,
 * and constraining. Each function works on copies or on the object itself and keeps no state.
 * Rectangle code reads the components as x, y, width, height.
 */
#include "core/values/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kq
{

void OstVec::quantize(int step)
{
    const float s = static_cast<float>(step);
    for (float& c : val)
    {
        const float t = std::trunc(c);
        // fmod keeps the dividend's sign, so with step 5, 17.8 truncates to 17 and gives 15, and
        // -17 gives -15.
        c = t - std::fmod(t, s);
    }
}

namespace
{

// Copies at most n leading floats of a float-array value into out; the rest stay 0.
void leadingFloats(const Value& v, float* out, size_t n)
{
    if (v.getType() != Value::kFloatArray) return;
    // The copy is bounded by both n and the array length, so a one-float array fills only
    // component 0.
    const size_t count = std::min(n, v.getFloatArraySize());
    std::memcpy(out, v.getFloatArrayPtr(), count * sizeof(float));
}

} // namespace

Vec2 Vec2::fromValue(Value v)
{
    Vec2 r;
    leadingFloats(v, r.val, 2);
    return r;
}

Rect::Rect(Vec2 a, Vec2 b)
    : OstVec(std::min(a.x(), b.x()), std::min(a.y(), b.y()),
             std::max(a.x(), b.x()) - std::min(a.x(), b.x()),
             std::max(a.y(), b.y()) - std::min(a.y(), b.y()))
{
}

Rect Rect::fromValue(Value v)
{
    Rect r;
    leadingFloats(v, r.val, 4);
    return r;
}

Value Rect::toValue() const
{
    return Value({x(), y(), width(), height()});
}

Rect Rect::unionWith(const Rect& a, const Rect& b)
{
    if (!a.hasPositiveArea()) return b;
    const float x = std::min(a.x(), b.x());
    const float y = std::min(a.y(), b.y());
    return Rect(x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y);
}

Rect grow(const Rect& r, float m)
{
    return {r.x() - m, r.y() - m, r.width() + 2 * m, r.height() + 2 * m};
}
Rect growWidth(const Rect& r, float m)
{
    return {r.x() - m, r.y(), r.width() + 2 * m, r.height()};
}
Rect growHeight(const Rect& r, float m)
{
    return {r.x(), r.y() - m, r.width(), r.height() + 2 * m};
}
Rect shrink(const Rect& r, float m)
{
    return {r.x() + m, r.y() + m, r.width() - 2 * m, r.height() - 2 * m};
}
Rect shrinkWidth(const Rect& r, float m)
{
    return {r.x() + m, r.y(), r.width() - 2 * m, r.height()};
}
Rect shrinkHeight(const Rect& r, float m)
{
    return {r.x(), r.y() + m, r.width(), r.height() - 2 * m};
}

Rect intersectRects(const Rect& a, const Rect& b)
{
    const float x0 = std::max(a.x(), b.x());
    const float x1 = std::min(a.right(), b.right());
    // Writing !(x1 > x0) also rejects NaN edges. Edges that only touch (x1 == x0) give the
    // all-zero Rect.
    if (!(x1 > x0)) return Rect();
    const float y0 = std::max(a.y(), b.y());
    const float y1 = std::min(a.bottom(), b.bottom());
    if (!(y1 > y0)) return Rect();
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool rectsIntersect(const Rect& a, const Rect& b)
{
    return intersectRects(a, b).hasPositiveArea();
}

Rect rectUnion(const Rect& a, const Rect& b)
{
    return Rect::unionWith(a, b);
}

Rect constrainRect(Rect r, const Rect& bounds)
{
    for (int i = 0; i < 2; ++i)
    {
        // i = 0 pairs x with width, and i = 1 pairs y with height. Example: r at x 90 with width
        // 20, bounds at x 0 with width 100: overflow is 10, so x moves to 80, and the max then
        // keeps x at or past the near edge.
        const float overflow = (r.val[i] + r.val[i + 2]) - (bounds.val[i] + bounds.val[i + 2]);
        if (overflow > 0.f) r.val[i] -= overflow;
        r.val[i] = std::max(r.val[i], bounds.val[i]);
    }
    return r;
}

} // namespace kq
