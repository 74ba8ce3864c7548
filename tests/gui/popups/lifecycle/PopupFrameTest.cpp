/*
 * Checks, by rendered pixels, how drawPopupFrame paints a popup's box, outline, pointer, target
 * dot and shadow, and also checks the PopupContentTransform round trip and popupTailStrength.
 * FramedPopup only pairs a View with its PopupLifeCycle, so the fixture sets the machine's drawing
 * fields by hand, as if the popup were at rest. It then reads the colours from a small theme and
 * renders one frame into a 240 by 160 image. Each test probes a few pixels whose places follow
 * from the grid layout described in the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "gui/framework/widgets/View.h"
#include "gui/framework/widgets/WidgetTree.h"
#include "gui/popups/lifecycle/PopupFrame.h"
#include "gui/popups/lifecycle/PopupLifeCycle.h"
#include "tests/support/drawing/PixelDrawingTest.h"

using namespace kq;
using namespace kq::test;

namespace
{

class FramedPopup : public View, public PopupLifeCycleHooks
{
public:
    FramedPopup(WidgetTree* node, const PopupLifeCycleConfig& config)
        : View(node, {{"state", "open"}, {"bounds", Value({0.f, 0.f, 6.f, 4.f})}}),
          life(*this, *this, config)
    {
    }
    void layoutContent(const Rect&) override {}
    PopupLifeCycle life;
};

// The expected pixels: the background is the clear colour given to render, and paper and mark are
// the theme's "paper" and "mark" entries scaled to bytes.
const RGBA kBackground{128, 128, 128, 255};
const RGBA kPaper{250, 250, 240, 255};
const RGBA kMark{20, 20, 20, 255};

class PopupFrameTest : public PixelDrawingTest
{
protected:
    // A popup at rest: the target {1, 2, 0.5, 0.5}, the box {3, 1, 2, 2} to
    // its right, 40 pixels per unit, so the box is (120, 40, 80, 80) and the
    // target point (50, 90).
    PixelImage draw(const PopupLifeCycleConfig& config, const char* label, bool tail = true,
                    float scale = 1.f)
    {
        WidgetTree tree;
        WidgetTree& node = tree.add(Path("popup"), nullptr);
        auto owned = std::make_unique<FramedPopup>(&node, config);
        FramedPopup& p = *owned;
        node.getValue() = std::move(owned);
        // The pointer and target dot appear only while "popup_tail" is true; NoTailNoPointerNorDot
        // sets it false.
        p.setBoolProperty(Path("popup_tail"), tail);
        PopupLifeCycle& l = p.life;
        l.targetPoint = Vec2(1.25f, 2.25f);
        l.contentRect = Rect(3.f, 1.f, 2.f, 2.f);
        // Content bounds equal the drawn rect and both sides are "right", so the frame is drawn
        // with no move or side change under way.
        l.contentBounds = l.contentRect;
        l.floatSide = Symbol("right");
        l.previousFloatSide = l.floatSide;
        l.showTargetDot = l.showPointer = l.showContent = true;
        l.showHoldRing = false;
        l.opacity = 1.f;
        l.scale = scale;
        PropertyTree theme;
        theme.setProperty(Path("mark"), Value({20 / 255.f, 20 / 255.f, 20 / 255.f, 1.f}));
        theme.setProperty(Path("paper"), Value({250 / 255.f, 250 / 255.f, 240 / 255.f, 1.f}));
        // The colours are read once, before rendering, from the popup and the theme that the draw
        // context also points at.
        const PopupColours colours = readPopupColours(p, theme);
        bool childrenDrawn = false;
        PixelImage image = render(label, 240, 160, nvgRGBA(128, 128, 128, 255), [&](NVGcontext* vg) {
            DrawContext context;
            context.vg = vg;
            context.drawingProperties = &theme;
            context.coordinates.pixelsPerGridUnit = 40.f;
            context.coordinates.pixelOrigin = Vec2(7.f, 9.f);
            // The children's callback must run, and it must get a context whose pixel origin is
            // reset to zero, though the outer origin is (7, 9).
            drawPopupFrame(context, p, l, colours, [&](const DrawContext& inner) {
                childrenDrawn = true;
                EXPECT_EQ(inner.coordinates.pixelOrigin, Vec2(0.f, 0.f));
            });
        });
        EXPECT_TRUE(childrenDrawn);
        return image;
    }
};

} // namespace

TEST_F(PopupFrameTest, BoxOutlinePointerAndDot)
{
    const PixelImage image = draw(PopupLifeCycleConfig::paramPopup(), "param");
    // (160, 80) is the centre of the 80 by 80 box at (120, 40).
    EXPECT_TRUE(pixelNear(image, 160, 80, kPaper, 2)) << "the box is filled with paper";
    // y = 40 is the box's top edge; the wide tolerance accepts a partly covered outline pixel.
    EXPECT_TRUE(pixelNear(image, 160, 40, kMark, 90)) << "the outline";
    EXPECT_TRUE(pixelNear(image, 50, 90, kMark, 40)) << "the target dot";
    // (100, 100) lies below the line from the target (50, 90) to the box's left edge at x = 120,
    // so it keeps the background.
    EXPECT_TRUE(pixelNear(image, 100, 100, kBackground, 2)) << "nothing below the pointer";
    // The pointer crosses the gap between the target and the box's left edge.
    int dark = 0;
    // Column x = 85 is halfway between the target (x = 50) and the box (x = 120); any pixel with
    // red under 100 counts as the pointer.
    for (int y = 60; y < 120; ++y)
        if (image.at(85, y).r < 100) ++dark;
    EXPECT_GT(dark, 0) << "the pointer between target and box";
}

TEST_F(PopupFrameTest, NoTailNoPointerNorDot)
{
    const PixelImage image = draw(PopupLifeCycleConfig::paramPopup(), "no_tail", false);
    EXPECT_TRUE(pixelNear(image, 50, 90, kBackground, 2));
    // Without a tail, the same column as in BoxOutlinePointerAndDot stays background along its
    // whole length.
    for (int y = 60; y < 120; ++y)
        EXPECT_TRUE(pixelNear(image, 85, y, kBackground, 2)) << y;
    EXPECT_TRUE(pixelNear(image, 160, 80, kPaper, 2));
}

TEST_F(PopupFrameTest, MessagePopupCastsAShadow)
{
    const PixelImage image = draw(PopupLifeCycleConfig::messagePopup(), "message");
    // Just below the box: the shadow darkens the background.
    EXPECT_LT(image.at(160, 122).r, 126);
    EXPECT_TRUE(pixelNear(image, 160, 80, kPaper, 2));
}

TEST_F(PopupFrameTest, HalfScaleShrinksTheBoxAboutItsCentre)
{
    // At scale 0.5 the box keeps its centre (160, 80) and spans 140 to 180 by 60 to 100, so (125,
    // 45), inside the full box, is left bare.
    const PixelImage image = draw(PopupLifeCycleConfig::paramPopup(), "half", true, 0.5f);
    EXPECT_TRUE(pixelNear(image, 160, 80, kPaper, 2));
    EXPECT_TRUE(pixelNear(image, 125, 45, kBackground, 2)) << "outside the half box";
}

// The transform combines a centre, a shift, a scale and an angle; invert must undo apply to within
// 1e-3.
TEST(PopupContentTransform, InvertUndoesApply)
{
    PopupContentTransform m;
    m.centre = Vec2(100.f, 50.f);
    m.shift = Vec2(0.f, 2.5f);
    m.scale = 0.8f;
    m.angle = 0.05f;
    const Vec2 p(37.f, 81.f);
    const Vec2 back = m.invert(m.apply(p));
    EXPECT_NEAR(back.x(), p.x(), 1e-3f);
    EXPECT_NEAR(back.y(), p.y(), 1e-3f);
    // A zero scale cannot be inverted, so invert returns the centre.
    m.scale = 0.f;
    EXPECT_EQ(m.invert(p), m.centre);
}

// Each row: the target point in the box's frame, whether the tail fades
// inside, and the strength (box 0 … 100, n = 80, opacity 1).
TEST(PopupTailStrength, FadesAsTheTargetSinksIn)
{
    const Rect box(0.f, 0.f, 100.f, 100.f);
    EXPECT_FLOAT_EQ(popupTailStrength(Vec2(-5.f, 50.f), box, 80, true, 1.f), 1.f);
    // 10 pixels inside a 20 pixel fade gives 1 - 10 / 20 = 0.5.
    EXPECT_FLOAT_EQ(popupTailStrength(Vec2(10.f, 50.f), box, 80, true, 1.f), 0.5f);
    // 0.3 unit inside at 80 pixels per unit: 24 / 20 clamps to 1.
    EXPECT_FLOAT_EQ(popupTailStrength(Vec2(24.f, 50.f), box, 80, true, 1.f), 0.f);
    // With fading off, a target inside the box gives no tail at all, and one outside gives the
    // full opacity, here 0.7.
    EXPECT_FLOAT_EQ(popupTailStrength(Vec2(10.f, 50.f), box, 80, false, 0.7f), 0.f);
    EXPECT_FLOAT_EQ(popupTailStrength(Vec2(-10.f, 50.f), box, 80, false, 0.7f), 0.7f);
}
