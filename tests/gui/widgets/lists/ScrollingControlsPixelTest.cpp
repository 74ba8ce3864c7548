// ItemChooser and UndoWidget drawn with real NanoVG on OpenGL and read back:
// ink where the brackets, the current item, the arrows and the history glyphs
// are, background elsewhere. With ROVOV_KEEP_DRAWINGS set the pictures are
// written under <build>/test-drawings even when the tests pass.
#include <cstdlib>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "gui/framework/drawing/ViewResources.h"
#include "gui/widgets/lists/ItemChooser.h"
#include "gui/widgets/lists/UndoWidget.h"
#include "tests/support/drawing/PixelDrawingTest.h"

using namespace kq;
using namespace kq::test;

namespace
{

const RGBA kBackground{20, 24, 32, 255};
const RGBA kInk{240, 240, 240, 255};

class ScrollingControlsPixels : public PixelDrawingTest
{
protected:
    ViewResources resources;
    PropertyTree theme = makeValueTree({{"ink", Value({kInk.r / 255.f, kInk.g / 255.f, kInk.b / 255.f, 1.f})},
                                        {"mark", Value({1.f, 0.f, 0.f, 1.f})}});

    void SetUp() override
    {
        PixelDrawingTest::SetUp();
        ASSERT_GE(testFont(), 0);
        resources.fontSlot("d_din") = std::make_unique<int>(testFont());
    }
    DrawContext context(float unit)
    {
        DrawContext dc;
        dc.vg = vg();
        dc.resources = &resources;
        dc.drawingProperties = &theme;
        dc.coordinates = GUICoordinates{unit, Vec2(400.f, 200.f), 1.f, Vec2(0.f, 0.f)};
        return dc;
    }
    // Draws the widget at its bounds as a view does: translated to its corner
    // and scissored to its rectangle.
    std::function<void(NVGcontext*)> drawAt(Widget& w, float unit, std::function<void()> before = {})
    {
        return [this, &w, unit, before](NVGcontext* nvg)
        {
            const Rect b = Widget::getBoundsProperty(w);
            nvgSave(nvg);
            nvgTranslate(nvg, std::trunc(b.x() * unit), std::trunc(b.y() * unit));
            nvgScissor(nvg, 0, 0, b.width() * unit, b.height() * unit);
            if (before) before();
            w.draw(context(unit));
            nvgRestore(nvg);
        };
    }
    static void keep(const PixelImage& image, const char* label)
    {
        if (std::getenv("ROVOV_KEEP_DRAWINGS")) writeTestImage(image, label);
    }
    // Pixels in the rectangle within tolerance of the colour.
    static int countNear(const PixelImage& image, int x0, int y0, int x1, int y1, RGBA c, int tol)
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (channelDistance(image.at(x, y), c) <= tol) ++n;
        return n;
    }
};

TEST_F(ScrollingControlsPixels, ChooserAtRestAndBetweenItems)
{
    constexpr float kUnit = 100.f;
    ItemChooser atRest{{"param", "p"}, {"bounds", Value({0.25f, 0.25f, 2.f, 0.5f})}};
    ItemChooser moving{{"param", "p"}, {"bounds", Value({0.25f, 1.f, 2.f, 0.5f})}};
    for (ItemChooser* c : {&atRest, &moving})
    {
        c->params.addDescription(Path("p"),
                                 makeValueTree({{"units", "list"}, {"listitems", "Saw/Square/Sine"}}));
        c->params.setFromNormalizedValue(Path("p"), Value(0.5f));
        c->setupParams();
        c->resize(context(kUnit));
    }
    moving.scroller.position = 1.5f;

    render("chooser", 260, 170, nvgRGBA(kBackground.r, kBackground.g, kBackground.b, 255),
           drawAt(atRest, kUnit));
    const PixelImage image = renderAgain("chooser", drawAt(moving, kUnit));
    ASSERT_FALSE(image.empty());
    keep(image, "chooser");

    // The left bracket's upright: x 25 + 0.78 (half the 1.56 px stroke), from
    // y 31 to 69; its top bar runs to x 39.
    EXPECT_TRUE(pixelNear(image, 25, 50, kInk, 90));
    EXPECT_TRUE(pixelNear(image, 35, 31, kInk, 90));
    EXPECT_TRUE(pixelNear(image, 35, 50, kBackground, 8)) << "inside the bracket";
    // "Square" in the middle of the chooser at rest, nothing of its neighbours
    // (a window two items high shows only the current item at rest).
    EXPECT_GT(countNear(image, 60, 30, 190, 70, kInk, 60), 30);
    EXPECT_EQ(countNear(image, 26, 25, 224, 29, kInk, 200), 0);
    // Between items both neighbours show, each faded: no full-ink pixel, but
    // text above and below the middle line (y 125).
    EXPECT_GT(countNear(image, 60, 100, 190, 124, RGBA{80, 82, 88, 255}, 40), 5);
    EXPECT_GT(countNear(image, 60, 126, 190, 150, RGBA{80, 82, 88, 255}, 40), 5);
    EXPECT_EQ(countNear(image, 45, 100, 205, 150, kInk, 40), 0);
}

TEST_F(ScrollingControlsPixels, UndoStripWithSavedStateAndCursor)
{
    // The header's widget (0.5 × 0.3125 units, stroke 0.025) at 300 pixels per
    // unit: 150 × 93 px; arrows 7.5 px thick; strip y 23.4 … 70.3, slots 25 px,
    // dots 7.5 px.
    constexpr float kUnit = 300.f;
    UndoWidget undo{{"bounds", Value({0.f, 0.f, 0.5f, 0.3125f})}, {"stroke_width", 0.025f}};
    undo.resize(context(kUnit));
    undo.handleMessage(
        Message(Path("do/history_state"), Value({3.f, 2.f, 0.f, 1.f, 0.f, 0.f, 1.f})), nullptr);

    const PixelImage image = render("undo", 150, 94, nvgRGBA(kBackground.r, kBackground.g, kBackground.b, 255),
                                    drawAt(undo, kUnit));
    ASSERT_FALSE(image.empty());
    keep(image, "undo");

    // Arrows: the undo arrow's shaft across the middle of the top quarter, the
    // redo arrow's in the bottom quarter (both with states to go to: full ink).
    EXPECT_TRUE(pixelNear(image, 80, 12, kInk, 40));
    EXPECT_TRUE(pixelNear(image, 70, 82, kInk, 40));
    // Glyph centres: x = 12.5 + 25 j; y = 23.4 + 0.4 or 0.6 × 46.9 (42.2 even, 51.6 odd).
    const int cy[] = {42, 51, 42, 51, 42};
    for (int j = 0; j < 5; ++j)
    {
        SCOPED_TRACE(j);
        const RGBA c = image.at(12 + 25 * j, cy[j]);
        if (j < 3)
        {
            EXPECT_LE(channelDistance(c, kInk), 40) << "before the cursor: bright";
        }
        else
        {
            EXPECT_GT(channelDistance(c, kBackground), 20) << "after the cursor: dim, not background";
            EXPECT_GT(channelDistance(c, kInk), 60) << "after the cursor: dim, not bright";
        }
    }
    // The star (state 1) reaches 1.6 × 7.5 = 12 px above its centre; a dot 7.5.
    EXPECT_GT(countNear(image, 36, 40, 40, 44, kInk, 80), 0);
    EXPECT_EQ(countNear(image, 10, 31, 15, 33, kInk, 120), 0);
}

} // namespace
