// kq::View drawing read back from real pixels: the background image against
// the background colour, and a partial repaint into a target that keeps the
// previous frame.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/framework/drawing/ViewResources.h"
#include "gui/framework/widgets/View.h"
#include "tests/support/drawing/PixelDrawingTest.h"

using namespace kq;
using namespace kq::test;

namespace
{
// 10 pixels per grid unit; the view is 10 × 6 units, 100 × 60 pixels.
constexpr int kWidth = 100;
constexpr int kHeight = 60;
constexpr float kUnit = 10.f;

Value box(float x, float y, float w, float h)
{
    return Value({x, y, w, h});
}

// Fills its whole rectangle with its "color" (r, g, b), opaque.
class Filler : public Widget
{
public:
    using Widget::Widget;
    void draw(DrawContext context) override
    {
        const Rect b = getBoundsProperty(*this);
        const Rect c = Rect::fromValue(valueAt("color"));
        const float u = context.coordinates.pixelsPerGridUnit;
        nvgBeginPath(context.vg);
        nvgRect(context.vg, 0, 0, b.width() * u, b.height() * u);
        nvgFillColor(context.vg, nvgRGBAf(c[0], c[1], c[2], 1.f));
        nvgFill(context.vg);
    }
};

// A translucent, antialiased disc in its "color" (r, g, b, a), on a
// translucent square of the same colour, with a stroked needle from the
// centre at its "angle" (radians): round, blended shapes whose edges fall
// between pixels.
class Knob : public Widget
{
public:
    using Widget::Widget;
    bool drawsExactlyUnderAnyScissor() const override { return cuttable; }
    bool cuttable = false;
    void draw(DrawContext context) override
    {
        NVGcontext* vg = context.vg;
        const Rect b = getBoundsProperty(*this);
        const Rect c = Rect::fromValue(valueAt("color"));
        const float u = context.coordinates.pixelsPerGridUnit;
        const float w = b.width() * u, h = b.height() * u;
        const NVGcolor colour = nvgRGBAf(c[0], c[1], c[2], c[3]);
        nvgBeginPath(vg);
        nvgRect(vg, 0.f, 0.f, w, h);
        nvgFillColor(vg, nvgTransRGBAf(colour, 0.3f));
        nvgFill(vg);
        const float r = 0.45f * std::min(w, h);
        nvgBeginPath(vg);
        nvgCircle(vg, w / 2, h / 2, r);
        nvgFillColor(vg, colour);
        nvgFill(vg);
        const float angle = valueAt("angle").getFloatValue();
        nvgBeginPath(vg);
        nvgMoveTo(vg, w / 2, h / 2);
        nvgLineTo(vg, w / 2 + 1.3f * r * std::cos(angle), h / 2 + 1.3f * r * std::sin(angle));
        nvgStrokeColor(vg, nvgRGBAf(1.f, 1.f, 1.f, 0.8f));
        nvgStrokeWidth(vg, 1.7f);
        nvgStroke(vg);
    }
};

// Columns at fractional places, each drawn through a scissor of its own, as
// bar graphs draw: cut by a neighbour's redraw area, the empty scissors of
// the columns beyond it would let half a pixel through.
class Columns : public Widget
{
public:
    using Widget::Widget;
    void draw(DrawContext context) override
    {
        NVGcontext* vg = context.vg;
        const Rect b = getBoundsProperty(*this);
        const float u = context.coordinates.pixelsPerGridUnit;
        const float w = b.width() * u, h = b.height() * u;
        const float level = valueAt("level").getFloatValue();
        constexpr int kCount = 7;
        const float cw = (w - 0.6f) / kCount;
        for (int i = 0; i < kCount; ++i)
        {
            const float x = 0.3f + i * cw;
            nvgSave(vg);
            nvgIntersectScissor(vg, x, 0.3f, cw, h - 0.6f);
            nvgBeginPath(vg);
            nvgRect(vg, x, h * (1.f - level * (i + 1) / kCount), cw, h);
            nvgFillColor(vg, nvgRGBAf(0.9f, 0.5f, 0.1f, 0.8f));
            nvgFill(vg);
            nvgRestore(vg);
        }
    }
};

const RGBA kRed{255, 0, 0, 255};
const RGBA kBlue{0, 0, 255, 255};
const RGBA kGreen{0, 255, 0, 255};
const RGBA kGrey{128, 128, 128, 255};
const RGBA kTeal{0, 128, 128, 255};

Value colorValue(RGBA c)
{
    return Value({c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f});
}

class ViewPixels : public PixelDrawingTest
{
protected:
    WidgetTree tree;
    View view{&tree, {{"bounds", box(0, 0, 10, 6)}}};
    PropertyTree theme = makeValueTree({{"background", colorValue(kGrey)}});
    ViewResources resources;

    DrawContext context()
    {
        DrawContext dc;
        dc.vg = vg();
        dc.resources = &resources;
        dc.drawingProperties = &theme;
        dc.coordinates = GUICoordinates{kUnit, Vec2(kWidth, kHeight), 1.f, Vec2(0.f, 0.f)};
        return dc;
    }
    // The view drawn as the editor's frame draws it, state saved round it.
    std::function<void(NVGcontext*)> drawView()
    {
        return [this](NVGcontext* nvg)
        {
            nvgSave(nvg);
            view.draw(context());
            nvgRestore(nvg);
        };
    }
};

TEST_F(ViewPixels, BackgroundImageOrColour)
{
    // Two texels, red and blue, drawn with nearest sampling: the pattern spans
    // (-10, -10) to (100, 60), so the colours meet at x = 45, not at the middle
    // of the view.
    const unsigned char texels[] = {255, 0, 0, 255, 0, 0, 255, 255};
    const int image = nvgCreateImageRGBA(vg(), 2, 1, NVG_IMAGE_NEAREST, texels);
    ASSERT_GT(image, 0);

    struct Case
    {
        const char* what;
        const char* storedAs;       // null: no image in the resources
        const char* backgroundName; // the theme's "background_image", null when absent
        bool showsImage;
    };
    const Case cases[] = {
        {"image under the default name", "background", nullptr, true},
        {"image under the theme name", "skin", "skin", true},
        {"no image", nullptr, nullptr, false},
        {"the theme names an image that is missing", "background", "missing", false},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        resources.images = ResourceStore<RasterImage>();
        // The off-screen context is not registered as live, so the record
        // never deletes the image; the test does at the end.
        if (k.storedAs)
            resources.imageSlot(k.storedAs) = std::make_unique<RasterImage>(vg(), image, 2, 1);
        theme = makeValueTree({{"background", colorValue(kGrey)}});
        if (k.backgroundName) theme.setProperty(Path("background_image"), Value(k.backgroundName));
        view.setDirty(true);

        const PixelImage pixels = render(k.what, kWidth, kHeight, nvgRGBf(0, 0, 0), drawView());
        ASSERT_FALSE(pixels.empty());
        for (int y : {0, kHeight - 1})
        {
            if (k.showsImage)
            {
                EXPECT_TRUE(pixelNear(pixels, 0, y, kRed, 2));
                EXPECT_TRUE(pixelNear(pixels, 44, y, kRed, 2));
                EXPECT_TRUE(pixelNear(pixels, 46, y, kBlue, 2));
                EXPECT_TRUE(pixelNear(pixels, kWidth - 1, y, kBlue, 2));
            }
            else
            {
                for (int x : {0, 44, 46, kWidth - 1})
                    EXPECT_TRUE(pixelNear(pixels, x, y, kGrey, 2));
            }
        }
    }
    resources.images = ResourceStore<RasterImage>();
    nvgDeleteImage(vg(), image);
}

TEST_F(ViewPixels, DirtyChildRepaintsOnlyItsAreaGrownByOnePixel)
{
    // In pixels: a = (10, 10, 30, 20), b = (50, 10, 30, 20).
    Filler* a = view.addWidget<Filler>(
        Path("a"), {{"bounds", box(1, 1, 3, 2)}, {"visible", 1}, {"color", colorValue(kRed)}});
    Filler* b = view.addWidget<Filler>(
        Path("b"), {{"bounds", box(5, 1, 3, 2)}, {"visible", 1}, {"color", colorValue(kBlue)}});
    ASSERT_TRUE(a && b);

    // The new view is dirty: everything is painted.
    const PixelImage first = render("first", kWidth, kHeight, nvgRGBf(0, 0, 0), drawView());
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(pixelNear(first, 25, 20, kRed, 2));
    EXPECT_TRUE(pixelNear(first, 65, 20, kBlue, 2));
    EXPECT_TRUE(pixelNear(first, 5, 5, kGrey, 2));

    // Everything changes colour, but only a is dirty: the new background and
    // a's new colour appear in a's rectangle grown by one pixel, nowhere else.
    theme.setProperty(Path("background"), colorValue(kTeal));
    a->setProperty(Path("color"), colorValue(kGreen));
    b->setProperty(Path("color"), colorValue(kGreen));
    a->dirty = true;
    b->dirty = false;
    ASSERT_FALSE(view.dirty);
    const PixelImage second = renderAgain("second", drawView());
    ASSERT_FALSE(second.empty());
    struct Probe
    {
        int x, y;
        RGBA expected;
        const char* where;
    };
    const Probe probes[] = {
        {25, 20, kGreen, "inside a"},
        {10, 10, kGreen, "a's top-left pixel"},
        {39, 29, kGreen, "a's bottom-right pixel"},
        {9, 20, kTeal, "grown border, left"},
        {40, 20, kTeal, "grown border, right"},
        {25, 9, kTeal, "grown border, top"},
        {25, 30, kTeal, "grown border, bottom"},
        {9, 9, kTeal, "grown border, corner"},
        {40, 30, kTeal, "grown border, opposite corner"},
        {8, 20, kGrey, "two pixels left of a"},
        {41, 20, kGrey, "two pixels right of a"},
        {25, 8, kGrey, "two pixels above a"},
        {25, 31, kGrey, "two pixels below a"},
        {45, 20, kGrey, "between the children"},
        {50, 10, kBlue, "b, untouched"},
        {65, 20, kBlue, "inside b, untouched"},
        {79, 29, kBlue, "b's bottom-right pixel, untouched"},
        {95, 55, kGrey, "far corner"},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(pixelNear(second, p.x, p.y, p.expected, 2)) << p.where;
    EXPECT_FALSE(a->dirty);

    // With nothing dirty the next frame draws nothing at all.
    theme.setProperty(Path("background"), colorValue(kRed));
    const PixelImage third = renderAgain("third", drawView());
    ASSERT_FALSE(third.empty());
    EXPECT_TRUE(third.bytes() == second.bytes()) << "a frame with nothing dirty changed pixels";
}
TEST_F(ViewPixels, PartialRepaintsMatchAFullRepaint)
{
    // A fractional number of pixels per grid unit and children at fractional
    // places, so that bounds, areas and antialiased edges fall between pixels.
    // A long strip lies behind small jacks on it and under dials that overlap
    // each other and the strip; a background line crosses several of them.
    theme = makeValueTree({{"background", Value({0.3f, 0.32f, 0.35f, 1.f})}});
    view.setProperty(Path("bounds"), box(0, 0, 14, 9)); // past every edge of the target
    constexpr float kFractionalUnit = 7.3f;
    const auto coords = GUICoordinates{kFractionalUnit, Vec2(kWidth, kHeight), 1.f, Vec2(0.f, 0.f)};
    view.addBackgroundWidget<Knob>(Path("line"), {{"bounds", box(0.5f, 3.3f, 12.5f, 0.6f)},
                                                  {"color", Value({0.9f, 0.9f, 0.2f, 0.5f})}});
    struct Child
    {
        const char* name;
        Rect bounds;
        float z;
    };
    const Child children[] = {
        {"strip", {0.4f, 0.6f, 12.6f, 2.1f}, 2.f}, {"jack1", {1.1f, 0.9f, 1.4f, 1.4f}, 0.f},
        {"jack2", {2.6f, 0.9f, 1.4f, 1.4f}, 0.f},  {"jack3", {9.7f, 1.2f, 1.4f, 1.4f}, 0.f},
        {"dial1", {4.2f, 1.7f, 2.9f, 2.9f}, 1.f},  {"dial2", {6.1f, 2.3f, 2.9f, 2.9f}, 0.5f},
        {"meter", {9.3f, 2.4f, 1.1f, 5.0f}, 0.f},
    };
    std::vector<Knob*> knobs;
    const auto knob = [&](const char* name) { return static_cast<Knob*>(tree.widgetAt(Path(name))); };
    for (const Child& c : children)
    {
        const Rect& b = c.bounds;
        knobs.push_back(view.addWidget<Knob>(Path(c.name), {{"bounds", box(b.x(), b.y(), b.width(), b.height())},
                                                            {"visible", 1}, {"z", c.z},
                                                            {"color", Value({0.2f, 0.5f, 0.8f, 0.7f})},
                                                            {"angle", 0.f}}));
        ASSERT_TRUE(knobs.back());
    }
    // The strip (as a patcher's cords) and one dial can be repainted cut.
    knob("strip")->cuttable = true;
    knob("dial2")->cuttable = true;
    ASSERT_TRUE(view.addWidget<Columns>(Path("columns"), {{"bounds", box(10.9f, 0.3f, 2.7f, 2.2f)},
                                                           {"visible", 1}, {"z", 0.f}, {"level", 0.6f}}));
    const auto drawAt = [&](NVGcontext* nvg) {
        DrawContext dc = context();
        dc.coordinates = coords;
        nvgSave(nvg);
        view.draw(dc);
        nvgRestore(nvg);
    };
    ASSERT_FALSE(render("first", kWidth, kHeight, nvgRGBf(0, 0, 0), drawAt).empty());

    struct Round
    {
        const char* what;
        std::vector<const char*> dirty;
        Rect movedTo; // for the first dirty child; none when empty
    };
    const Round rounds[] = {
        {"a jack on the strip glows", {"jack2"}, {}},
        {"the dial behind another dial turns", {"dial2"}, {}},
        {"the strip behind the jacks and dials changes", {"strip"}, {}},
        {"two jacks far apart, one beside the columns", {"jack1", "jack3"}, {}},
        {"a meter over a jack and the line", {"meter"}, {}},
        {"a dial moves across the strip", {"dial1"}, {3.55f, 1.15f, 2.9f, 2.9f}},
        {"everything but the strip", {"jack1", "jack2", "jack3", "dial1", "dial2", "meter"}, {}},
    };
    int step = 0;
    for (const Round& r : rounds)
    {
        SCOPED_TRACE(r.what);
        ++step;
        for (const char* name : r.dirty)
        {
            Knob* k = knob(name);
            ASSERT_TRUE(k);
            const float t = 0.13f * step;
            k->setProperty(Path("color"), Value({0.9f - t, 0.2f + t, 0.4f, 0.55f + 0.05f * step}));
            k->setProperty(Path("angle"), Value(0.7f * step));
            k->dirty = true;
        }
        if (r.movedTo.hasPositiveArea())
        {
            Knob* k = knob(r.dirty.front());
            k->setProperty(Path("previous_bounds"), k->valueAt("bounds"));
            const Rect& b = r.movedTo;
            k->setProperty(Path("bounds"), box(b.x(), b.y(), b.width(), b.height()));
        }
        ASSERT_FALSE(view.dirty);
        const PixelImage partial = renderAgain(std::string("partial ") + r.what, drawAt);
        for (Knob* k : knobs)
            EXPECT_FALSE(k->dirty);
        view.setDirty(true);
        const PixelImage full = render(std::string("full ") + r.what, kWidth, kHeight, nvgRGBf(0, 0, 0), drawAt);
        ASSERT_FALSE(partial.empty() || full.empty());
        EXPECT_TRUE(partial.bytes() == full.bytes()) << "a partial repaint differs from a full one";
    }
}
} // namespace
