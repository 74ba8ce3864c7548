// What the step buttons draw: lit gates as a gradient, the tie bar and the
// accent dot (recorded NanoVG calls), and the product's colours on pixels.
#include "product/panels/sequencer/MultiButton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gui/widgets/kit/ThemeValues.h"
#include "product/view/theme/ThemeColors.h"
#include "tests/support/widgets/WidgetDrawingFixture.h"

namespace kq
{
namespace
{

using test::colorValue;
using test::expectBounds;
using test::RecordedCall;
using test::sameColor;

const NVGcolor kOff = nvgRGBAf(0.1f, 0.1f, 0.1f, 1.f);
const NVGcolor kColor = nvgRGBAf(0.f, 0.f, 1.f, 1.f);
const NVGcolor kIndicator = nvgRGBAf(0.f, 1.f, 0.f, 1.f);
const NVGcolor kAccent = nvgRGBAf(1.f, 0.f, 0.f, 1.f);

// Builds a widget of 2 × 0.25 grid units over the three step families, with the extra properties
// merged in by withExtra, and runs setupParams before handing it out.
std::unique_ptr<MultiButton> makeButtons(const std::vector<NamedValue>& extra = {})
{
    auto b = std::make_unique<MultiButton>(test::withExtra({{"bounds", Value({0.f, 0.f, 2.f, 0.25f})},
                                                            {"param", "seq/pulse"},
                                                            {"accent_param", "seq/pulse_accent"},
                                                            {"tie_param", "seq/pulse_tie"}},
                                                           extra));
    b->setupParams();
    return b;
}

// Delivers a value as a "set_param/<path>" message with no sender; for example, set(b,
// "seq/pulse1", 1) lights gate 1.
void set(MultiButton& b, const char* path, float v)
{
    b.handleMessage(Message(Path("set_param") + Path(path), Value(v)), nullptr);
}

// 2 × 0.25 grid units at 64 pixels per grid unit: 128 × 16 pixels; the frame
// is 1 pixel, so R = (0.5, 0.5, 127, 15), the buttons p = 127/16 square from
// y = 0.5 + (15 - p) / 2, the thin lines 2/3 pixel.
struct ButtonPicture : test::WidgetDrawingTest
{
    ButtonPicture()
        : WidgetDrawingTest(64.f, Vec2(128.f, 16.f),
                            {{"track", colorValue(kOff)}, {"mark", Value({0.f, 0.f, 0.f, 1.f})}})
    {
    }
    // Worked numbers: kP = 127/16 = 7.9375 pixels, and kTop = 0.5 + (15 - 7.9375) / 2 = 4.03125,
    // which centres the square buttons in the 15-pixel-high frame.
    static constexpr float kP = 127.f / 16.f;
    static constexpr float kTop = 0.5f + (15.f - kP) / 2.f;
};

// Lights gate 1, ties step 3 and accents step 5, then checks the geometry and gradient of each
// recorded fill.
TEST_F(ButtonPicture, GatesTiesAndAccents)
{
    auto b = makeButtons({{"color", colorValue(kColor)}, {"indicator", colorValue(kIndicator)},
                          {"accent", colorValue(kAccent)}});
    set(*b, "seq/pulse1", 1.f);
    set(*b, "seq/pulse_tie3", 1.f);
    set(*b, "seq/pulse_accent5", 1.f);
    const std::vector<RecordedCall> all = fills(*b);
    // Fills come out in button order, and the extras are slotted in after their owning step, so
    // the index of each one below follows from that order.
    ASSERT_EQ(all.size(), 18u) << "16 buttons, a tie bar, an accent dot";

    // A lit gate's bottom is "color" at 0.75 alpha, and its top is that colour blended 75% toward
    // "indicator". Button 1 spans x from 0.5 + kP = 8.4375 to 16.375.
    const NVGcolor onBottom = withAlpha(kColor, 0.75f);
    const RecordedCall& gate = all[1];
    expectBounds(gate, 0.5f + kP, kTop, 0.5f + 2.f * kP, kTop + kP);
    EXPECT_TRUE(sameColor(gate.paint.innerColor, nvgLerpRGBA(onBottom, kIndicator, 0.75f))) << "top";
    EXPECT_TRUE(sameColor(gate.paint.outerColor, onBottom)) << "bottom";
    EXPECT_TRUE(sameColor(all[0].paint.innerColor, kOff));

    // The tie bar and the accent dot share a highlight: "accent" blended 25% toward white, fading
    // back to the plain accent.
    const NVGcolor light = nvgLerpRGBA(kAccent, nvgRGBAf(1.f, 1.f, 1.f, 1.f), 0.25f);
    const RecordedCall& tieBar = all[4]; // after button 3
    const float s = 1.f / 3.f;           // half a thin line
    // The bar hugs button 3's right edge inset by half a thin line, is 0.1875 kP ≈ 1.49 pixels
    // wide, and sits inside the button's top and bottom insets.
    expectBounds(tieBar, 0.5f + 4.f * kP - s - 0.1875f * kP, kTop + s, 0.5f + 4.f * kP - s, kTop + kP - s);
    EXPECT_TRUE(sameColor(tieBar.paint.innerColor, light));
    EXPECT_TRUE(sameColor(tieBar.paint.outerColor, kAccent));

    const RecordedCall& dot = all[7]; // after button 5
    // The dot is centred on button 5, at cx = 0.5 + 5.5 × 7.9375 = 44.15625 and cy = kTop + kP/2,
    // with radius ≈ 0.99 pixels; its bounds are checked only within tolerances.
    const float cx = 0.5f + 5.5f * kP, cy = kTop + kP / 2.f, r = 0.125f * kP;
    EXPECT_NEAR((dot.bounds[0] + dot.bounds[2]) / 2.f, cx, 0.05f);
    EXPECT_NEAR((dot.bounds[1] + dot.bounds[3]) / 2.f, cy, 0.05f);
    EXPECT_NEAR(dot.bounds[2] - dot.bounds[0], 2.f * r, 0.1f);
    EXPECT_TRUE(sameColor(dot.paint.innerColor, light));
}

// Here opacity 0.5 scales each lit colour.
TEST_F(ButtonPicture, ColourFallbacks)
{
    // Without "accent" the accent is the indicator; "color2" replaces the top.
    auto b = makeButtons({{"color", colorValue(kColor)}, {"indicator", colorValue(kIndicator)},
                          {"color2", colorValue(kAccent)}, {"opacity", 0.5f}});
    set(*b, "seq/pulse0", 1.f);
    set(*b, "seq/pulse_accent0", 1.f);
    const std::vector<RecordedCall> all = fills(*b);
    // There are 17 fills: the 16 buttons plus one accent dot, because no tie is set.
    ASSERT_EQ(all.size(), 17u);
    EXPECT_TRUE(sameColor(all[0].paint.innerColor, withAlpha(kAccent, 0.5f)));
    // The bottom alpha is 0.75 × 0.5 = 0.375, while the "color2" top takes only the opacity.
    EXPECT_TRUE(sameColor(all[0].paint.outerColor, withAlpha(kColor, 0.375f)));
    EXPECT_TRUE(sameColor(all[1].paint.outerColor, withAlpha(kIndicator, 0.5f)));
    EXPECT_TRUE(sameColor(all[2].paint.innerColor, kOff)) << "the off colour keeps its alpha";
    // Setting "seq_button_track" in the theme changes the off colour on the next draw without
    // rebuilding the widget.
    theme.setProperty(Path("seq_button_track"), colorValue(kColor));
    EXPECT_TRUE(sameColor(fills(*b)[2].paint.innerColor, kColor)) << "the sequencer's own track first";
}

class MultiButtonPixels : public test::WidgetPixelTest
{
};

TEST_F(MultiButtonPixels, ProductColoursOnTheDarkTheme)
{
    // The colour table must be initialised before applyThemeColors can fill the theme, here with
    // theme index 1, so the product names in the properties below resolve.
    initThemeColorTable();
    applyThemeColors(theme, 1);
    MultiButton b({{"bounds", Value({0.f, 0.f, 2.f, 0.16f})},
                   {"param", "seq/pulse"},
                   {"accent_param", "seq/pulse_accent"},
                   {"tie_param", "seq/pulse_tie"},
                   {"color", "seq_pulse_color"},
                   {"indicator", "seq_pulse_indicator_color"},
                   {"accent", "seq_accent_color"}});
    b.setupParams();
    for (int i : {0, 2, 4, 5, 6, 8, 11, 12, 14})
        set(b, ("seq/pulse" + std::to_string(i)).c_str(), 1.f);
    for (int i : {4, 12})
        set(b, ("seq/pulse_accent" + std::to_string(i)).c_str(), 1.f);
    for (int i : {5, 14})
        set(b, ("seq/pulse_tie" + std::to_string(i)).c_str(), 1.f);
    // The widget is rendered at 96 pixels per unit, so its 2 units fill the 192-pixel width and
    // each of the 16 buttons is 12 pixels wide.
    const test::PixelImage image =
        renderWidget("multibutton", b, 192, 16, 96.f, nvgRGBAf(0.f, 0.076f, 0.161f, 1.f));
    test::writeTestImage(image, "multibutton");
    // x = 6 and x = 18 are the centres of buttons 0 and 1, and y = 8 is the middle row.
    const test::RGBA on = image.at(6, 8);   // button 0, lit
    const test::RGBA off = image.at(18, 8); // button 1
    EXPECT_GT(on.b, 150) << "the pulse colour is a light blue";
    // The lit blue channel must beat the off button's by more than 60.
    EXPECT_LT(off.b + 60, on.b);
}

} // namespace
} // namespace kq
