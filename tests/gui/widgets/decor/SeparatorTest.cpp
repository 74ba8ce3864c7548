// Panel, Separator, MenuSeparator and kq::GridSeparator: where their lines
// fall, and the panel's fill read back from pixels.
#include "gui/widgets/decor/GridSeparator.h"
#include "gui/widgets/decor/MenuSeparator.h"
#include "gui/widgets/decor/Panel.h"
#include "gui/widgets/decor/Separator.h"

#include <gtest/gtest.h>

#include "tests/gui/widgets/WidgetTestRig.h"

using namespace kq;
using namespace kq::test;

namespace
{
struct Segment
{
    float x0, y0, x1, y1;
};

// The stroke vertices of every stroke call.
std::vector<NVGvertex> strokeVertices(const RecordingRig& rig)
{
    std::vector<NVGvertex> all;
    for (const RecordedCall& c : rig.rec.callsOf(RecordedCall::Kind::stroke))
        for (const RecordedPath& p : c.paths)
            all.insert(all.end(), p.stroke.begin(), p.stroke.end());
    return all;
}

// What stroking the segments as one path of that width records.
std::vector<NVGvertex> referenceStroke(RecordingRig& rig, const std::vector<Segment>& segments,
                                       float width)
{
    rig.rec.clear();
    nvgStrokeWidth(rig.rec.vg(), width);
    nvgBeginPath(rig.rec.vg());
    for (const Segment& s : segments)
    {
        nvgMoveTo(rig.rec.vg(), s.x0, s.y0);
        nvgLineTo(rig.rec.vg(), s.x1, s.y1);
    }
    nvgStroke(rig.rec.vg());
    return strokeVertices(rig);
}

TEST(SeparatorDrawing, LineThroughTheMiddleAtItsSubPixelPlace)
{
    RecordingRig rig;
    rig.theme = makeValueTree({{"mark", rgba(0.2f, 0.2f, 0.2f, 1.f)}});
    // At 10 pixels per unit the stroke is 10 × 0.03125 wide; x 1.25 units is
    // pixel 12.5, half a pixel right of the corner the view translated to.
    struct Case
    {
        const char* what;
        std::vector<NamedValue> properties;
        Segment line;
    };
    const Case cases[] = {
        {"flat: horizontal", {{"bounds", Value({1.25f, 2.f, 2.f, 0.f})}}, {0.5f, 0, 20.5f, 0}},
        {"tall: vertical", {{"bounds", Value({1.25f, 2.f, 0.f, 3.f})}}, {0.5f, 0, 0.5f, 30}},
        {"square: vertical", {{"bounds", Value({0.f, 0.f, 2.f, 2.f})}}, {10, 0, 10, 20}},
        {"vert 0 in a tall rectangle",
         {{"bounds", Value({0.f, 0.33f, 1.f, 3.f})}, {"vert", 0}},
         {0, 15.3f, 10, 15.3f}},
        {"vert 1 in a wide rectangle",
         {{"bounds", Value({0.f, 0.f, 3.f, 1.f})}, {"vert", 1}},
         {15, 0, 15, 10}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        Separator separator(k.properties);
        rig.draw(separator, 10.f);
        const std::vector<NVGvertex> drawn = strokeVertices(rig);
        EXPECT_TRUE(sameVertices(drawn, referenceStroke(rig, {k.line}, 0.3125f)));
    }
}

TEST(SeparatorDrawing, ColourAndOpacity)
{
    RecordingRig rig;
    rig.theme =
        makeValueTree({{"mark", rgba(0.2f, 0.2f, 0.2f, 1.f)}, {"gold", rgba(1, 0.8f, 0, 1)}});
    Separator plain{{"bounds", Value({0.f, 0.f, 2.f, 0.f})}, {"opacity", 0.5f}};
    rig.draw(plain, 40.f);
    ASSERT_EQ(rig.rec.calls().size(), 1u);
    EXPECT_TRUE(colorNear(rig.rec.calls()[0].paint.innerColor, nvgRGBAf(0.2f, 0.2f, 0.2f, 0.5f)));
    EXPECT_FLOAT_EQ(rig.rec.calls()[0].strokeWidth, 1.25f);

    Separator named{{"bounds", Value({0.f, 0.f, 2.f, 0.f})}, {"color", "gold"}};
    rig.draw(named, 40.f);
    EXPECT_TRUE(colorNear(rig.rec.calls()[0].paint.innerColor, nvgRGBAf(1, 0.8f, 0, 1)));
}

TEST(MenuSeparatorDrawing, Patterns)
{
    RecordingRig rig;
    rig.theme = makeValueTree({{"mark", rgba(0, 0, 0, 1)}});
    // A 90 × 60 pixel widget at 64 pixels per unit, centre (45, 30): A = 45,
    // T = 30, S = 10; turned ("horiz"): A = 30, T = 45, S = 15, and the frame's
    // x axis points down the screen.
    const Value bounds = Value({0.f, 0.f, 90.f / 64.f, 60.f / 64.f});
    struct Case
    {
        const char* what;
        int items;
        bool horiz;
        bool bottomThird;
        std::vector<Segment> lines; // screen pixels
    };
    const Case cases[] = {
        {"two rows", 2, false, false, {{0, 30, 90, 30}}},
        {"three rows", 3, false, false, {{0, 20, 90, 20}, {0, 40, 90, 40}}},
        {"two by two", 4, false, false, {{0, 30, 90, 30}, {45, 0, 45, 60}}},
        {"two by two turned", 4, true, false, {{45, 0, 45, 60}, {90, 30, 0, 30}}},
        {"five",
         5,
         false,
         false,
         {{45, 0, 45, 20}, {0, 20, 90, 20}, {0, 40, 90, 40}, {45, 40, 45, 60}}},
        {"six", 6, false, false, {{0, 20, 90, 20}, {0, 40, 90, 40}, {45, 0, 45, 60}}},
        {"three side by side", 3, true, false, {{60, 0, 60, 60}, {30, 0, 30, 60}}},
        {"bottom third with three",
         3,
         false,
         true,
         {{0, 40, 90, 40}, {30, 40, 30, 60}, {60, 40, 60, 60}}},
        {"bottom third with one", 1, false, true, {{0, 40, 90, 40}}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        MenuSeparator separator{{"bounds", bounds},
                                {"items", k.items},
                                {"horiz", k.horiz},
                                {"bottomthird", k.bottomThird}};
        rig.draw(separator, 64.f);
        ASSERT_EQ(rig.rec.callsOf(RecordedCall::Kind::stroke).size(), 1u) << "one path";
        EXPECT_FLOAT_EQ(rig.rec.calls()[0].strokeWidth, 1.f);
        const std::vector<NVGvertex> drawn = strokeVertices(rig);
        EXPECT_TRUE(sameVertices(drawn, referenceStroke(rig, k.lines, 1.f), 2e-3f));
    }
    for (int items : {0, 1, 7})
    {
        MenuSeparator none{{"bounds", bounds}, {"items", items}};
        EXPECT_TRUE(rig.draw(none, 64.f).empty()) << items;
    }
}

TEST(GridSeparatorLines, InteriorEdgesMergedIntoRuns)
{
    // 3 columns × 5 rows of single cells: 4 horizontal lines 3 cells long and
    // 2 vertical lines 5 cells long.
    std::vector<GridCell> single;
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 3; ++column)
            single.push_back({Text("cell"), column, row, 1, 1});
    GridSeparator grid{{"bounds", Value({0.f, 0.f, 3.f, 2.5f})}};
    grid.makeLines(single, 3, 5, 1.f, 0.5f);
    ASSERT_EQ(grid.segments.size(), 6u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(grid.segments[i].start, Vec2(0.f, 0.5f * (i + 1)));
        EXPECT_EQ(grid.segments[i].end, Vec2(3.f, 0.5f * (i + 1)));
    }
    EXPECT_EQ(grid.segments[4].start, Vec2(1.f, 0.f));
    EXPECT_EQ(grid.segments[4].end, Vec2(1.f, 2.5f));
    EXPECT_EQ(grid.segments[5].start, Vec2(2.f, 0.f));
    EXPECT_EQ(grid.segments[5].end, Vec2(2.f, 2.5f));

    // One cell over the whole grid adds no edge; the old lines are replaced.
    const GridCell whole[] = {{Text("all"), 0, 0, 3, 5}};
    grid.makeLines(whole, 3, 5, 1.f, 0.5f);
    EXPECT_TRUE(grid.segments.empty());

    // A wide cell on top and a tall cell at the left of a 3 × 3 grid:
    //   A A A
    //   B C D
    //   B E E
    const GridCell mixed[] = {{Text("A"), 0, 0, 3, 1},
                              {Text("B"), 0, 1, 1, 2},
                              {Text("C"), 1, 1, 1, 1},
                              {Text("D"), 2, 1, 1, 1},
                              {Text("E"), 1, 2, 2, 1}};
    grid.makeLines(mixed, 3, 3, 1.f, 1.f);
    ASSERT_EQ(grid.segments.size(), 4u);
    EXPECT_EQ(grid.segments[0].start, Vec2(0.f, 1.f)); // under A, shared with B, C, D
    EXPECT_EQ(grid.segments[0].end, Vec2(3.f, 1.f));
    EXPECT_EQ(grid.segments[1].start, Vec2(1.f, 2.f)); // between C, D and E
    EXPECT_EQ(grid.segments[1].end, Vec2(3.f, 2.f));
    EXPECT_EQ(grid.segments[2].start, Vec2(1.f, 1.f)); // right of B
    EXPECT_EQ(grid.segments[2].end, Vec2(1.f, 3.f));
    EXPECT_EQ(grid.segments[3].start, Vec2(2.f, 1.f)); // between C and D only
    EXPECT_EQ(grid.segments[3].end, Vec2(2.f, 2.f));
}

TEST(GridSeparatorDrawing, SegmentsInPixelsAsOnePath)
{
    RecordingRig rig;
    rig.theme = makeValueTree({{"mark", rgba(0, 0, 0, 1)}});
    const GridCell cells[] = {{Text("a"), 0, 0, 1, 1}, {Text("b"), 1, 0, 1, 1}};
    // At 64 pixels per unit the stroke is one pixel wide (NanoVG fades thinner
    // strokes instead of thinning them).
    GridSeparator grid{{"bounds", Value({0.f, 0.f, 2.f, 1.f})}, {"opacity", 0.5f}};
    EXPECT_EQ(rig.draw(grid, 64.f).size(), 1u) << "no lines: an empty path is stroked";
    grid.makeLines(cells, 2, 1, 1.f, 1.f);
    rig.draw(grid, 64.f);
    ASSERT_EQ(rig.rec.calls().size(), 1u);
    EXPECT_TRUE(colorNear(rig.rec.calls()[0].paint.innerColor, nvgRGBAf(0, 0, 0, 0.5f)));
    const std::vector<NVGvertex> drawn = strokeVertices(rig);
    EXPECT_TRUE(sameVertices(drawn, referenceStroke(rig, {{64, 0, 64, 64}}, 1.f)));
}

class PanelPixels : public PixelDrawingTest
{
protected:
    PixelImage drawPanel(Panel& panel, const char* label)
    {
        return render(label, 40, 40, nvgRGBf(0, 0, 0),
                      [&](NVGcontext* nvg)
                      {
                          DrawContext dc;
                          dc.vg = nvg;
                          dc.drawingProperties = &theme;
                          dc.coordinates = gridOf(20.f);
                          nvgSave(nvg);
                          panel.draw(dc);
                          nvgRestore(nvg);
                      });
    }
    PropertyTree theme = makeValueTree(
        {{"panel_bg", rgba(0.2f, 0.4f, 0.6f, 1.f)}, {"warm", rgba(1.f, 0.5f, 0.f, 1.f)}});
};

TEST_F(PanelPixels, FillsItsRectangleUnlessDisabled)
{
    // 1.5 × 1 units at 20 pixels: 30 × 20.
    Panel panel{{"bounds", Value({0.f, 0.f, 1.5f, 1.f})}};
    PixelImage image = drawPanel(panel, "theme");
    EXPECT_TRUE(pixelNear(image, 1, 1, {51, 102, 153, 255}, 1));
    EXPECT_TRUE(pixelNear(image, 28, 18, {51, 102, 153, 255}, 1));
    EXPECT_TRUE(pixelNear(image, 31, 10, {0, 0, 0, 255}, 0));
    EXPECT_TRUE(pixelNear(image, 10, 21, {0, 0, 0, 255}, 0));

    panel.setTextProperty(Path("color"), "warm");
    image = drawPanel(panel, "named");
    EXPECT_TRUE(pixelNear(image, 10, 10, {255, 128, 0, 255}, 1));

    panel.setBoolProperty(Path("enabled"), false);
    image = drawPanel(panel, "disabled");
    EXPECT_TRUE(pixelNear(image, 10, 10, {0, 0, 0, 255}, 0));
}

} // namespace
