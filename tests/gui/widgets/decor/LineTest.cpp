// Line: its points and computed bounds, and where the stroke and the
// arrowheads fall.
#include "gui/widgets/decor/Line.h"

#include <gtest/gtest.h>

#include "tests/gui/widgets/WidgetTestRig.h"

using namespace kq;
using namespace kq::test;

namespace
{
TEST(LinePoints, AtMostEightAndTheirBounds)
{
    std::vector<Vec2> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(Vec2(static_cast<float>(i), static_cast<float>(i % 3)));
    Line line({}, ten);
    EXPECT_EQ(line.pointCount, 8);
    EXPECT_EQ(line.points[7], Vec2(7.f, 1.f));
    // Bounds over the eight kept points: x 0..7, y 0..2, grown by 0.125.
    EXPECT_EQ(Widget::getBoundsProperty(line), Rect(-0.125f, -0.125f, 7.25f, 2.25f));

    Line pair({}, {Vec2(1, 1), Vec2(3, 1)});
    EXPECT_EQ(Widget::getBoundsProperty(pair), Rect(0.875f, 0.875f, 2.25f, 0.25f));

    Line margin({{"margin", 0.5f}}, {Vec2(1, 1), Vec2(3, 1)});
    EXPECT_EQ(Widget::getBoundsProperty(margin), Rect(0.5f, 0.5f, 3.f, 1.f));

    Line given({{"bounds", Value({0.f, 0.f, 5.f, 5.f})}}, {Vec2(1, 1), Vec2(3, 1)});
    EXPECT_EQ(Widget::getBoundsProperty(given), Rect(0.f, 0.f, 5.f, 5.f));

    Line none({}, {});
    EXPECT_EQ(none.pointCount, 0);
    EXPECT_FALSE(none.valueAt("bounds"));
}

class LineDrawing : public ::testing::Test
{
protected:
    void SetUp() override { rig.theme = makeValueTree({{"mark", rgba(0.1f, 0.1f, 0.1f, 1.f)}}); }

    std::vector<RecordedCall> fills() const { return rig.rec.callsOf(RecordedCall::Kind::fill); }
    std::vector<RecordedCall> strokes() const
    {
        return rig.rec.callsOf(RecordedCall::Kind::stroke);
    }

    RecordingRig rig;
};

TEST_F(LineDrawing, StrokeStopsAtTheArrowheadBase)
{
    // (1, 1) to (3, 1) at 40 pixels per unit: bounds (0.875, 0.875, ...), so
    // the points are at local pixels (5, 5) and (85, 5). Arrowheads 0.25 units
    // (10 pixels) long and 0.5 units (20 pixels) wide.
    Line line({{"arrowhead_end", true},
               {"arrowhead_size", 0.25f},
               {"arrowhead_width", 0.5f},
               {"stroke_width", 0.05f}},
              {Vec2(1, 1), Vec2(3, 1)});
    rig.draw(line, 40.f);
    ASSERT_EQ(fills().size(), 1u);
    const auto head = fills()[0].bounds;
    EXPECT_NEAR(head[0], 75.f, 1e-3); // base
    EXPECT_NEAR(head[2], 85.f, 1e-3); // tip
    EXPECT_NEAR(head[1], -5.f, 1e-3);
    EXPECT_NEAR(head[3], 15.f, 1e-3);
    ASSERT_EQ(strokes().size(), 1u);
    const auto stroke = strokes()[0].vertexBounds();
    EXPECT_NEAR(stroke[0], 5.f, 1e-3);
    EXPECT_NEAR(stroke[2], 75.f, 1e-3);
    EXPECT_NEAR(stroke[1], 4.f, 1e-3); // 2 pixels wide
    EXPECT_NEAR(stroke[3], 6.f, 1e-3);

    // Both ends: the end's direction comes from the start already moved to
    // its base, still along the line; the width defaults to the size.
    Line both({{"arrowhead_start", true}, {"arrowhead_end", true}, {"arrowhead_size", 0.25f}},
              {Vec2(1, 1), Vec2(3, 1)});
    rig.draw(both, 40.f);
    ASSERT_EQ(fills().size(), 2u);
    EXPECT_NEAR(fills()[0].bounds[0], 5.f, 1e-3);
    EXPECT_NEAR(fills()[0].bounds[2], 15.f, 1e-3);
    EXPECT_NEAR(fills()[0].bounds[1], 0.f, 1e-3);
    EXPECT_NEAR(fills()[0].bounds[3], 10.f, 1e-3);
    const auto middle = strokes()[0].vertexBounds();
    EXPECT_NEAR(middle[0], 15.f, 1e-3);
    EXPECT_NEAR(middle[2], 75.f, 1e-3);
}

TEST_F(LineDrawing, SubPixelCornerAndPolyline)
{
    // bounds x 0.3 at 10 pixels: pixel 3.0 exactly; y 0.25: 2.5, so the
    // local points sit half a pixel lower than whole pixels.
    Line line({{"bounds", Value({0.3f, 0.25f, 4.f, 4.f})}, {"stroke_width", 0.1f}},
              {Vec2(0.5f, 0.5f), Vec2(2.5f, 0.5f), Vec2(2.5f, 3.5f)});
    rig.draw(line, 10.f);
    ASSERT_EQ(strokes().size(), 1u);
    const auto b = strokes()[0].vertexBounds();
    EXPECT_NEAR(b[0], 2.f, 1e-3); // butt cap
    EXPECT_NEAR(b[1], 3.f - 0.5f, 1e-3);
    EXPECT_NEAR(b[2], 22.f + 0.5f, 1e-3);
    EXPECT_NEAR(b[3], 33.f, 1e-3);
    EXPECT_TRUE(fills().empty());
}

TEST_F(LineDrawing, ColourRules)
{
    struct Case
    {
        const char* what;
        std::vector<NamedValue> properties;
        NVGcolor color;
    };
    const Case cases[] = {
        {"theme mark", {}, nvgRGBAf(0.1f, 0.1f, 0.1f, 1.f)},
        {"own colour and opacity",
         {{"color", rgba(1, 0, 0, 0.8f)}, {"opacity", 0.5f}},
         nvgRGBAf(1, 0, 0, 0.4f)},
        {"a theme name is not a colour here", {{"color", "mark"}}, nvgRGBAf(0, 0, 0, 0)},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        std::vector<NamedValue> properties = k.properties;
        properties.push_back({"arrowhead_end", true});
        properties.push_back({"stroke_width", 0.05f}); // one pixel: NanoVG fades thinner strokes
        Line line(properties, {Vec2(1, 1), Vec2(2, 2)});
        rig.draw(line, 20.f);
        ASSERT_EQ(fills().size(), 1u);
        ASSERT_EQ(strokes().size(), 1u);
        EXPECT_TRUE(colorNear(fills()[0].paint.innerColor, k.color));
        EXPECT_TRUE(colorNear(strokes()[0].paint.innerColor, k.color));
    }
}

TEST_F(LineDrawing, DegenerateLines)
{
    Line single({{"bounds", Value({0.f, 0.f, 1.f, 1.f})}}, {Vec2(0.5f, 0.5f)});
    EXPECT_TRUE(rig.draw(single, 20.f).empty());

    // Coinciding points: no arrowhead, the stroke still drawn.
    Line same({{"arrowhead_start", true}, {"arrowhead_end", true}}, {Vec2(1, 1), Vec2(1, 1)});
    rig.draw(same, 20.f);
    EXPECT_TRUE(fills().empty());
}

} // namespace
