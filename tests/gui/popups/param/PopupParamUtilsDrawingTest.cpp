/*
 * Renders the parameter popup with NanoVG into 320 × 224 images and checks sampled pixels against
 * the theme's colours. The fixture builds a view holding the popup, sets theme colours and fonts,
 * places the popup's box to the right of its target, and animates it through "opening" to rest.
 * draw() then translates the canvas by the popup's own bounds before drawing, as its parent view
 * would. The tests check the home page, the number page after a slide, and that a closed popup
 * leaves the grey editor untouched.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/framework/drawing/ViewResources.h"
#include "gui/framework/widgets/View.h"
#include "gui/framework/widgets/WidgetTree.h"
#include "gui/popups/param/PopupParamUtils.h"
#include "tests/support/drawing/PixelDrawingTest.h"

using namespace kq;
using namespace kq::test;

namespace
{

// Equals the nvgRGBA(90, 90, 90, 255) fill passed to render, so untouched pixels compare exactly.
const RGBA kBackground{90, 90, 90, 255};
// The theme's paper below is given as these bytes divided by 255, so the drawn paper matches them
// closely.
const RGBA kPaper{245, 245, 235, 255};

// The popup open at rest over a grey editor: target {0.5, 1.5, 0.5, 0.5},
// content {2, 0.5, 2.25, 2.25}, 64 pixels per unit, on a 320 × 224 image.
class PopupParamUtilsDrawingTest : public PixelDrawingTest
{
protected:
    void SetUp() override
    {
        PixelDrawingTest::SetUp();
        root = std::make_unique<View>(&tree);
        popup = root->addWidget<PopupParamUtils>(Path("param_popup"),
                                                 {{"bounds", Value({0.f, 0.f, 0.f, 0.f})},
                                                  {"z", -2},
                                                  {"visible", 1},
                                                  {"indicator_color", "mark"}});
        theme.setProperty(Path("mark"), Value({0.08f, 0.1f, 0.3f, 1.f}));
        theme.setProperty(Path("ink"), Value({0.08f, 0.1f, 0.3f, 1.f}));
        theme.setProperty(Path("paper"), Value({245 / 255.f, 245 / 255.f, 235 / 255.f, 1.f}));
        // The stroke width is in grid units: 0.03125 × 64 = 2 pixels.
        theme.setProperty(Path("common_stroke_width"), Value(0.03125f));
        for (const char* font : {"rarozovivez", "vavodivudavururavo"})
            resources.fontSlot(font) = std::make_unique<int>(testFont());
        context.drawingProperties = &theme;
        context.resources = &resources;
        // 64 pixels per grid unit, so the 2.25-unit box is 144 pixels square.
        context.coordinates.pixelsPerGridUnit = 64.f;
        context.coordinates.viewSizeInPixels = Vec2(320.f, 224.f);

        send("set_prop/target_bounds", Value({0.5f, 1.5f, 0.5f, 0.5f}));
        send("set_prop/content_bounds", Value({2.f, 0.5f, 2.25f, 2.25f}));
        send("set_prop/target", Value("osc/index"));
        send("set_prop/float_side", Value("right"));
        send("set_prop/state", Value("opening"));
        // Sixty-three 16 ms steps (t = 0 … 992) make 1008 ms, well past the opening, so each test
        // starts from the popup at rest.
        for (int t = 0; t < 1000; t += 16)
            popup->animate(16, context);
    }

    void send(const char* address, Value value)
    {
        // Sent with flags 0 and no reply list, so any replies are dropped.
        popup->handleMessage(Message(Path(address), std::move(value), 0), nullptr);
    }

    PixelImage draw(const std::string& label)
    {
        return render(label, 320, 224, nvgRGBA(90, 90, 90, 255), [this](NVGcontext* vg) {
            DrawContext c = context;
            c.vg = vg;
            // The popup draws in its own "bounds", placed by its parent view.
            const Rect b = Widget::getBoundsProperty(*popup);
            // Save and restore keep the translation from leaking into anything drawn after the
            // popup.
            nvgSave(vg);
            nvgTranslate(vg, b.x() * 64.f, b.y() * 64.f);
            popup->draw(c);
            nvgRestore(vg);
        });
    }

    // The content box's pixel at a point of the box (grid units from its corner).
    static int px(float x) { return static_cast<int>((2.f + x) * 64.f); }
    // Worked: py(0.2) = (0.5 + 0.2) × 64 = 44.8, truncated to 44. px(1.1) = 3.1 × 64 = 198.4,
    // truncated to 198.
    static int py(float y) { return static_cast<int>((0.5f + y) * 64.f); }

    WidgetTree tree;
    std::unique_ptr<View> root;
    PopupParamUtils* popup = nullptr;
    PropertyTree theme;
    ViewResources resources;
    DrawContext context;
};

} // namespace

TEST_F(PopupParamUtilsDrawingTest, HomePageOpen)
{
    ASSERT_EQ(popup->textAt(Path("state")).toString(), "open");
    const PixelImage image = draw("home");
    // Paper inside the box, away from the buttons' text and the separator.
    EXPECT_TRUE(pixelNear(image, px(1.1f), py(0.2f), kPaper, 3));
    // The editor stays grey outside the popup.
    EXPECT_TRUE(pixelNear(image, 10, 200, kBackground, 2));
    // Some ink inside the LFO button (its text).
    int inked = 0;
    // The scan covers the LFO button's cell, pixels 136 to 199 across and 48 to 103 down. Paper's
    // red is 245, so any red below 150 is ink.
    for (int y = py(0.25f); y < py(1.125f); ++y)
        for (int x = px(0.125f); x < px(1.125f); ++x)
            if (image.at(x, y).r < 150) ++inked;
    EXPECT_GT(inked, 10);
}

TEST_F(PopupParamUtilsDrawingTest, NumberPageOpen)
{
    send("do/number", Value());
    // Twenty-five 16 ms steps make 400 ms for the page slide to finish.
    for (int t = 0; t < 400; t += 16)
        popup->animate(16, context);
    ASSERT_EQ(popup->lifeCycle().fromPage, Path("menu/number"));
    const PixelImage image = draw("number");
    // The number field is a box filled with mark: {0.125, 1.575, 2, 0.3}.
    const RGBA mark{20, 26, 77, 255};
    // Pixel (140, 134) is box point (0.2, 1.6), inside the field's row 1.575 to 1.875.
    EXPECT_TRUE(pixelNear(image, px(0.2f), py(1.6f), mark, 6));
}

TEST_F(PopupParamUtilsDrawingTest, ClosedPaintsNothing)
{
    // Setting "closed" directly, without running a close.
    send("set_prop/state", Value("closed"));
    const PixelImage image = render("closed", 320, 224, nvgRGBA(90, 90, 90, 255), [this](NVGcontext* vg) {
        DrawContext c = context;
        c.vg = vg;
        popup->draw(c);
    });
    // Samples every eighth pixel each way, 40 × 28 points, and none may differ from the grey at
    // all.
    for (int y = 0; y < 224; y += 8)
        for (int x = 0; x < 320; x += 8)
            ASSERT_TRUE(pixelNear(image, x, y, kBackground, 0)) << x << ", " << y;
}
