#pragma once

#include <cmath>
#include <type_traits>

#include "core/values/Value.h"

namespace kq
{

// Four floats: the shared base of points, sizes, rectangles and colours.
// Components a derived kind does not use are 0. Plain value; no shared state.
class OstVec
{
public:
    float val[4]{0.f, 0.f, 0.f, 0.f};

    OstVec() = default;
    OstVec(float a, float b, float c, float d) : val{a, b, c, d} {}
    OstVec(const OstVec&) = default;
    OstVec& operator=(const OstVec&) = default;
    virtual ~OstVec() = default;

    float& operator[](int i) { return val[i]; }
    float operator[](int i) const { return val[i]; }

    // All four components equal (a NaN component makes the vectors unequal).
    bool operator==(const OstVec& b) const
    {
        return val[0] == b.val[0] && val[1] == b.val[1] && val[2] == b.val[2] && val[3] == b.val[3];
    }
    bool operator!=(const OstVec& b) const { return !(*this == b); }

    // In place: each component truncated toward zero, then moved toward zero to
    // a multiple of step (the remainder keeps the sign of the component). step != 0.
    void quantize(int step);
};

// A point or size: x in component 0, y in component 1.
class Vec2 : public OstVec
{
public:
    Vec2() = default;
    Vec2(float x, float y) : OstVec(x, y, 0.f, 0.f) {}
    float x() const { return val[0]; }
    float y() const { return val[1]; }
    void setX(float x) { val[0] = x; }
    void setY(float y) { val[1] = y; }

    // The first two floats of a float array (missing ones 0); (0, 0) for any
    // other type.
    static Vec2 fromValue(Value v);
};

class Vec3 : public OstVec
{
public:
    Vec3() = default;
    Vec3(float x, float y, float z) : OstVec(x, y, z, 0.f) {}
    float x() const { return val[0]; }
    float y() const { return val[1]; }
    float z() const { return val[2]; }
};

// Four components; as a colour r, g, b, a.
class Vec4 : public OstVec
{
public:
    Vec4() = default;
    Vec4(float a, float b, float c, float d) : OstVec(a, b, c, d) {}
    float r() const { return val[0]; }
    float g() const { return val[1]; }
    float b() const { return val[2]; }
    float a() const { return val[3]; }
};

// x, y, width, height; x grows to the right and y downwards, so (x, y) is the
// top-left corner. Empty for intersection and union unless width × height > 0.
class Rect : public OstVec
{
public:
    Rect() = default;
    Rect(float x, float y, float w, float h) : OstVec(x, y, w, h) {}
    explicit Rect(const OstVec& v) : OstVec(v) {}
    // The smallest rectangle with both points as corners.
    Rect(Vec2 a, Vec2 b);

    float x() const { return val[0]; }
    float y() const { return val[1]; }
    float width() const { return val[2]; }
    float height() const { return val[3]; }
    float left() const { return val[0]; }
    float top() const { return val[1]; }
    float right() const { return val[0] + val[2]; }
    float bottom() const { return val[1] + val[3]; }
    void setX(float x) { val[0] = x; }
    void setY(float y) { val[1] = y; }
    void setWidth(float w) { val[2] = w; }
    void setHeight(float h) { val[3] = h; }

    Vec2 topLeft() const { return {x(), y()}; }
    Vec2 topCenter() const { return {x() + width() * 0.5f, y()}; }
    Vec2 topRight() const { return {right(), y()}; }
    Vec2 leftCenter() const { return {x(), y() + height() * 0.5f}; }
    Vec2 center() const { return {x() + width() * 0.5f, y() + height() * 0.5f}; }
    Vec2 rightCenter() const { return {right(), y() + height() * 0.5f}; }
    Vec2 bottomLeft() const { return {x(), bottom()}; }
    Vec2 bottomCenter() const { return {x() + width() * 0.5f, bottom()}; }
    Vec2 bottomRight() const { return {right(), bottom()}; }

    bool hasPositiveArea() const { return width() * height() > 0.f; }

    // The first four floats of a float array (missing ones 0); all zero for any
    // other type.
    static Rect fromValue(Value v);
    // The float array (x, y, w, h) that fromValue reads back.
    Value toValue() const;

    // When a has positive area the bounding rectangle of a and b (b's corners
    // count even when b is empty); otherwise b unchanged. Not symmetric.
    static Rect unionWith(const Rect& a, const Rect& b);
};

Rect grow(const Rect& r, float m);         // (x - m, y - m, w + 2m, h + 2m)
Rect growWidth(const Rect& r, float m);    // (x - m, y, w + 2m, h)
Rect growHeight(const Rect& r, float m);   // (x, y - m, w, h + 2m)
Rect shrink(const Rect& r, float m);       // (x + m, y + m, w - 2m, h - 2m)
Rect shrinkWidth(const Rect& r, float m);  // (x + m, y, w - 2m, h)
Rect shrinkHeight(const Rect& r, float m); // (x, y + m, w, h - 2m)

// The overlap of a and b; all zero unless it has positive width and height.
Rect intersectRects(const Rect& a, const Rect& b);
// True when the overlap of a and b has positive area.
bool rectsIntersect(const Rect& a, const Rect& b);
// Same rule as Rect::unionWith.
Rect rectUnion(const Rect& a, const Rect& b);
// r moved, never resized, into bounds as far as it goes: first back by any
// overflow past the far edges, then forward to the near edges, so a rectangle
// larger than the bounds starts at their left or top edge.
Rect constrainRect(Rect r, const Rect& bounds);

// Each component truncated toward zero; the result has the argument's kind.
template <class V>
requires std::is_base_of_v<OstVec, V> V intPart(const V& v)
{
    V r(v);
    for (float& c : r.val)
        c = std::trunc(c);
    return r;
}

} // namespace kq
