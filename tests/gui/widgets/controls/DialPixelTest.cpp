// A Dial drawn by its view with real NanoVG, read back from pixels: the value
// wedge against the track, the needle, the gap of the arc, the number.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "gui/framework/drawing/ViewResources.h"
#include "gui/framework/widgets/View.h"
#include "gui/widgets/controls/Dial.h"
#include "tests/support/drawing/PixelDrawingTest.h"

namespace kq
{
namespace
{

using test::pixelNear;
using test::PixelImage;
using test::RGBA;

// Pixels per grid unit: the 2 × 2 view becomes the 120 × 120 image with its centre at (60, 60).
constexpr float kUnit = 60.f;
constexpr float kPi = 3.14159265f;
const RGBA kPaper{235, 235, 230, 255};
const RGBA kTrack{70, 70, 80, 255};
const RGBA kValue{40, 160, 230, 255};
const RGBA kNeedle{250, 250, 250, 255};

// Theme and property colours are float RGBA in 0..1, so the 0..255 test colours are divided by
// 255.
Value colorValue(RGBA c)
{
    return Value({c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f});
}

class DialPixels : public test::PixelDrawingTest
{
protected:
    WidgetTree tree;
    View view{&tree, {{"bounds", Value({0.f, 0.f, 2.f, 2.f})}}};
    PropertyTree theme = makeValueTree({{"background", colorValue(kPaper)},
                                        {"track", colorValue(kTrack)},
                                        {"mark", Value({0.1f, 0.1f, 0.1f, 1.f})},
                                        {"shadow", Value({0.f, 0.f, 0.f, 1.f})},
                                        {"dial_text_color", Value({1.f, 1.f, 1.f, 1.f})},
                                        {"dial_text_size", 1.f}});
    ViewResources resources;

    // Adds a dial that fills the whole view, with a 0..100 range, and sets its value by normalized
    // position. Extra properties are appended after the defaults.
    Dial* addDial(float normalized, std::initializer_list<NamedValue> extra = {})
    {
        std::vector<NamedValue> properties = {{"bounds", Value({0.f, 0.f, 2.f, 2.f})},
                                              {"param", "filter/cutoff"},
                                              {"color", colorValue(kValue)},
                                              {"indicator", colorValue(kNeedle)},
                                              {"font", "sans"},
                                              {"ticks", 11},
                                              {"size", 1.f},
                                              {"visible", 1}};
        properties.insert(properties.end(), extra.begin(), extra.end());
        Dial* dial = view.addWidget<Dial>(Path("dial"), properties);
        dial->params.addDescription(Path("filter/cutoff"), makeValueTree({{"range", Value({0.f, 100.f})}}));
        dial->setupParams();
        dial->params.setFromNormalizedValue(Path("filter/cutoff"), Value(normalized));
        return dial;
    }

    PixelImage renderView(const std::string& label)
    {
        // Each render installs the test font under "sans", the name the dial's font property asks
        // for.
        resources.fontSlot("sans") = std::make_unique<int>(testFont());
        return render(label, 120, 120, nvgRGBA(kPaper.r, kPaper.g, kPaper.b, 255), [this](NVGcontext* nvg) {
            DrawContext dc;
            dc.vg = nvg;
            dc.resources = &resources;
            dc.drawingProperties = &theme;
            dc.coordinates = GUICoordinates{kUnit, Vec2(120.f, 120.f), 1.f, Vec2(0.f, 0.f)};
            // The save and restore keep the view's NanoVG state changes from carrying past this
            // frame.
            nvgSave(nvg);
            view.draw(dc);
            nvgRestore(nvg);
        });
    }
};

// A point at an angle (NanoVG: clockwise from +x) and radius from the centre (60, 60).
std::pair<int, int> at(float degrees, float radius)
{
    const float a = degrees * kPi / 180.f;
    // Rounded to the nearest pixel. The y axis points down, so 270° is straight above the centre.
    return {static_cast<int>(std::lround(60.f + radius * std::cos(a))),
            static_cast<int>(std::lround(60.f + radius * std::sin(a)))};
}

TEST_F(DialPixels, WedgeTrackNeedleAndGap)
{
    addDial(0.5f); // the wedge runs 135° .. 247.5°; R = 45
    const PixelImage image = renderView("dial");
    ASSERT_FALSE(image.empty());
    test::writeTestImage(image, "look");
    // 200° lies between 135° and 247.5°, inside the value wedge.
    auto [wx, wy] = at(200.f, 30.f);
    EXPECT_TRUE(pixelNear(image, wx, wy, kValue, 12)) << "inside the value wedge";
    // 320° is past the value's end at 247.5° but before the arc ends at 360°, so only the track
    // shows.
    auto [tx, ty] = at(320.f, 30.f);
    EXPECT_TRUE(pixelNear(image, tx, ty, kTrack, 12)) << "the track past the value";
    auto [nx, ny] = at(247.5f, 38.f);
    EXPECT_TRUE(pixelNear(image, nx, ny, kNeedle, 40)) << "the needle";
    // 60° lies in the gap from 0° to 135°, where neither track nor wedge is drawn.
    auto [gx, gy] = at(60.f, 38.f);
    EXPECT_TRUE(pixelNear(image, gx, gy, kPaper, 6)) << "the gap of the arc";
}

TEST_F(DialPixels, BipolarFillsFromTheTop)
{
    addDial(0.25f, {{"bipolar", true}}); // 191.25° .. 247.5°
    const PixelImage image = renderView("bipolar");
    ASSERT_FALSE(image.empty());
    // 225° lies between the value at 191.25° and the middle at 247.5°.
    auto [ix, iy] = at(225.f, 30.f);
    EXPECT_TRUE(pixelNear(image, ix, iy, kValue, 12)) << "between the value and the middle";
    // 160° is on the arc but below the value's 191.25°, so the fill starts from the middle and not
    // from 135°.
    auto [ox, oy] = at(160.f, 30.f);
    EXPECT_TRUE(pixelNear(image, ox, oy, kTrack, 12)) << "below the value: track";
}

} // namespace
} // namespace kq
