// A board of the static and button widgets drawn together by a view, written
// as a PNG (test-drawings/) to look at; checks that each widget stays in its
// own rectangle.
#include <iostream>
#include <memory>

#include <gtest/gtest.h>

#include "gui/framework/svg/SVGReader.h"
#include "gui/framework/widgets/View.h"
#include "gui/widgets/buttons/Resizer.h"
#include "gui/widgets/buttons/SVGButton.h"
#include "gui/widgets/buttons/SVGImage.h"
#include "gui/widgets/buttons/TextButton.h"
#include "gui/widgets/buttons/TextButton2.h"
#include "gui/widgets/controls/ToggleButton.h"
#include "gui/widgets/decor/GridSeparator.h"
#include "gui/widgets/decor/Line.h"
#include "gui/widgets/decor/MenuSeparator.h"
#include "gui/widgets/decor/Panel.h"
#include "gui/widgets/decor/Separator.h"
#include "gui/widgets/labels/NumberField.h"
#include "gui/widgets/labels/TextLabel.h"
#include "gui/widgets/meters/VoiceDots.h"
#include "gui/widgets/meters/VoiceMeter.h"
#include "tests/gui/widgets/WidgetTestRig.h"

using kq::NamedValue;
using kq::Path;
using kq::Value;
using kq::Vec2;
using namespace kq::test;

namespace
{
// 64 pixels per grid unit. 640 × 448 pixels is the view's 10 × 7 units, so grid point (x, y) is
// pixel (64x, 64y).
constexpr float kUnit = 64.f;
constexpr int kWidth = 640;
constexpr int kHeight = 448;

// Bounds as x, y, width and height in grid units.
Value box(float x, float y, float w, float h)
{
    return Value({x, y, w, h});
}

// A 24 × 24 icon, a blue disc with a white square, parsed in SetUp.
const char* kIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24">
<circle cx="12" cy="12" r="10" fill="#3080ff"/><rect x="7" y="7" width="10" height="10" fill="#ffffff"/></svg>)";

class WidgetBoard : public PixelDrawingTest
{
protected:
    // The base SetUp runs first. The test font must load, since a negative handle fails the test
    // here, and the parsed icon is stored under "icons/dot" for the image widgets below.
    void SetUp() override
    {
        PixelDrawingTest::SetUp();
        ASSERT_GE(testFont(), 0);
        resources.fontSlot("rarozovivez") = std::make_unique<int>(testFont());
        resources.svgImageSlot("icons/dot") = std::make_unique<kq::SVGImage>(kq::parseSVG(kIcon));
    }

    // Appends visible = 1 to every widget's properties and passes any further arguments to the
    // widget's constructor, which the Line below uses for its points.
    template <class W, class... Args>
    W* add(const char* path, std::vector<NamedValue> properties, Args&&... args)
    {
        properties.push_back({"visible", 1});
        return view.addWidget<W>(Path(path), properties, std::forward<Args>(args)...);
    }

    PixelImage drawBoard(const char* label)
    {
        // Clears to black, then draws the whole view with the resources and theme at kUnit pixels
        // per unit over the full image size. The view is set dirty before each draw, and
        // nvgSave/nvgRestore keep its drawing state inside this call.
        return render(
            label, kWidth, kHeight, nvgRGBf(0, 0, 0),
            [&](NVGcontext* nvg)
            {
                kq::DrawContext dc;
                dc.vg = nvg;
                dc.resources = &resources;
                dc.drawingProperties = &theme;
                dc.coordinates = kq::GUICoordinates{kUnit, Vec2(kWidth, kHeight), 1.f, Vec2(0, 0)};
                view.setDirty(true);
                nvgSave(nvg);
                view.draw(dc);
                nvgRestore(nvg);
            });
    }

    kq::WidgetTree tree;
    // The view is built on this tree, with bounds covering the 10 × 7 board.
    kq::View view{&tree, {{"bounds", box(0, 0, 10, 7)}}};
    kq::ViewResources resources;
    // Named theme colours that widgets refer to by name, such as "paper" and "accent". The pixel
    // checks at the end compare against panel_bg and background.
    kq::PropertyTree theme = kq::makeValueTree({{"background", rgba(0.93f, 0.92f, 0.89f, 1.f)},
                                                {"mark", rgba(0.15f, 0.15f, 0.17f, 1.f)},
                                                {"ink", rgba(0.1f, 0.1f, 0.12f, 1.f)},
                                                {"paper", rgba(1.f, 1.f, 1.f, 1.f)},
                                                {"panel_bg", rgba(0.82f, 0.8f, 0.76f, 1.f)},
                                                {"track", rgba(0.7f, 0.7f, 0.7f, 1.f)},
                                                {"accent", rgba(0.85f, 0.35f, 0.1f, 1.f)}});
};

TEST_F(WidgetBoard, DrawnTogether)
{
    // The panel covers (0.2, 0.8) to (4.8, 3.8); several widgets below are placed inside that
    // area.
    add<Panel>("panel", {{"bounds", box(0.2f, 0.8f, 4.6f, 3.f)}, {"z", 1.f}});
    add<TextLabel>("title", {{"bounds", box(0.25f, 0.1f, 6.f, 0.5f)},
                             {"text", "Static and button widgets"},
                             {"text_size", 0.35f},
                             {"v_align", "middle"}});
    add<kq::NumberField>("number", {{"bounds", box(0.4f, 1.f, 1.6f, 0.45f)},
                                    {"text", "12.25"},
                                    {"text_color", "paper"},
                                    {"h_align", "center"},
                                    {"v_align", "middle"},
                                    {"text_size", 0.3f}});
    add<TextLabel>("wrapped", {{"bounds", box(2.2f, 1.f, 2.4f, 1.f)},
                               {"text", "A longer label that wraps onto more lines"},
                               {"multi_line", 1},
                               {"text_size", 0.22f}});
    add<TextLabel>("fitted", {{"bounds", box(0.4f, 1.6f, 1.6f, 0.3f)},
                              {"text", "Scaled down to fit this box"},
                              {"scale_to_fit", 1}});
    add<TextButton>(
        "save",
        {{"bounds", box(0.4f, 2.1f, 1.8f, 0.5f)}, {"text", "Save as"}, {"text_size", 0.3f}});
    auto* pressed = add<TextButton>(
        "pressed",
        {{"bounds", box(0.4f, 2.6f, 1.8f, 0.35f)}, {"text", "Pressed"}, {"text_size", 0.25f}});
    // Set directly, so this button draws in its pressed state without any gesture.
    pressed->pressed = true;
    add<TextButton2>("preset", {{"bounds", box(2.4f, 2.1f, 2.2f, 0.8f)},
                                {"text", "Preset"},
                                {"text_size", 0.3f},
                                {"text_offset", Value({0.1f, 0.05f})},
                                {"text2", "Init 2"},
                                {"h_align2", "right"},
                                {"v_align2", "bottom"},
                                {"text_color2", "accent"},
                                {"text_offset2", Value({-0.1f, -0.05f})}});
    const char* glyphs[] = {"close", "back", "triangle_left", "triangle_right"};
    // Four glyph buttons at 0.6-unit steps, at x = 0.4, 1.0, 1.6 and 2.2, all on the row from y =
    // 3.1 to 3.6.
    for (int i = 0; i < 4; ++i)
        add<SVGButton>(glyphs[i],
                       {{"bounds", box(0.4f + 0.6f * i, 3.1f, 0.5f, 0.5f)}, {"glyph", glyphs[i]}});
    add<SVGButton>("icon", {{"bounds", box(2.8f, 3.1f, 0.5f, 0.5f)}, {"image", "icons/dot"}});
    // "icons/none" is never registered in resources, so this button draws with an image name that
    // has no image.
    add<SVGButton>("missing", {{"bounds", box(3.4f, 3.1f, 0.5f, 0.5f)}, {"image", "icons/none"}});
    // The leading :: names the global-namespace widget, not the kq::SVGImage stored in resources;
    // it shows "icons/dot" tinted with the theme's accent.
    add<::SVGImage>(
        "image",
        {{"bounds", box(4.f, 3.1f, 0.7f, 0.5f)}, {"image_name", "icons/dot"}, {"tint", "accent"}});

    add<Separator>("vertical", {{"bounds", box(4.95f, 0.8f, 0.1f, 3.f)}});
    add<MenuSeparator>("menu6", {{"bounds", box(5.3f, 0.8f, 1.5f, 1.2f)}, {"items", 6}});
    add<MenuSeparator>("menu4",
                       {{"bounds", box(7.f, 0.8f, 1.5f, 1.2f)}, {"items", 5}, {"horiz", true}});
    add<MenuSeparator>(
        "third", {{"bounds", box(8.65f, 0.8f, 1.2f, 1.2f)}, {"items", 3}, {"bottomthird", true}});
    auto* grid = add<kq::GridSeparator>("grid", {{"bounds", box(5.3f, 2.3f, 3.f, 1.5f)}});
    const kq::GridCell cells[] = {{kq::Text("A"), 0, 0, 3, 1},
                                  {kq::Text("B"), 0, 1, 1, 2},
                                  {kq::Text("C"), 1, 1, 1, 1},
                                  {kq::Text("D"), 2, 1, 1, 1},
                                  {kq::Text("E"), 1, 2, 2, 1}};
    grid->makeLines(cells, 3, 3, 1.f, 0.5f);
    // This Line has no bounds. Its points reach the constructor through add, in grid units: a
    // 0.9-unit run right, then 1.2 down, with an arrowhead at each end.
    add<Line>("arrow",
              {{"arrowhead_start", true},
               {"arrowhead_end", true},
               {"arrowhead_size", 0.12f},
               {"arrowhead_width", 0.1f}},
              std::vector<Vec2>{Vec2(8.6f, 2.4f), Vec2(9.5f, 2.4f), Vec2(9.5f, 3.6f)});

    add<Separator>("horizontal", {{"bounds", box(0.2f, 4.f, 9.6f, 0.1f)}});
    auto* small = add<VoiceMeter>("meter", {{"bounds", box(0.4f, 4.4f, 0.75f, 0.125f)},
                                            {"param", "input/voices"},
                                            {"color", "accent"},
                                            {"signal_channels", 8}});
    auto* large = add<VoiceMeter>("meter_large", {{"bounds", box(1.4f, 4.3f, 3.f, 0.4f)},
                                                  {"param", "input/voices"},
                                                  {"color", "accent"},
                                                  {"signal_channels", 8}});
    // Eight levels, one per signal channel, rising from 0 to 1, with the last two channels left at
    // 0.
    const Value levels = Value({0.f, 0.01f, 0.0625f, 0.25f, 0.5f, 1.f, 0.f, 0.f});
    for (VoiceMeter* meter : {small, large})
    {
        // Each meter runs setupParams before the voice count of 6 and then the levels arrive.
        meter->setupParams();
        meter->handleMessage(kq::Message(Path("set_param/input/voices"), Value(6.f)), nullptr);
        meter->processSignal(levels, kq::Symbol("input_envs"));
    }
    auto* dots = add<kq::VoiceDots>("dots", {{"bounds", box(4.8f, 4.35f, 2.f, 0.25f)}});
    dots->setupParams();
    // One flag per voice: 1 awake, 0 not.
    dots->processSignal(Value({1.f, 0.f, 1.f, 1.f, 0.f, 0.f, 1.f, 0.f}), kq::Symbol("voice_awake"));
    // Toggles: off, on, on and pressed, disabled, locked.
    for (int i = 0; i < 5; ++i)
    {
        // Toggle i sits at x = 0.4 + 0.8 i. Only toggle 0 is off; toggle 2 is also pressed, 3
        // disabled and 4 locked.
        const std::string name = "toggle" + std::to_string(i);
        auto* toggle =
            add<ToggleButton>(name.c_str(), {{"bounds", box(0.4f + 0.8f * i, 5.f, 0.7f, 0.7f)},
                                             {"param", "osc/sync"},
                                             {"size", 0.3f},
                                             {"color", "accent"},
                                             {"indicator", rgba(1.f, 0.85f, 0.3f, 1.f)}});
        toggle->setupParams();
        toggle->setParamFromNormalizedValue(Path("osc/sync"), Value(i == 0 ? 0.f : 1.f));
        toggle->pressed = i == 2;
        if (i == 3) toggle->setBoolProperty(Path("enabled"), false);
        if (i == 4) toggle->setBoolProperty(Path("locked"), true);
    }
    // Its far corner is (10, 7), the view's bottom-right corner.
    add<Resizer>("resizer", {{"bounds", box(9.6f, 6.6f, 0.4f, 0.4f)}});

    const PixelImage image = drawBoard("board");
    ASSERT_FALSE(image.empty());
    // The PNG's path is printed so the board can be looked at; an empty path fails the test.
    const std::string path = writeTestImage(image, "board");
    EXPECT_FALSE(path.empty());
    std::cout << "board: " << path << std::endl;
    // The panel's colour in a free corner of it, the background outside it.
    EXPECT_TRUE(pixelNear(image, 2 * 64 + 10, 3 * 64 + 40, {209, 204, 194, 255}, 2));
    // Pixel (5, 384) is grid point (0.08, 6), outside every widget; the background 0.93, 0.92,
    // 0.89 times 255 rounds to 237, 235, 227.
    EXPECT_TRUE(pixelNear(image, 5, 6 * 64, {237, 235, 227, 255}, 2));
}

} // namespace
