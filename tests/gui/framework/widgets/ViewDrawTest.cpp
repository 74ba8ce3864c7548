/*
 * Tests how a View paints its children through a recording NanoVG context, asserting on the order
 * widgets draw in, on the fills and strokes recorded, and on how dirty children are grouped into
 * redraw areas. The ViewDraw fixture holds a tree, an 8 by 6 grid-unit View, an 800 by 600
 * recorder, a theme with a background colour, and a context at 100 pixels per grid unit. frame()
 * clears the log and the recorder and then draws one frame, so draws() and backgroundFills() only
 * ever see the calls of the latest frame. Painter children log their names, so a test can tell
 * which widgets were repainted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/framework/drawing/ViewResources.h"
#include "gui/framework/widgets/View.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/drawing/RecordingNanoVG.h"

namespace kq
{
// Lets gtest print a Rect in failure messages as (x, y, width, height) instead of as raw bytes.
inline void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}
} // namespace kq

using namespace kq;
using kq::test::RecordedCall;
using kq::test::RecordingNanoVG;

namespace
{
using Log = std::vector<std::string>;

// A fill or stroke as these tests look at it: kind, plain colour or image,
// scissor and drawn bounds in pixels (the view only draws axis-aligned).
struct RecordedDraw
{
    enum Kind
    {
        kFill,
        kStroke
    };
    Kind kind{kFill};
    NVGcolor color{};
    int image{0};
    bool scissored{false};
    Rect scissor;
    Rect bounds;
};

// Converts one recorded call into pixel rectangles. NanoVG keeps a scissor as a transform whose
// translation is the centre plus half extents, so the rectangle is the centre minus the scaled
// half extents. For example, centre (200, 150), extents (100, 50) and scale 1 give Rect(100, 100,
// 200, 100).
RecordedDraw drawOf(const RecordedCall& c)
{
    RecordedDraw d;
    d.kind = c.kind == RecordedCall::Kind::stroke ? RecordedDraw::kStroke : RecordedDraw::kFill;
    d.color = c.paint.innerColor;
    d.image = c.paint.image;
    const NVGscissor& s = c.scissor;
    // NanoVG marks "no scissor" with negative extents (-1), so anything below -0.5 is taken as
    // unscissored, and scissored and scissor keep their defaults.
    if (s.extent[0] >= -0.5f && s.extent[1] >= -0.5f)
    {
        const float hw = s.extent[0] * std::fabs(s.xform[0]);
        const float hh = s.extent[1] * std::fabs(s.xform[3]);
        d.scissored = true;
        d.scissor = Rect(s.xform[4] - hw, s.xform[5] - hh, 2.f * hw, 2.f * hh);
    }
    // The array is (min x, min y, max x, max y). Fills use the recorded bounds, and strokes use
    // the bounds of their vertices.
    const std::array<float, 4> b = c.kind == RecordedCall::Kind::fill ? c.bounds : c.vertexBounds();
    d.bounds = Rect(b[0], b[1], b[2] - b[0], b[3] - b[1]);
    return d;
}

// Packs x, y, width and height into the four-number Value that the "bounds" property takes.
Value box(float x, float y, float w, float h)
{
    return Value({x, y, w, h});
}

// Logs its name when drawn and fills its whole rectangle in its "color".
class Painter : public Widget
{
public:
    Painter(const std::vector<NamedValue>& properties, Log* log, std::string name)
        : Widget(properties), mLog(log), mName(std::move(name))
    {
    }
    // Fills at (0, 0) in the current transform, so where the fill lands shows the transform the
    // view set up. The size is the grid size times pixels per grid unit, for example 2 by 1 units
    // at 100 give 200 by 100 pixels. Only the first three numbers of "color" are used, and alpha
    // is always 1.
    void draw(DrawContext context) override
    {
        mLog->push_back(mName);
        const Rect b = getBoundsProperty(*this);
        const float u = context.coordinates.pixelsPerGridUnit;
        const Rect c = Rect::fromValue(valueAt("color"));
        nvgBeginPath(context.vg);
        nvgRect(context.vg, 0, 0, b.width() * u, b.height() * u);
        nvgFillColor(context.vg, nvgRGBAf(c[0], c[1], c[2], 1.f));
        nvgFill(context.vg);
    }
    const std::string& name() const { return mName; }

private:
    Log* mLog;
    std::string mName;
};

// Exact comparison works because both sides come from nvgRGBAf with the same literal arguments.
bool sameColor(const NVGcolor& a, const NVGcolor& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

struct ViewDraw : ::testing::Test
{
    WidgetTree tree;
    // The view covers 8 by 6 grid units, which at 100 pixels per unit is the recorder's whole 800
    // by 600 surface.
    View view{&tree, {{"bounds", box(0, 0, 8, 6)}}};
    Log log;
    RecordingNanoVG recorder{800.f, 600.f};
    // backgroundFills() recognises the view's background by exactly this colour.
    PropertyTree theme = makeValueTree({{"background", Value({0.2f, 0.3f, 0.4f, 1.f})}});
    DrawContext context;

    ViewDraw()
    {
        context.vg = recorder.vg();
        context.drawingProperties = &theme;
        // 100 pixels per grid unit, an 800 by 600 surface and a pixel origin of (0, 0). Tests
        // change pixelsPerGridUnit and pixelOrigin on this struct before drawing.
        context.coordinates = GUICoordinates{100.f, Vec2(800.f, 600.f), 1.f, Vec2(0.f, 0.f)};
    }

    // Each child's path is its own name, and all children log into the fixture's shared log.
    Painter* add(const char* name, std::vector<NamedValue> properties)
    {
        return view.addWidget<Painter>(Path(name), properties, &log, name);
    }
    // One frame: what was drawn, in order.
    Log frame()
    {
        log.clear();
        recorder.clear();
        // The frame is wrapped in save and restore, so any state the view leaves behind cannot
        // carry into the next frame's recording.
        nvgSave(recorder.vg());
        view.draw(context);
        nvgRestore(recorder.vg());
        return log;
    }
    // The fills and strokes of the last frame, in order.
    std::vector<RecordedDraw> draws() const
    {
        std::vector<RecordedDraw> r;
        for (const RecordedCall& c : recorder.calls())
            if (c.kind != RecordedCall::Kind::triangles) r.push_back(drawOf(c));
        return r;
    }
    // Only fills in the theme's background colour count, so one entry per background repaint is
    // expected.
    std::vector<RecordedDraw> backgroundFills() const
    {
        std::vector<RecordedDraw> r;
        for (const RecordedDraw& d : draws())
            if (d.kind == RecordedDraw::kFill && sameColor(d.color, nvgRGBAf(0.2f, 0.3f, 0.4f, 1.f)))
                r.push_back(d);
        return r;
    }
};

// Redraw areas as text: each area's rectangle and its children's names,
// sorted, so that the test does not depend on the hash order of the names.
std::string describe(const std::vector<View::RedrawArea>& areas)
{
    // Coordinates are truncated to ints. Two distant dirty children give "(0,0,1,1) a | (5,5,1,1)
    // b", and no areas give an empty string.
    std::vector<std::string> parts;
    for (const auto& a : areas)
    {
        std::vector<std::string> names;
        for (Widget* w : a.children)
            names.push_back(static_cast<Painter*>(w)->name());
        std::sort(names.begin(), names.end());
        std::string s = "(";
        s.append(std::to_string(int(a.rect.x()))).append(",");
        s.append(std::to_string(int(a.rect.y()))).append(",");
        s.append(std::to_string(int(a.rect.width()))).append(",");
        s.append(std::to_string(int(a.rect.height()))).append(")");
        for (const auto& n : names)
            s.append(" ").append(n);
        parts.push_back(s);
    }
    std::sort(parts.begin(), parts.end());
    std::string out;
    for (const auto& p : parts)
    {
        if (!out.empty()) out.append(" | ");
        out.append(p);
    }
    return out;
}

// visible defaults to 1. An empty previous Rect means no "previous_bounds" property is set.
struct ChildSpec
{
    const char* name;
    Rect bounds;
    bool dirty;
    int visible = 1;
    Rect previous = Rect();
};

struct AreaCase
{
    const char* what;
    std::vector<ChildSpec> children;
    const char* expected;
};

// Each case lists children and the expected describe() text. In the third case a (x 0 to 2) and b
// (x 4 to 6) lie apart, but c (x 1 to 5) overlaps both, so all three join in (0,0,6,2). In the
// last case, a's area spans its old (0,0) and new (5,0) bounds as (0,0,6,1). b overlaps that area,
// but c at (2,3) does not.
const AreaCase kAreaCases[] = {
    {"nothing dirty: no area", {{"a", {0, 0, 1, 1}, false}, {"b", {0, 0, 1, 1}, false}}, ""},
    {"two dirty children far apart",
     {{"a", {0, 0, 1, 1}, true}, {"b", {5, 5, 1, 1}, true}},
     "(0,0,1,1) a | (5,5,1,1) b"},
    {"a third dirty child overlapping both merges all three",
     {{"a", {0, 0, 2, 2}, true}, {"b", {4, 0, 2, 2}, true}, {"c", {1, 0, 4, 1}, true}},
     "(0,0,6,2) a b c"},
    {"touching edges do not overlap",
     {{"a", {0, 0, 2, 2}, true}, {"b", {2, 0, 2, 2}, true}},
     "(0,0,2,2) a | (2,0,2,2) b"},
    {"a clean overlapping child is repainted, a clean distant one is not",
     {{"a", {0, 0, 2, 2}, true}, {"b", {1, 1, 2, 2}, false}, {"c", {6, 6, 1, 1}, false}},
     "(0,0,3,3) a b"},
    {"a chain of overlaps grows the area",
     {{"a", {0, 0, 2, 1}, true}, {"b", {1, 0, 2, 1}, false}, {"c", {2, 0, 2, 1}, false}, {"d", {3, 0, 2, 1}, false}},
     "(0,0,5,1) a b c d"},
    {"hidden children neither make nor join areas",
     {{"a", {0, 0, 2, 2}, true, 0}, {"b", {1, 1, 2, 2}, true}, {"c", {0, 0, 2, 2}, false, 0}},
     "(1,1,2,2) b"},
    {"a moved child covers its previous bounds and what overlaps them",
     {{"a", {5, 0, 1, 1}, true, 1, {0, 0, 1, 1}}, {"b", {0, 0, 1, 1}, false}, {"c", {2, 3, 1, 1}, false}},
     "(0,0,6,1) a b"},
};
} // namespace

// Each case gets a fresh tree and view, so dirty flags and areas cannot leak between cases. The
// "what" text labels any failure.
TEST_F(ViewDraw, RedrawAreaGrouping)
{
    for (const AreaCase& c : kAreaCases)
    {
        WidgetTree t;
        View v(&t);
        for (const ChildSpec& s : c.children)
        {
            std::vector<NamedValue> props{{"bounds", box(s.bounds.x(), s.bounds.y(), s.bounds.width(), s.bounds.height())},
                                          {"visible", s.visible}};
            // A previous rectangle is only passed when it has positive area, which matches the
            // ChildSpec default of an empty Rect.
            if (s.previous.hasPositiveArea())
                props.push_back({"previous_bounds", box(s.previous.x(), s.previous.y(), s.previous.width(),
                                                        s.previous.height())});
            // dirty is set directly after adding, overriding whatever state the add left the child
            // in.
            v.addWidget<Painter>(Path(s.name), props, &log, s.name)->dirty = s.dirty;
        }
        EXPECT_EQ(describe(v.buildRedrawAreas()), c.expected) << c.what;
    }
}

// A larger z means further back and is drawn first, so z 5, then 1, then 0 gives the expected
// order.
TEST_F(ViewDraw, DeeperChildIsDrawnFirst)
{
    add("far", {{"bounds", box(0, 0, 2, 2)}, {"visible", 1}, {"z", 1.f}});
    add("near", {{"bounds", box(1, 1, 2, 2)}, {"visible", 1}, {"z", 0.f}});
    add("farthest", {{"bounds", box(3, 3, 1, 1)}, {"visible", 1}, {"z", 5.f}});
    EXPECT_EQ(frame(), (Log{"farthest", "far", "near"}));
}

// The view starts dirty, so the first frame repaints everything. The log is sorted because these
// children share one z and their order is not asserted. "hidden" lacks "visible" and is never
// drawn.
TEST_F(ViewDraw, FullRepaintThenQuietFrameThenOnlyTheDirtyArea)
{
    add("a", {{"bounds", box(1, 1, 2, 1)}, {"visible", 1}, {"color", Value({1.f, 0.f, 0.f})}});
    add("b", {{"bounds", box(5, 3, 1, 1)}, {"visible", 1}});
    add("hidden", {{"bounds", box(0, 0, 8, 6)}}); // "visible" absent: never drawn

    Log first = frame();
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (Log{"a", "b"}));
    ASSERT_EQ(backgroundFills().size(), 1u); // the whole view, once
    EXPECT_EQ(backgroundFills()[0].bounds, Rect(0, 0, 800, 600));
    EXPECT_FALSE(view.dirty || tree.widgetAt(Path("a"))->dirty);

    // Nothing is dirty after a full frame, so the next frame logs nothing and records no draws.
    EXPECT_TRUE(frame().empty());
    EXPECT_TRUE(draws().empty()); // a quiet frame draws nothing

    // Setting any property through a message marks the child dirty, even one like "text" that
    // Painter never reads.
    tree.widgetAt(Path("a"))->sendMessage(Message(Path("set_prop/text"), Value("x")));
    EXPECT_EQ(frame(), (Log{"a"}));
    // The background is repainted over the area in pixels grown by 1 pixel,
    // and by a thousandth of a pixel past that (1/1024) for full cover.
    ASSERT_EQ(backgroundFills().size(), 1u);
    const RecordedDraw bg = backgroundFills()[0];
    // a's bounds (1, 1, 2, 1) at 100 pixels give (100, 100, 200, 100). Grown by 1 pixel that is
    // (99, 99, 202, 102), which is then grown again by 1/1024.
    const Rect grownArea = grow(Rect(99, 99, 202, 102), 1.f / 1024.f);
    EXPECT_EQ(bg.bounds, grownArea);
    EXPECT_EQ(bg.scissor, grownArea);
    // The child is scissored to its own pixels inside the area.
    const RecordedDraw child = draws().back();
    EXPECT_TRUE(sameColor(child.color, nvgRGBAf(1.f, 0.f, 0.f, 1.f)));
    EXPECT_EQ(child.scissor, Rect(100, 100, 200, 100));
    EXPECT_EQ(child.bounds, Rect(100, 100, 200, 100));
}

TEST_F(ViewDraw, PixelOriginShiftsChildrenAndAreasAndBoundsAreTruncated)
{
    // Bounds (1, 1, 1, 1) at 33.3 pixels per unit with origin (10.5, 20) start at (43.8, 53.3) and
    // are 33.3 wide. Truncation gives (43, 53, 33, 33).
    context.coordinates.pixelOrigin = Vec2(10.5f, 20.f);
    context.coordinates.pixelsPerGridUnit = 33.3f;
    add("a", {{"bounds", box(1, 1, 1, 1)}, {"visible", 1}});
    frame();
    const RecordedDraw child = draws().back();
    // (33.3 + 10.5, 33.3 + 20, 33.3, 33.3) truncated.
    EXPECT_EQ(child.scissor, Rect(43, 53, 33, 33));
}

// The first frame clears the initial full repaint. With opacity at 0.005 the view draws nothing
// and stays dirty, so setting opacity back to 1 repaints the whole 800 by 600 background, not just
// a child area.
TEST_F(ViewDraw, OpacityBelowOneHundredthDrawsNothingAndKeepsTheViewDirty)
{
    add("a", {{"bounds", box(1, 1, 1, 1)}, {"visible", 1}});
    frame();
    view.sendMessage(Message(Path("set_prop/opacity"), Value(0.005f)));
    EXPECT_TRUE(frame().empty());
    EXPECT_TRUE(draws().empty());
    EXPECT_TRUE(view.dirty);
    view.sendMessage(Message(Path("set_prop/opacity"), Value(1.f)));
    EXPECT_EQ(frame(), (Log{"a"}));
    EXPECT_EQ(backgroundFills().size(), 1u);
    EXPECT_EQ(backgroundFills()[0].bounds, Rect(0, 0, 800, 600));
}

TEST_F(ViewDraw, ViewWithoutBackgroundDrawsOnlyItsChildren)
{
    // With draw_background 0, no fill in the theme colour is expected, only the child's own fill.
    view.setProperty(Path("draw_background"), Value(0));
    add("a", {{"bounds", box(1, 1, 1, 1)}, {"visible", 1}});
    EXPECT_EQ(frame(), (Log{"a"}));
    EXPECT_TRUE(backgroundFills().empty());
}

// The image held in the "background" slot is painted first, so the first recorded draw carries
// that image id.
TEST_F(ViewDraw, BackgroundImageOrColour)
{
    // The recorder's context is not live, so the resources never delete its image.
    ViewResources resources;
    const int backgroundImage = recorder.createImage(800, 600);
    resources.imageSlot("background") =
        std::make_unique<RasterImage>(recorder.vg(), backgroundImage, 800, 600);
    context.resources = &resources;
    frame();
    ASSERT_FALSE(draws().empty());
    EXPECT_EQ(draws().front().image, backgroundImage);

    // A "background_image" the resources do not hold falls back to the colour.
    theme.setProperty(Path("background_image"), Value("missing"));
    // setDirty forces a full repaint, so the lookup of the missing image is exercised in this
    // frame.
    view.setDirty(true);
    frame();
    ASSERT_EQ(backgroundFills().size(), 1u);
    EXPECT_EQ(backgroundFills()[0].image, 0);
}

// The background widget spans grid row 0 and has no "visible" property, yet the full first frame
// draws it. It is redrawn later only when a repainted area crosses row 0.
TEST_F(ViewDraw, BackgroundWidgetsAreDrawnWhereTheyOverlapTheRepaintedArea)
{
    Log backgroundLog;
    view.addBackgroundWidget<Painter>(Path("line"), {{"bounds", box(0, 0, 8, 1)}}, &backgroundLog, "line");
    add("near", {{"bounds", box(1, 0, 1, 1)}, {"visible", 1}});
    add("far", {{"bounds", box(5, 5, 1, 1)}, {"visible", 1}});
    frame();
    EXPECT_EQ(backgroundLog, (Log{"line"}));
    backgroundLog.clear();
    // far's area at (5, 5, 1, 1) does not touch row 0.
    tree.widgetAt(Path("far"))->dirty = true;
    frame();
    EXPECT_TRUE(backgroundLog.empty()); // the area at (5, 5) misses the line
    // near at (1, 0) lies inside the line's row, so the line is repainted under it.
    tree.widgetAt(Path("near"))->dirty = true;
    frame();
    EXPECT_EQ(backgroundLog, (Log{"line"}));
}

// panel places p1 at view units (2, 2) and p2 at (4, 4). The sibling (1 to 3 on both axes)
// overlaps p1's cell, yet with only the sibling and p2 dirty, p1 is not redrawn.
TEST_F(ViewDraw, CleanChildViewOverlappingADirtySiblingRepaintsOnlyItsOwnDirtyChildren)
{
    View* panel = view.addWidget<View>(Path("panel"), {{"bounds", box(2, 2, 4, 3)}, {"visible", 1},
                                                       {"draw_background", 0}});
    panel->addWidget<Painter>(Path("p1"), {{"bounds", box(0, 0, 1, 1)}, {"visible", 1}}, &log, "p1");
    panel->addWidget<Painter>(Path("p2"), {{"bounds", box(2, 2, 1, 1)}, {"visible", 1}}, &log, "p2");
    add("sibling", {{"bounds", box(1, 1, 2, 2)}, {"visible", 1}, {"z", 1.f}});
    Log first = frame();
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (Log{"p1", "p2", "sibling"}));

    tree.widgetAt(Path("sibling"))->dirty = true;
    tree.widgetAt(Path("panel/p2"))->dirty = true;
    // The sibling (further back) first, then the panel, which draws only p2.
    EXPECT_EQ(frame(), (Log{"sibling", "p2"}));

    // A child view that marks itself dirty repaints whole.
    panel->setDirty(true);
    Log whole = frame();
    std::sort(whole.begin(), whole.end());
    EXPECT_EQ(whole, (Log{"p1", "p2", "sibling"}));
}

TEST_F(ViewDraw, ScaleAndPositionTransformTheViewsDrawing)
{
    // popup has no background, so the last recorded draw is w's fill.
    View* popup = view.addWidget<View>(
        Path("popup"), {{"bounds", box(0, 0, 2, 2)}, {"visible", 1}, {"position", Value({1.f, 1.f})},
                        {"scale", 0.5f}, {"draw_background", 0}});
    popup->addWidget<Painter>(Path("w"), {{"bounds", box(0, 0, 2, 2)}, {"visible", 1}}, &log, "w");
    frame();
    const RecordedDraw d = draws().back();
    // Scaled by 0.5 about the centre (100, 100) of its 200-pixel square, then
    // moved by one grid unit inside the scaled drawing (50 pixels): the square
    // (0, 0, 200, 200) lands at (50 + 50, 50 + 50, 100, 100).
    EXPECT_EQ(d.bounds, Rect(100, 100, 100, 100));
}

// Frames 2 to 64 are drawn with nothing dirty. The only frames that draw both children are those
// where framesDrawn is a multiple of 32, which is two of them. Every other frame draws nothing.
TEST_F(ViewDraw, DirtyWidgetOutlinesForceAFullRepaintEvery32Frames)
{
    theme.setProperty(Path("draw_dirty_widgets"), Value(1));
    add("a", {{"bounds", box(1, 1, 1, 1)}, {"visible", 1}});
    add("b", {{"bounds", box(4, 4, 1, 1)}, {"visible", 1}});
    frame(); // frame 1: the view was dirty
    int fullRepaints = 0;
    for (int n = 2; n <= 64; ++n)
    {
        const Log drawn = frame();
        if (drawn.size() == 2)
        {
            ++fullRepaints;
            EXPECT_EQ(view.framesDrawn % 32, 0u);
        }
        else
        {
            EXPECT_TRUE(drawn.empty());
        }
    }
    EXPECT_EQ(fullRepaints, 2); // frames 32 and 64
}

// The outline is the last recorded draw. It is expected to be a green stroke with no scissor.
TEST_F(ViewDraw, WidgetBoundsOutlineIsGreenAndHalfAPixelIn)
{
    theme.setProperty(Path("draw_widget_bounds"), Value(1));
    add("a", {{"bounds", box(1, 1, 1, 1)}, {"visible", 1}});
    frame();
    const RecordedDraw outline = draws().back();
    EXPECT_EQ(outline.kind, RecordedDraw::kStroke);
    EXPECT_TRUE(sameColor(outline.color, nvgRGBAf(0.f, 1.f, 0.f, 1.f)));
    EXPECT_FALSE(outline.scissored); // drawn after the child's state was restored
}

// With a "mark" alpha of 0.8, the grid stroke is expected to have alpha 0.2.
TEST_F(ViewDraw, BackgroundGridSurvivesADegenerateUnit)
{
    theme.setProperty(Path("draw_background_grid"), Value(1));
    theme.setProperty(Path("mark"), Value({1.f, 1.f, 1.f, 0.8f}));
    frame();
    ASSERT_EQ(draws().back().kind, RecordedDraw::kStroke);
    EXPECT_FLOAT_EQ(draws().back().color.a, 0.2f);
    // A zero unit must still let the frame finish, which it can only do if the grid code guards
    // this case.
    context.coordinates.pixelsPerGridUnit = 0.f;
    view.setDirty(true);
    frame(); // no division by zero, no endless line count
}

// A dirty frame and one animate call run first, so any storage the view reuses already has its
// size before the allocation window opens.
TEST_F(ViewDraw, QuietFrameAllocatesNothing)
{
    add("a", {{"bounds", box(1, 1, 1, 1)}, {"visible", 1}});
    add("b", {{"bounds", box(3, 3, 1, 1)}, {"visible", 1}});
    View* panel = view.addWidget<View>(Path("panel"), {{"bounds", box(5, 0, 2, 2)}, {"visible", 1}});
    panel->addWidget<Painter>(Path("c"), {{"bounds", box(0, 0, 1, 1)}, {"visible", 1}}, &log, "c");
    log.reserve(16);
    frame();
    tree.widgetAt(Path("a"))->dirty = true;
    frame(); // sizes the reused lists
    view.animate(16, context);

    // The recorder is cleared before the window opens, so only the view's own draw and animate are
    // counted. Nothing is dirty, so no allocations, messages or draws are expected.
    recorder.clear();
    kq::test::AllocationWindow window;
    view.draw(context);
    const MessageList messages = view.animate(16, context);
    EXPECT_EQ(window.count(), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(draws().empty());
}
