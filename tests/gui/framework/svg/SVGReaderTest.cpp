/*
 * Table-driven tests of parseSVG that pin down how markup maps to the image model. They cover fill
 * and stroke paint, colour packing, opacity and stroke styles, visibility, transforms and viewport
 * sizing. They also cover paths stored as cubic segments, gradients mapped into image space, and
 * the handling of damaged or oversized input. Colours compare as 32-bit values with alpha in the
 * top byte and red in the low byte, as the tables show (red is 0xff0000ff). Rows use sentinel
 * values for fields they leave unchecked.
 */
#include "gui/framework/svg/SVGReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kq
{
namespace
{

constexpr uint32_t kNoColor = 0x12345678;  // "do not check" in the tables
// The float counterpart of kNoColor, compared with != against a row's strokeWidth.
constexpr float kAny = -12345.f;

// A 100 x 100 px document around `body`.
std::string doc(const std::string& body)
{
    // With width and height of 100, percentages in the cases resolve against 100, so x='10%' gives
    // 10.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">" + body + "</svg>";
}

// Applies the model's gradient transform to an image point.
std::array<float, 2> toGradient(const SVGGradient& g, float x, float y)
{
    // The transform is a 2x3 affine matrix in SVG matrix() order a b c d e f: x' = a x + c y + e
    // and y' = b x + d y + f.
    const auto& m = g.transform;
    return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

// One row of ElementsBecomeShapes: the markup, then what is expected of its first shape and that
// shape's first path.
struct ShapeCase
{
    const char* name;
    std::string svg;
    SVGPaintType fillType;
    uint32_t fillColor;
    SVGPaintType strokeType;
    uint32_t strokeColor;
    float strokeWidth;  // kAny: not checked
    float opacity;
    int pathCount;
    // Counts one start point plus three per cubic segment. A closed rect's four sides give 1 + 3 *
    // 4 = 13, and a single line gives 4.
    int pointCount;  // of the first path
    bool closed;     // of the first path
    std::array<float, 4> bounds;  // of the shape; kAny in [0]: not checked
};

TEST(SVGReaderTest, ElementsBecomeShapes)
{
    using P = SVGPaintType;
    // A polygon with a stray seventh number drops it and closes over three points, giving 10. A
    // rounded rect adds four corner cubics to the four sides: 1 + 3 * 8 = 25. rotate(90) maps the
    // 10x5 rect to x -5..0 and y 0..10. skewX(45) shifts x by y, so the 10x10 box spans x 0..20
    // before the 5,5 translation gives 5..25. In the invalid-values row, fill bogus falls back to
    // the group's red and stroke-width -1 to the group's 2.
    const ShapeCase cases[] = {
        {"rect", doc("<rect x='10' y='20' width='30' height='40' fill='#ff0000'/>"), P::color, 0xff0000ff, P::none,
         0, kAny, 1.f, 1, 13, true, {10, 20, 40, 60}},
        {"short hex and fill-opacity", doc("<rect width='1' height='1' fill='#0f0' fill-opacity='0.5'/>"),
         P::color, 0x8000ff00, P::none, 0, kAny, 1.f, 1, 13, true, {0, 0, 1, 1}},
        {"rgb() and default stroke none", doc("<rect width='1' height='1' fill='rgb(0, 0, 255)'/>"), P::color,
         0xffff0000, P::none, 0, kAny, 1.f, 1, 13, true, {0, 0, 1, 1}},
        {"named colour, default fill black", doc("<g fill='navy'><rect width='1' height='1'/></g><rect width='1' height='1'/>"),
         P::color, 0xff800000, P::none, 0, kAny, 1.f, 1, 13, true, {0, 0, 1, 1}},
        {"stroke currentColor", doc("<g color='#102030'><path d='M0 0 L10 0' fill='none' stroke='currentColor' stroke-width='2'/></g>"),
         P::none, 0, P::color, 0xff302010, 2.f, 1.f, 1, 4, false, {0, 0, 10, 0}},
        {"style attribute over presentation attributes",
         doc("<rect width='4' height='4' fill='red' style='fill: lime; stroke:#00f; stroke-width:3; stroke-opacity:50%; opacity:0.5'/>"),
         P::color, 0xff00ff00, P::color, 0x80ff0000, 3.f, 0.5f, 1, 13, true, {0, 0, 4, 4}},
        {"group opacity multiplies",
         doc("<g opacity='0.5' fill='blue'><g opacity='0.5'><circle cx='50' cy='40' r='10'/></g></g>"), P::color,
         0xffff0000, P::none, 0, kAny, 0.25f, 1, 13, true, {40, 30, 60, 50}},
        {"group transform scales geometry and stroke",
         doc("<g transform='translate(10 20) scale(2)'><rect width='5' height='5' stroke='black'/></g>"), P::color,
         0xff000000, P::color, 0xff000000, 2.f, 1.f, 1, 13, true, {10, 20, 20, 30}},
        {"rotate", doc("<rect width='10' height='5' transform='rotate(90)'/>"), P::color, kNoColor, P::none, 0, kAny,
         1.f, 1, 13, true, {-5, 0, 0, 10}},
        {"matrix and skewX",
         doc("<rect width='10' height='10' transform='matrix(1 0 0 1 5 5) skewX(45)'/>"), P::color, kNoColor,
         P::none, 0, kAny, 1.f, 1, 13, true, {5, 5, 25, 15}},
        {"polyline stays open", doc("<polyline points='0,0 10,0 10,10' fill='none' stroke='red'/>"), P::none, 0,
         P::color, 0xff0000ff, 1.f, 1.f, 1, 7, false, {0, 0, 10, 10}},
        {"polygon closes", doc("<polygon points='0 0 10 0 10 10 7'/>"), P::color, kNoColor, P::none, 0, kAny, 1.f,
         1, 10, true, {0, 0, 10, 10}},
        {"line", doc("<line x1='1' y1='2' x2='11' y2='12' stroke='red'/>"), P::color, kNoColor, P::color, kNoColor,
         1.f, 1.f, 1, 4, false, {1, 2, 11, 12}},
        {"two subpaths", doc("<path d='M0 0 H10 V10 Z M20 20 h5 v5 z'/>"), P::color, kNoColor, P::none, 0, kAny,
         1.f, 2, 10, true, {0, 0, 25, 25}},
        {"relative commands", doc("<path d='m10 10 l10 0 l0 10 h-10 z'/>"), P::color, kNoColor, P::none, 0, kAny,
         1.f, 1, 13, true, {10, 10, 20, 20}},
        {"implicit lines after a move", doc("<path d='M0 0 10 0 10 10z'/>"), P::color, kNoColor, P::none, 0, kAny,
         1.f, 1, 10, true, {0, 0, 10, 10}},
        {"arc with sweep", doc("<path d='m0 0 a10 10 0 0 1 20 0'/>"), P::color, kNoColor, P::none, 0, kAny, 1.f, 1,
         7, false, {0, -10, 20, 0}},
        {"arc radius too small is scaled up", doc("<path d='M0 0 A1 1 0 0 0 10 0'/>"), P::color, kNoColor,
         P::none, 0, kAny, 1.f, 1, 7, false, {0, 0, 10, 5}},
        {"arc with zero radius is a line", doc("<path d='M0 0 A0 5 0 0 0 10 0'/>"), P::color, kNoColor, P::none,
         0, kAny, 1.f, 1, 4, false, {0, 0, 10, 0}},
        {"quadratic", doc("<path d='M0 0 Q10 10 20 0'/>"), P::color, kNoColor, P::none, 0, kAny, 1.f, 1, 4,
         false, {0, 0, 20, 5}},
        {"smooth quadratic reflects", doc("<path d='M0 0 Q10 10 20 0 T40 0'/>"), P::color, kNoColor, P::none, 0,
         kAny, 1.f, 1, 7, false, {0, -5, 40, 5}},
        {"smooth cubic reflects", doc("<path d='M0 0 C0 8 10 8 10 0 S20 -8 20 0'/>"), P::color, kNoColor,
         P::none, 0, kAny, 1.f, 1, 7, false, {0, -6, 20, 6}},
        {"rounded rect", doc("<rect width='20' height='10' rx='2'/>"), P::color, kNoColor, P::none, 0, kAny, 1.f, 1,
         25, true, {0, 0, 20, 10}},
        {"rounded rect radii clamped", doc("<rect width='20' height='10' rx='50'/>"), P::color, kNoColor, P::none,
         0, kAny, 1.f, 1, 13, true, {0, 0, 20, 10}},
        {"ellipse", doc("<ellipse cx='50' cy='50' rx='20' ry='10'/>"), P::color, kNoColor, P::none, 0, kAny, 1.f, 1,
         13, true, {30, 40, 70, 60}},
        {"units", doc("<rect x='1in' y='3pt' width='2.54cm' height='10mm'/>"), P::color, kNoColor, P::none, 0, kAny,
         1.f, 1, 13, true, {96, 4, 192, 41.7952766f}},
        {"percentages of the viewport", doc("<rect x='10%' width='50%' height='25%'/>"), P::color, kNoColor, P::none,
         0, kAny, 1.f, 1, 13, true, {10, 0, 60, 25}},
        {"rgba and #rrggbbaa", doc("<rect width='1' height='1' fill='rgba(255,0,0,0.5)' stroke='#00ff0080'/>"),
         P::color, 0x800000ff, P::color, 0x8000ff00, 1.f, 1.f, 1, 13, true, {0, 0, 1, 1}},
        {"invalid values are ignored", doc("<g fill='red' stroke-width='2'><rect width='1' height='1' fill='bogus' stroke='blue' stroke-width='-1'/></g>"),
         P::color, 0xff0000ff, P::color, 0xffff0000, 2.f, 1.f, 1, 13, true, {0, 0, 1, 1}},
    };
    for (const ShapeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SVGImage image = parseSVG(c.svg);
        // ASSERT ends the case before shapes[0] is read when nothing was drawn.
        ASSERT_GE(image.shapes.size(), 1u);
        const SVGShape& s = image.shapes[0];
        EXPECT_EQ(s.fill.type, c.fillType);
        // Colours are compared only for solid paint, and only when the row gives a real value.
        if (c.fillColor != kNoColor && c.fillType == P::color)
        {
            // Bytes are red, green, blue, alpha from low to high. So rgb(0, 0, 255) is 0xffff0000,
            // and fill-opacity 0.5 on #0f0 turns the alpha into 0x80, giving 0x8000ff00.
            EXPECT_EQ(s.fill.color, c.fillColor) << std::hex << s.fill.color;
        }
        EXPECT_EQ(s.stroke.type, c.strokeType);
        if (c.strokeColor != kNoColor && c.strokeType == P::color)
        {
            EXPECT_EQ(s.stroke.color, c.strokeColor) << std::hex << s.stroke.color;
        }
        if (c.strokeWidth != kAny)
        {
            EXPECT_FLOAT_EQ(s.strokeWidth, c.strokeWidth);
        }
        EXPECT_FLOAT_EQ(s.opacity, c.opacity);
        // ASSERT guards the paths[0] reads below when a case produced no path.
        ASSERT_EQ(static_cast<int>(s.paths.size()), c.pathCount);
        EXPECT_EQ(s.paths[0].pointCount(), c.pointCount);
        EXPECT_EQ(s.paths[0].closed, c.closed);
        // In the units row, 1in is 96 px and 3pt is 3 * 96 / 72 = 4. A width of 2.54cm is 96, so x
        // ends at 192, and 10mm is 37.795, so y ends at 41.795. In the group-transform row,
        // scale(2) after translate(10 20) turns the 5x5 rect into 10..20 by 20..30.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(s.bounds[i], c.bounds[i], 1e-3) << "bounds[" << i << "]";
    }
}

TEST(SVGReaderTest, DefaultPaintsAndSecondShapeOfTheNamedColourCase)
{
    // The second rect sits outside the navy group, so it shows every default: black fill, no
    // stroke, butt caps, miter joins and the nonzero rule.
    const SVGImage image = parseSVG(doc("<g fill='navy'><rect width='1' height='1'/></g><rect width='1' height='1'/>"));
    ASSERT_EQ(image.shapes.size(), 2u);
    EXPECT_EQ(image.shapes[1].fill.type, SVGPaintType::color);
    EXPECT_EQ(image.shapes[1].fill.color, 0xff000000u);
    EXPECT_EQ(image.shapes[1].stroke.type, SVGPaintType::none);
    EXPECT_EQ(image.shapes[1].strokeLineCap, SVGLineCap::butt);
    EXPECT_EQ(image.shapes[1].strokeLineJoin, SVGLineJoin::miter);
    EXPECT_EQ(image.shapes[1].fillRule, SVGFillRule::nonZero);
}

TEST(SVGReaderTest, StrokeStyleAndFillRule)
{
    // The first path inherits the cap and fill rule from its group and sets the join itself. The
    // second path lies outside the group, so only its own attributes apply and its fill rule falls
    // back to nonzero.
    const SVGImage image = parseSVG(doc(
        "<g stroke-linecap='round' fill-rule='evenodd'><path d='M0 0 L1 1' style='stroke-linejoin:bevel'/></g>"
        "<path d='M0 0 L1 1' stroke-linecap='square' stroke-linejoin='round'/>"));
    ASSERT_EQ(image.shapes.size(), 2u);
    EXPECT_EQ(image.shapes[0].strokeLineCap, SVGLineCap::round);
    EXPECT_EQ(image.shapes[0].strokeLineJoin, SVGLineJoin::bevel);
    EXPECT_EQ(image.shapes[0].fillRule, SVGFillRule::evenOdd);
    EXPECT_EQ(image.shapes[1].strokeLineCap, SVGLineCap::square);
    EXPECT_EQ(image.shapes[1].strokeLineJoin, SVGLineJoin::round);
    EXPECT_EQ(image.shapes[1].fillRule, SVGFillRule::nonZero);
}

TEST(SVGReaderTest, VisibilityAndDisplay)
{
    // Of the six rects, only the first two become shapes. Hidden visibility keeps a shape but
    // clears kVisible, and a child can make itself visible again. Display none on the element or a
    // group, defs content and text content all produce no shape.
    const SVGImage image = parseSVG(doc("<g visibility='hidden'><rect width='1' height='1'/>"
                                        "<rect width='2' height='2' visibility='visible'/></g>"
                                        "<rect width='3' height='3' display='none'/>"
                                        "<g style='display:none'><rect width='4' height='4'/></g>"
                                        "<defs><rect width='5' height='5'/></defs>"
                                        "<text><rect width='6' height='6'/></text>"));
    ASSERT_EQ(image.shapes.size(), 2u);
    // The hidden rect is still a shape, but without kVisible set in its flags.
    EXPECT_EQ(image.shapes[0].flags & SVGShape::kVisible, 0);
    EXPECT_EQ(image.shapes[1].flags & SVGShape::kVisible, SVGShape::kVisible);
    EXPECT_FLOAT_EQ(image.shapes[1].bounds[2], 2.f);
}

TEST(SVGReaderTest, ImageSizeAndViewBox)
{
    struct Case
    {
        const char* name;
        const char* svg;
        float width, height;
        std::array<float, 4> bounds;  // of the one rect
    };
    // In meet, viewBox 10x10 into 100x50 scales by min(10, 5) = 5, and the 50-wide content is
    // centred with (100 - 50) / 2 = 25 on the left, so x is 25..75. Slice uses max = 10, so the
    // rect becomes 100x100 at the top left. In the one-side row, width 60 over viewBox width 30 is
    // scale 2, so the height becomes 20 * 2 = 40.
    const Case cases[] = {
        {"viewBox scaled to the size", "<svg width='48' height='48' viewBox='0 0 24 24'><rect width='24' height='12'/></svg>", 48, 48, {0, 0, 48, 24}},
        {"viewBox origin", "<svg width='10' height='10' viewBox='5 5 10 10'><rect x='5' y='5' width='5' height='5'/></svg>", 10, 10, {0, 0, 5, 5}},
        {"meet centres", "<svg width='100' height='50' viewBox='0 0 10 10'><rect width='10' height='10'/></svg>", 100, 50, {25, 0, 75, 50}},
        {"xMinYMin slice", "<svg width='100' height='50' viewBox='0 0 10 10' preserveAspectRatio='xMinYMin slice'><rect width='10' height='10'/></svg>", 100, 50, {0, 0, 100, 100}},
        {"none stretches", "<svg width='100' height='50' viewBox='0 0 10 10' preserveAspectRatio='none'><rect width='10' height='10'/></svg>", 100, 50, {0, 0, 100, 50}},
        {"size from the viewBox", "<svg viewBox='0 0 30 20'><rect width='30' height='20'/></svg>", 30, 20, {0, 0, 30, 20}},
        {"one side keeps the aspect", "<svg width='60' viewBox='0 0 30 20'><rect width='30' height='20'/></svg>", 60, 40, {0, 0, 60, 40}},
        {"units of the size", "<svg width='1in' height='72pt' viewBox='0 0 1 1'><rect width='1' height='1'/></svg>", 96, 96, {0, 0, 96, 96}},
        {"no size: the shapes' extent", "<svg><rect x='2' y='3' width='5' height='6'/></svg>", 7, 9, {2, 3, 7, 9}},
        {"nested svg", "<svg width='100' height='100'><svg x='10' y='10' width='20' height='20' viewBox='0 0 2 2'><rect width='1' height='1'/></svg></svg>", 100, 100, {10, 10, 20, 20}},
        {"prefixed elements", "<svg:svg xmlns:svg='http://www.w3.org/2000/svg' width='5' height='5'><svg:rect width='1' height='1'/></svg:svg>", 5, 5, {0, 0, 1, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SVGImage image = parseSVG(c.svg);
        EXPECT_FLOAT_EQ(image.width, c.width);
        EXPECT_FLOAT_EQ(image.height, c.height);
        // Each document holds exactly one rect, so any extra or missing shape fails before the
        // bounds are read.
        ASSERT_EQ(image.shapes.size(), 1u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(image.shapes[0].bounds[i], c.bounds[i], 1e-4) << "bounds[" << i << "]";
    }
}

TEST(SVGReaderTest, PathPointsAreCubicsWithExactEnds)
{
    // A line's control points sit on the line at thirds.
    SVGImage image = parseSVG(doc("<path d='M3 6 L9 12'/>"));
    ASSERT_EQ(image.shapes.size(), 1u);
    // For M3 6 L9 12, the controls sit at one and two thirds, (5, 8) and (7, 10), followed by the
    // end point (9, 12).
    std::vector<float> expected{3, 6, 5, 8, 7, 10, 9, 12};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(image.shapes[0].paths[0].points[i], expected[i], 1e-5);

    // Arcs end exactly where the data says, in every flag combination, rotated or not.
    for (const char* arc : {"A 7 5 30 1 0 33.5 41.25", "A 7 5 30 0 1 33.5 41.25", "A 7 5 -80 1 1 33.5 41.25",
                            "a 70 50 0 0 0 23.5 21.25", "A 1e9 1e9 0 0 1 33.5 41.25"})
    {
        SCOPED_TRACE(arc);
        image = parseSVG(doc(std::string("<path d='M10 20 ") + arc + "'/>"));
        ASSERT_EQ(image.shapes.size(), 1u);
        const std::vector<float>& p = image.shapes[0].paths[0].points;
        ASSERT_GE(p.size(), 8u);
        // Exact equality: the last point must be the given end, not a value recomputed from the
        // arc's angles.
        EXPECT_EQ(p[p.size() - 2], 33.5f);
        EXPECT_EQ(p[p.size() - 1], 41.25f);
        for (float v : p)
            EXPECT_TRUE(std::isfinite(v));
    }

    // A rotated half ellipse round the origin (rx 20, ry 10, 30 degrees) from
    // its parameter 0 to 180 degrees, sweeping through parameter 90 degrees:
    // (-ry sin 30, ry cos 30) = (-5, 8.660254).
    image = parseSVG(doc("<path d='M17.320508 10 A20 10 30 0 1 -17.320508 -10'/>"));
    ASSERT_EQ(image.shapes.size(), 1u);
    {
        const std::vector<float>& p = image.shapes[0].paths[0].points;
        // The end of the first quarter cubic is p[6], p[7], the parameter-90-degree point.
        ASSERT_EQ(p.size(), 14u);  // two quarter turns
        EXPECT_NEAR(p[6], -5.f, 1e-3);
        EXPECT_NEAR(p[7], 8.660254f, 1e-3);
        // The cubic's middle lies on the ellipse too, to the approximation's 0.03 %.
        const float mx = (p[0] + 3 * p[2] + 3 * p[4] + p[6]) / 8, my = (p[1] + 3 * p[3] + 3 * p[5] + p[7]) / 8;
        const float c = std::cos(0.5235988f), sn = std::sin(0.5235988f);
        // Undoes the 30-degree rotation (0.5235988 rad) and divides by the radii, so a point on
        // the ellipse gives u² + v² = 1.
        const float u = (c * mx + sn * my) / 20, v = (-sn * mx + c * my) / 10;
        EXPECT_NEAR(u * u + v * v, 1.f, 1e-3);
    }

    // A full circle from two half arcs passes through its quarter points.
    image = parseSVG(doc("<path d='M0 10 A10 10 0 0 0 20 10 A10 10 0 0 0 0 10 Z'/>"));
    ASSERT_EQ(image.shapes.size(), 1u);
    const SVGPath& circle = image.shapes[0].paths[0];
    EXPECT_TRUE(circle.closed);
    EXPECT_EQ(circle.pointCount(), 1 + 4 * 3);  // a quarter turn per cubic, no closing line
    EXPECT_NEAR(circle.bounds[0], 0.f, 1e-4);
    EXPECT_NEAR(circle.bounds[1], 0.f, 1e-4);
    EXPECT_NEAR(circle.bounds[2], 20.f, 1e-4);
    EXPECT_NEAR(circle.bounds[3], 20.f, 1e-4);
}

TEST(SVGReaderTest, PathDataIsKeptUpToItsFirstError)
{
    struct Case
    {
        const char* d;
        int shapes;
        int points;  // of the first path
    };
    const Case cases[] = {
        {"M0 0 L10 0 L nan 0", 1, 4},
        {"M0 0 L10 0 L1e400 0", 1, 4},
        {"M0 0 L10 0 X 5 5 L20 20", 1, 4},
        {"L10 0", 0, 0},          // must start with a move
        {"M0 0 L10 0 Z 5 5", 1, 7},
        {"M0 0", 0, 0},           // no segment
        {"M0 0 L10", 0, 0},
        {"M0,0L10-5.5.5.5", 1, 7},  // packed numbers
        {"M0,0L10-5.5.5", 1, 4},    // an odd number left over
        {"M0 0a5 5 0 1110 0", 1, 7},  // packed arc flags
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.d);
        const SVGImage image = parseSVG(doc(std::string("<path d='") + c.d + "'/>"));
        ASSERT_EQ(static_cast<int>(image.shapes.size()), c.shapes);
        if (c.shapes > 0)
        {
            EXPECT_EQ(image.shapes[0].paths[0].pointCount(), c.points);
        }
    }
}

TEST(SVGReaderTest, LinearGradientInBoundingBoxUnits)
{
    const SVGImage image = parseSVG(doc(
        "<defs><linearGradient id='g'><stop offset='0' stop-color='red'/>"
        "<stop offset='100%' style='stop-color:#00f; stop-opacity:0.5'/></linearGradient></defs>"
        "<rect x='10' y='20' width='100' height='50' fill='url(#g)'/>"));
    ASSERT_EQ(image.shapes.size(), 1u);
    const SVGPaint& fill = image.shapes[0].fill;
    ASSERT_EQ(fill.type, SVGPaintType::linearGradient);
    ASSERT_EQ(fill.gradient.stops.size(), 2u);
    EXPECT_EQ(fill.gradient.stops[0].color, 0xff0000ffu);
    EXPECT_EQ(fill.gradient.stops[0].offset, 0.f);
    // stop-opacity 0.5 gives blue 0xff0000 an alpha of 0x80.
    EXPECT_EQ(fill.gradient.stops[1].color, 0x80ff0000u);
    EXPECT_EQ(fill.gradient.stops[1].offset, 1.f);
    // Left to right across the box: gradient y runs 0..1.
    EXPECT_NEAR(toGradient(fill.gradient, 10, 20)[1], 0.f, 1e-5);
    EXPECT_NEAR(toGradient(fill.gradient, 110, 70)[1], 1.f, 1e-5);
    // The 33 is arbitrary, since only the position along the vector counts, and 60 is halfway from
    // 10 to 110.
    EXPECT_NEAR(toGradient(fill.gradient, 60, 33)[1], 0.5f, 1e-5);
}

TEST(SVGReaderTest, GradientTransformsAndUnits)
{
    struct Probe
    {
        float x, y, expected;  // expected: gradient y (linear) or distance from the centre (radial)
    };
    struct Case
    {
        const char* name;
        std::string svg;
        SVGPaintType type;
        std::vector<Probe> probes;
    };
    const std::string stops = "<stop offset='0' stop-color='white'/><stop offset='1' stop-color='black'/>";
    // In the first row, a vector of 0..100 translated by 10 covers y 10..110, so y 60 is halfway.
    // The radial user-space row has r 10 about (50, 40), so (50, 35) is 0.5 away. In the wide box,
    // bounding-box units stretch the unit circle into an ellipse, so (200, 50) and (100, 0) both
    // lie at distance 1. In the href row, the inherited vertical vector is halved by scale(1 0.5),
    // so y 5 of the 10-high box already reaches 1.
    const Case cases[] = {
        {"user space with gradientTransform",
         doc("<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='0' y1='0' x2='0' y2='100' gradientTransform='translate(0 10)'>" +
             stops + "</linearGradient><rect width='100' height='100' fill='url(#g)'/>"),
         SVGPaintType::linearGradient, {{5, 10, 0}, {5, 110, 1}, {70, 60, 0.5f}}},
        {"defined after use, shape transformed",
         doc("<g transform='translate(100 0)'><rect width='10' height='10' fill='url(#g)'/></g>"
             "<linearGradient id='g' x1='0' y1='0' x2='0' y2='1'>" + stops + "</linearGradient>"),
         SVGPaintType::linearGradient, {{100, 0, 0}, {105, 10, 1}}},
        {"user space percentages",
         doc("<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='10%' x2='90%'>" + stops +
             "</linearGradient><rect width='100' height='100' fill='url(#g)'/>"),
         SVGPaintType::linearGradient, {{10, 0, 0}, {90, 50, 1}}},
        {"radial in user space",
         doc("<radialGradient id='g' gradientUnits='userSpaceOnUse' cx='50' cy='40' r='10'>" + stops +
             "</radialGradient><rect width='100' height='100' fill='url(#g)'/>"),
         SVGPaintType::radialGradient, {{50, 40, 0}, {60, 40, 1}, {50, 35, 0.5f}}},
        {"radial in a wide box",
         doc("<radialGradient id='g'>" + stops + "</radialGradient><rect x='0' y='0' width='200' height='100' fill='url(#g)'/>"),
         SVGPaintType::radialGradient, {{100, 50, 0}, {200, 50, 1}, {100, 0, 1}}},
        {"href inherits stops and coordinates",
         doc("<linearGradient id='base' x2='0' y2='1'>" + stops + "</linearGradient>"
             "<linearGradient id='g' xlink:href='#base' gradientTransform='scale(1 0.5)'/>"
             "<rect width='10' height='10' fill='url(#g)'/>"),
         SVGPaintType::linearGradient, {{0, 0, 0}, {3, 5, 1}}},
        {"stroke gradient",
         doc("<linearGradient id='g' href='#missing'>" + stops + "</linearGradient>"
             "<path d='M0 0 L10 0 L10 10' fill='none' stroke='url(#g)'/>"),
         SVGPaintType::linearGradient, {{0, 0, 0}, {10, 0, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SVGImage image = parseSVG(c.svg);
        ASSERT_EQ(image.shapes.size(), 1u);
        const SVGShape& s = image.shapes[0];
        // Uses the fill unless it is none; the stroke row sets fill='none'.
        const SVGPaint& paint = s.fill.type != SVGPaintType::none ? s.fill : s.stroke;
        ASSERT_EQ(paint.type, c.type);
        ASSERT_EQ(paint.gradient.stops.size(), 2u);
        EXPECT_EQ(paint.gradient.stops[0].color, 0xffffffffu);
        for (const Probe& p : c.probes)
        {
            const auto g = toGradient(paint.gradient, p.x, p.y);
            // Linear gradients are read along gradient-space y. Radial ones are read by distance
            // from the gradient-space origin, where the radius is 1.
            const float value = c.type == SVGPaintType::linearGradient ? g[1] : std::hypot(g[0], g[1]);
            EXPECT_NEAR(value, p.expected, 1e-4) << "at " << p.x << ", " << p.y;
        }
    }
}

TEST(SVGReaderTest, GradientsThatCannotBeDrawnAsGradients)
{
    struct Case
    {
        const char* name;
        std::string body;
        SVGPaintType type;
        uint32_t color;
    };
    // In zero-length, x2='0' with both y at their default of 0 gives no direction, so the last
    // stop, blue 0xffff0000, fills. In flat box, the horizontal line has zero height, so its
    // bounding-box gradient collapses the same way. The cycle a → b → a holds no stops at all and
    // gives no paint.
    const Case cases[] = {
        {"missing gradient", "<rect width='1' height='1' fill='url(#nope)'/>", SVGPaintType::none, 0},
        {"missing gradient with fallback", "<rect width='1' height='1' fill='url(#nope) red'/>", SVGPaintType::color, 0xff0000ff},
        {"no stops", "<linearGradient id='g'/><rect width='1' height='1' fill='url(#g)'/>", SVGPaintType::none, 0},
        {"one stop is a colour", "<linearGradient id='g'><stop stop-color='lime'/></linearGradient><rect width='1' height='1' fill='url(#g)' fill-opacity='0.5'/>",
         SVGPaintType::color, 0x8000ff00},
        {"zero-length vector: last stop", "<linearGradient id='g' x2='0'><stop stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient><rect width='1' height='1' fill='url(#g)'/>",
         SVGPaintType::color, 0xffff0000},
        {"flat box: last stop", "<linearGradient id='g'><stop stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient><path d='M0 0 H10' stroke='url(#g)' fill='none'/>",
         SVGPaintType::color, 0xffff0000},
        {"reference cycle", "<linearGradient id='a' href='#b'/><linearGradient id='b' href='#a'/><rect width='1' height='1' fill='url(#a)'/>",
         SVGPaintType::none, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SVGImage image = parseSVG(doc(c.body));
        ASSERT_EQ(image.shapes.size(), 1u);
        const SVGShape& s = image.shapes[0];
        // Uses the fill unless it is none while a stroke exists; the flat-box row carries its
        // paint on the stroke.
        const SVGPaint& paint = s.fill.type != SVGPaintType::none || s.stroke.type == SVGPaintType::none ? s.fill : s.stroke;
        EXPECT_EQ(paint.type, c.type);
        if (c.type == SVGPaintType::color)
        {
            EXPECT_EQ(paint.color, c.color) << std::hex << paint.color;
        }
    }
}

TEST(SVGReaderTest, StopsAreOrderedAndScaledByFillOpacity)
{
    // The offsets 0.6, 0.2 and 2 exercise raising an offset to its predecessor and clamping to 1.
    // Alpha multiplies stop-opacity by fill-opacity.
    const SVGImage image = parseSVG(doc(
        "<linearGradient id='g'><stop offset='0.6' stop-color='red'/><stop offset='0.2' stop-color='blue'/>"
        "<stop offset='2' stop-color='lime' stop-opacity='0.5'/></linearGradient>"
        "<rect width='1' height='1' fill='url(#g)' fill-opacity='0.5'/>"));
    ASSERT_EQ(image.shapes.size(), 1u);
    const std::vector<SVGGradientStop>& stops = image.shapes[0].fill.gradient.stops;
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_FLOAT_EQ(stops[0].offset, 0.6f);
    EXPECT_FLOAT_EQ(stops[1].offset, 0.6f);  // never before the previous stop
    EXPECT_FLOAT_EQ(stops[2].offset, 1.f);   // clamped
    // Red at full stop opacity times fill-opacity 0.5 gives 127.5, which rounds to 128.
    EXPECT_EQ(stops[0].color >> 24, 128u);
    EXPECT_EQ(stops[2].color >> 24, 64u);    // 255 * 0.5 * 0.5
}

// Damaged documents give an empty image or the shapes read before the damage.
TEST(SVGReaderTest, DamagedDocumentsAreRefusedCleanly)
{
    const std::string rect = "<rect width='5' height='5'/>";
    // 100 nested groups are expected to exceed the nesting limit and 40 to stay within it, so the
    // limit lies between them.
    std::string deep = "<svg width='10' height='10'>";
    for (int i = 0; i < 100; ++i)
        deep += "<g>";
    deep += rect;
    std::string shallow = "<svg width='10' height='10'>";
    for (int i = 0; i < 40; ++i)
        shallow += "<g>";
    shallow += rect;
    struct Case
    {
        const char* name;
        std::string svg;
        size_t shapes;
    };
    // Truncated or unterminated input keeps the shapes read before the damage. A mismatched end
    // tag keeps only the first rect, content after the root is ignored, and a doctype that never
    // closes yields nothing. In the aspect row, the width becomes 1e9 * 1e9 / 1e-100 = 1e118,
    // beyond float range, so the image is refused.
    const Case cases[] = {
        {"empty", "", 0},
        {"not markup", "just some text", 0},
        {"another root", "<html><rect width='5' height='5'/></html>", 0},
        {"zero-size viewBox", "<svg width='10' height='10' viewBox='0 0 0 10'>" + rect + "</svg>", 0},
        {"negative width", "<svg width='-10' height='10'>" + rect + "</svg>", 0},
        {"size beyond reason from the aspect", "<svg height='1e9' viewBox='0 0 1e9 1e-100'>" + rect + "</svg>", 0},
        {"truncated in a tag", "<svg width='10' height='10'>" + rect + "<rect width='5' he", 1},
        {"truncated in a value", "<svg width='10' height='10'>" + rect + "<path d='M0 0 L10 10", 1},
        {"unterminated comment", "<svg width='10' height='10'>" + rect + "<!-- " + rect, 1},
        {"unterminated CDATA", "<svg width='10' height='10'>" + rect + "<![CDATA[ " + rect, 1},
        {"unterminated doctype", "<!DOCTYPE svg [ <!ENTITY x 'y'> " + rect, 0},
        {"mismatched end tag", "<svg width='10' height='10'><g>" + rect + "</x>" + rect + "</svg>", 1},
        {"content after the root", "<svg width='10' height='10'>" + rect + "</svg>" + rect, 1},
        {"entity junk", "<!DOCTYPE svg [<!ENTITY a '&b;&b;&b;'><!ENTITY b '&c;&c;'>]><svg width='10' height='10'><rect width='5' height='5' fill='&a;'/></svg>", 1},
        {"huge and non-finite sizes", doc("<rect width='1e300' height='5'/><rect width='nan' height='5'/><rect width='inf' height='5'/><circle r='-1'/>"), 0},
        {"nesting beyond the limit", deep, 0},
        {"nesting within the limit", shallow, 1},
        {"attribute without quotes", "<svg width='10' height='10'>" + rect + "<rect width=5 height=5/>", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SVGImage image = parseSVG(c.svg);
        EXPECT_EQ(image.shapes.size(), c.shapes);
        // Even refused documents must report a finite size.
        EXPECT_TRUE(std::isfinite(image.width) && std::isfinite(image.height));
    }
}

TEST(SVGReaderTest, ReadsOnlyTheGivenBytes)
{
    // The same text, cut short by the length only: nothing past it is read.
    const std::string text = doc("<rect width='5' height='5'/><rect width='6' height='6'/>");
    // Cuts 8 bytes into the second rect, just after "<rect wi". The bytes past the cut are still
    // readable, so only the length argument can stop the reader.
    const size_t cut = text.find("<rect width='6'") + 8;
    const SVGImage image = parseSVG(text.data(), cut);
    EXPECT_EQ(image.shapes.size(), 1u);
    EXPECT_EQ(parseSVG(text.data(), text.size()).shapes.size(), 2u);
    // A null pointer with a non-zero length is expected to give an empty image.
    EXPECT_TRUE(parseSVG(nullptr, 10).empty());
}

TEST(SVGReaderTest, SizeLimits)
{
    // Over the input limit: refused whole.
    std::string big = "<svg width='10' height='10'><rect width='5' height='5'/>";
    // The padding alone puts the document over the byte limit, even though its content is tiny and
    // valid.
    big.append(kSVGMaxInputBytes, ' ');
    big += "</svg>";
    EXPECT_TRUE(parseSVG(big).empty());

    // Many tiny elements: the shape count stops at its limit.
    std::string many = "<svg width='10' height='10'>";
    // Each rect is 28 bytes, and the 64 bytes of headroom leave room for the closing tag. The test
    // relies on this loop producing more rects than kSVGMaxShapes.
    while (many.size() < kSVGMaxInputBytes - 64)
        many += "<rect width='1' height='1'/>";
    many += "</svg>";
    EXPECT_EQ(parseSVG(many).shapes.size(), kSVGMaxShapes);

    // One path beyond the coordinate budget: dropped, what came before kept.
    std::string huge = "<svg width='10' height='10'><rect width='1' height='1'/><path d='M0 0";
    // Each " L1 1" is 5 bytes, so nearly the whole input budget goes into the segments of one
    // path.
    while (huge.size() < kSVGMaxInputBytes - 64)
        huge += " L1 1";
    huge += "'/></svg>";
    const SVGImage image = parseSVG(huge);
    ASSERT_EQ(image.shapes.size(), 1u);
    // The shape that remains is the 13-point rect written before the path.
    EXPECT_EQ(image.shapes[0].paths[0].pointCount(), 13);
}

}  // namespace
}  // namespace kq
