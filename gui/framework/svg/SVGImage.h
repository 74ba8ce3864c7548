#pragma once

// A parsed SVG image: the shape model that kq::drawSVG reads. Coordinates are
// in px at 96 dpi, after every transform of the document has been applied, so
// a drawer only has to walk the shapes in order.

#include <array>
#include <cstdint>
#include <vector>

namespace kq
{

enum class SVGPaintType : uint8_t
{
    none = 0,
    color = 1,
    linearGradient = 2,
    radialGradient = 3,
};

struct SVGGradientStop
{
    uint32_t color = 0;  // red in the low byte, alpha in the high byte
    float offset = 0.f;  // 0 to 1 along the gradient
};

struct SVGGradient
{
    // Maps image coordinates into gradient space: for a linear gradient the
    // gradient runs from y = 0 to y = 1 there; for a radial one the unit circle
    // round the origin is its outer edge. In SVG matrix() order a, b, c, d, e, f:
    // x' = a x + c y + e, y' = b x + d y + f.
    std::array<float, 6> transform{1.f, 0.f, 0.f, 1.f, 0.f, 0.f};
    std::vector<SVGGradientStop> stops;  // ordered by offset, at least one
};

struct SVGPaint
{
    SVGPaintType type = SVGPaintType::none;
    uint32_t color = 0;    // for type color: red in the low byte, alpha in the high byte
    SVGGradient gradient;  // for the gradient types
};

enum class SVGLineCap : uint8_t
{
    butt = 0,
    round = 1,
    square = 2,
};

enum class SVGLineJoin : uint8_t
{
    miter = 0,
    round = 1,
    bevel = 2,
};

enum class SVGFillRule : uint8_t
{
    nonZero = 0,
    evenOdd = 1,
};

struct SVGPath
{
    // A start point, then three points per cubic segment (two control points
    // and the end point), as x, y pairs.
    std::vector<float> points;
    bool closed = false;
    std::array<float, 4> bounds{0.f, 0.f, 0.f, 0.f};  // min x, min y, max x, max y

    int pointCount() const { return static_cast<int>(points.size() / 2); }
};

struct SVGShape
{
    static constexpr uint8_t kVisible = 1;  // bit of `flags`

    uint8_t flags = kVisible;
    float opacity = 1.f;  // 0 to 1, the element's opacity times its groups'
    SVGPaint fill;
    SVGPaint stroke;
    float strokeWidth = 1.f;  // px, scaled with the transform
    SVGLineCap strokeLineCap = SVGLineCap::butt;
    SVGLineJoin strokeLineJoin = SVGLineJoin::miter;
    SVGFillRule fillRule = SVGFillRule::nonZero;
    std::array<float, 4> bounds{0.f, 0.f, 0.f, 0.f};  // min x, min y, max x, max y of its paths
    std::vector<SVGPath> paths;
};

struct SVGImage
{
    float width = 0.f;   // px
    float height = 0.f;  // px
    std::vector<SVGShape> shapes;  // in document order

    bool empty() const { return shapes.empty(); }
};

}  // namespace kq
