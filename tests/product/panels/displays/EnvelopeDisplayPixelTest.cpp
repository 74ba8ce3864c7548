// The envelope picture drawn by its view with real NanoVG and read back: the
// faint fill lies under the curve and nowhere above it.
#include <memory>

#include <gtest/gtest.h>

#include "gui/framework/widgets/View.h"
#include "product/panels/displays/EnvelopeDisplay.h"
#include "tests/support/drawing/PixelDrawingTest.h"

namespace
{

using kq::Message;
using kq::Path;
using kq::Value;
using kq::test::pixelNear;
using kq::test::PixelImage;
using kq::test::RGBA;

// A display filling a 4 × 2 view at 128 pixels per grid unit: 512 × 256
// pixels, margin 8, plot x 8..504 (496 wide), y 8 (top)..248 (bottom), lines
// 2 pixels wide.
constexpr float kUnit = 128.f;
const RGBA kPaper{20, 24, 30, 255};
const RGBA kInk{90, 200, 250, 255};

// The ink at 15 % over the paper.
RGBA fillOver(RGBA paper, RGBA ink)
{
    auto mix = [](uint8_t p, uint8_t i) { return static_cast<uint8_t>(p + (i - p) * 0.15f + 0.5f); };
    return {mix(paper.r, ink.r), mix(paper.g, ink.g), mix(paper.b, ink.b), 255};
}

class EnvelopePixels : public kq::test::PixelDrawingTest
{
protected:
    kq::WidgetTree tree;
    kq::View view{&tree, {{"bounds", Value({0.f, 0.f, 4.f, 2.f})}}};
    kq::PropertyTree theme =
        kq::makeValueTree({{"mark", Value({kInk.r / 255.f, kInk.g / 255.f, kInk.b / 255.f, 1.f})}});

    EnvelopeDisplay* add(const EnvelopeDisplay::Values& v)
    {
        auto* display = view.addWidget<EnvelopeDisplay>(
            Path("env1-display"),
            {{"bounds", Value({0.f, 0.f, 4.f, 2.f})}, {"param", "env1"}, {"color", "mark"}, {"visible", 1}});
        const std::pair<const char*, float> values[] = {
            {"set_param/env1/delay", v.delay},     {"set_param/env1/attack", v.attack},
            {"set_param/env1/decay", v.decay},     {"set_param/env1/sustain", v.sustain},
            {"set_param/env1/release", v.release}, {"set_param/env1/repeat", v.repeat}};
        for (const auto& [address, value] : values)
            display->handleMessage(Message(Path(address), Value(value), 4), nullptr);
        display->setupParams();
        return display;
    }
    PixelImage picture(const std::string& label)
    {
        return render(label, 512, 256, nvgRGBA(kPaper.r, kPaper.g, kPaper.b, 255), [&](NVGcontext* vg) {
            kq::DrawContext dc;
            dc.vg = vg;
            dc.drawingProperties = &theme;
            dc.coordinates = kq::GUICoordinates{kUnit, {512.f, 256.f}, 1.f, {0.f, 0.f}};
            view.setDirty(true);
            view.draw(dc);
        });
    }
};

TEST_F(EnvelopePixels, FillLiesUnderThePlainCurve)
{
    // dl 0.2, A 0.3001, D 0.2001, H 1, R 0.3001, T 2.0303: the delay ends at
    // x 8 + 0.2/T·496 = 56.9; the plateau at level 0.6 (y = 8 + 0.4·240 = 104)
    // runs from x 8 + 0.7002/T·496 = 179.1 to 8 + 1.7002/T·496 = 423.4; the
    // release ends at 496.7 of 504.
    add({0.2f, 0.3f, 0.5f, 0.6f, 0.5f, 0.f});
    const PixelImage image = picture("plain");
    ASSERT_FALSE(image.empty());
    // Under the plateau: the faint fill; above it: the paper.
    EXPECT_TRUE(pixelNear(image, 300, 180, fillOver(kPaper, kInk), 4));
    EXPECT_TRUE(pixelNear(image, 300, 60, kPaper, 2));
    // The outline of the plateau in full ink (rows 103 and 104).
    EXPECT_TRUE(pixelNear(image, 300, 103, kInk, 8));
    EXPECT_TRUE(pixelNear(image, 300, 104, kInk, 8));
    // Before the delay ends, and after the release: paper above the baseline.
    EXPECT_TRUE(pixelNear(image, 30, 120, kPaper, 2));
    EXPECT_TRUE(pixelNear(image, 500, 120, kPaper, 2));
}

TEST_F(EnvelopePixels, RepeatingCurveReturnsToTheTop)
{
    // dl 0, a 0.1, d 0.2, s 0.4, 1 Hz: A 0.1001, D 0.1201, H 0.7798,
    // T = 1 + 0.2202 + 0.25 + 0.01 = 1.4802. The second attack peaks at
    // 1.1001 s (x 8 + 1.1001/T·496 = 376.6); in the first hold (0.7 s, x 242.6)
    // the curve is at the sustain level y = 8 + 0.6·240 = 152.
    add({0.f, 0.1f, 0.2f, 0.4f, 1.f, 1.f});
    const PixelImage image = picture("repeat");
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(pixelNear(image, 242, 80, kPaper, 2));
    EXPECT_TRUE(pixelNear(image, 242, 200, fillOver(kPaper, kInk), 4));
    // Just before that peak the rise is at y 9.6: x = x4 + t²·(x7 - x4) with
    // x4 343.1, x7 376.6 gives t 0.896 at x 370, y = 8 + (1 - t)²·144.
    EXPECT_TRUE(pixelNear(image, 370, 30, fillOver(kPaper, kInk), 4));
    EXPECT_TRUE(pixelNear(image, 370, 4, kPaper, 2));
}

} // namespace
