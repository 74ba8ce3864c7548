// kq::View drawing read back from real pixels: the background image against
// the background colour, and a partial repaint into a target that keeps the
// previous frame.
#include <memory>
#include <string>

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
} // namespace
