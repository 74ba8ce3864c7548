// The input and output settings popups: their one page and its layout at the
// default size (the input popup keeps its own size whatever the main view
// asks for), their rows' messages, "do/back" with nowhere to go, and the
// output dial's colours from the popup theme.
#include "product/panels/settings/RovovPopupInput.h"
#include "product/panels/settings/RovovPopupOutput.h"

#include <gtest/gtest.h>

#include "gui/widgets/controls/Dial.h"
#include "gui/widgets/lists/ItemChooser.h"
#include "tests/product/panels/settings/SettingsPopupRig.h"

using namespace kq;
using namespace kq::test;

namespace
{

// Pairs a widget path with its expected bounds, relative to the popup content. Both popups' layout
// tests use it.
struct Placed
{
    const char* path;
    Rect bounds;
};

TEST(RovovPopupInput, FourChoosersInATwoByTwoGrid)
{
    SettingsPopupRig<RovovPopupInput> rig("input_popup");
    // The main view's 3 x 2 is replaced.
    EXPECT_EQ(rig.contentSize(), Rect(0.f, 0.f, 2.25f, 2.25f));
    rig.open();
    // Once open, the popup's bounds cover the target and the content, grown by 0.25. The union of
    // (1, 5, 0.5, 0.5) and (4, 1, 2.25, 2.25) is (1, 1, 5.25, 4.5), so the bounds are (0.75, 0.75,
    // 5.75, 5).
    EXPECT_TRUE(near(Widget::getBoundsProperty(*rig.popup), grow(rectUnion(Rect(1.f, 5.f, 0.5f, 0.5f), rig.content), 0.25f)));
    EXPECT_EQ(rig.content, Rect(4.f, 1.f, 2.25f, 2.25f));

    // The grid has four 1 x 1 choosers, with columns at 0.125 and 1.125 and rows at 0.125 and
    // 1.125. Each label ends at its row's bottom: 0.875 + 0.25 = 1.125.
    const Placed placed[] = {
        {"menu/home/protocol", {0.125f, 0.125f, 1.f, 1.f}},
        {"menu/home/protocol_label", {0.125f, 0.875f, 1.f, 0.25f}},
        {"menu/home/mpe_bend_range", {1.125f, 0.125f, 1.f, 1.f}},
        {"menu/home/mpe_bend_range_label", {1.125f, 0.875f, 1.f, 0.25f}},
        {"menu/home/mts_esp", {0.125f, 1.125f, 1.f, 1.f}},
        {"menu/home/mts_esp_label", {0.125f, 1.875f, 1.f, 0.25f}},
        {"menu/home/bend_units", {1.125f, 1.125f, 1.f, 1.f}},
        {"menu/home/bend_units_label", {1.125f, 1.875f, 1.f, 0.25f}},
        {"menu/home/separator", {0.125f, 0.125f, 2.f, 2.f}},
        {"title/close", {1.875f, 0.f, 0.375f, 0.375f}},
    };
    for (const Placed& p : placed)
        EXPECT_TRUE(near(rig.bounds(p.path), p.bounds)) << p.path;

    struct Row
    {
        const char* path;
        const char* param;
        const char* caption;
    };
    for (const Row& r : {Row{"menu/home/protocol", "input/protocol", "protocol"},
                         Row{"menu/home/mpe_bend_range", "input/mpe_bend_range", "MPE bend"},
                         Row{"menu/home/mts_esp", "input/mts_esp", "MTS-ESP"},
                         Row{"menu/home/bend_units", "input/bend_units", "bend units"}})
    {
        EXPECT_NE(dynamic_cast<ItemChooser*>(&rig.child(r.path)), nullptr) << r.path;
        EXPECT_EQ(rig.text(r.path, "param"), r.param);
        EXPECT_EQ(rig.text((std::string(r.path) + "_label").c_str(), "text"), r.caption);
    }
    // The separator is described by its "items" and "horiz" properties rather than by segments,
    // which suits four cells in a square.
    EXPECT_EQ(rig.child("menu/home/separator").valueAt(Path("items")), Value(4));
    EXPECT_EQ(rig.child("menu/home/separator").valueAt(Path("horiz")), Value(1));

    // Only one page: back stays disabled and "do/back" changes nothing.
    EXPECT_EQ(rig.child("title/back").floatAt(Path("enabled"), 1.f), 0.f);
    EXPECT_TRUE(rig.command("do/back").empty());
    rig.frames(25);
    EXPECT_TRUE(rig.visible("menu/home"));
    // The page stack still holds only the home page, so "do/back" left it unchanged.
    EXPECT_EQ(rig.popup->lifeCycle().pageStack, std::vector<Path>{Path("menu/home")});
    EXPECT_EQ(rig.state(), "open");
}

TEST(RovovPopupInput, TheMtsEspChooserSendsItsParameter)
{
    SettingsPopupRig<RovovPopupInput> rig("input_popup");
    auto& chooser = dynamic_cast<ItemChooser&>(rig.child("menu/home/mts_esp"));
    // The list is "off/on" with default 0, so stepping to "on" sends the value 1.
    chooser.params.addDescription(Path("input/mts_esp"),
                                  makeValueTree({{"default", 0}, {"units", "list"}, {"listitems", "off/on"}}));
    chooser.setupParams();
    rig.open();
    // This uses the same press offset as the header's theme chooser: 0.325 along x.
    MessageList sent = rig.press("menu/home/mts_esp", Vec2(0.75f / 2.f - 0.05f, 0.f));
    for (Message& m : rig.frames(20))
        sent.push_back(std::move(m));
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(str(sent.back().address.toText('/')), "set_param/input/mts_esp");
    EXPECT_EQ(sent.back().value.getFloatValue(), 1.f);
}

class RovovPopupOutputTest : public ::testing::Test
{
protected:
    // The dial's colours after a draw with the theme (no NanoVG context: the
    // popup prepares its colours and draws nothing).
    void drawWith(const PropertyTree& theme)
    {
        // The rig's context is copied and only the theme pointer is replaced. The const_cast is
        // needed because the field takes a non-const pointer.
        DrawContext dc = rig.context();
        dc.drawingProperties = const_cast<PropertyTree*>(&theme);
        rig.popup->draw(dc);
    }
    // Returns one colour property of the dial as a float vector, for comparing whole RGBA values.
    std::vector<float> colour(const char* key) { return rig.child("menu/home/scale").valueAt(Path(key)).getFloatVector(); }

    SettingsPopupRig<RovovPopupOutput> rig{"output_popup"};
};

TEST_F(RovovPopupOutputTest, ChooserAndDialSideBySide)
{
    EXPECT_EQ(rig.contentSize(), Rect(0.f, 0.f, 2.f, 2.f));
    rig.open();
    // The chooser and the dial are each 0.875 x 1.75, at x 0.125 and 1.0. Each label is 1 wide and
    // centred under its control: 0.125 + 0.4375 - 0.5 = 0.0625 and 1 + 0.4375 - 0.5 = 0.9375. Each
    // sits at the bottom, at y 1.75 + 0.125 - 0.25 = 1.625.
    const Placed placed[] = {
        {"menu/home/positions", {0.125f, 0.125f, 0.875f, 1.75f}},
        {"menu/home/positions_label", {0.0625f, 1.625f, 1.f, 0.25f}},
        {"menu/home/scale", {1.f, 0.125f, 0.875f, 1.75f}},
        {"menu/home/scale_label", {0.9375f, 1.625f, 1.f, 0.25f}},
        {"menu/home/separator", {0.125f, 0.125f, 1.75f, 1.75f}},
    };
    for (const Placed& p : placed)
        EXPECT_TRUE(near(rig.bounds(p.path), p.bounds)) << p.path;
    EXPECT_EQ(rig.text("menu/home/positions", "param"), "out/positions");
    EXPECT_EQ(rig.text("menu/home/scale", "param"), "out/positions_scale");
    EXPECT_NE(dynamic_cast<Dial*>(&rig.child("menu/home/scale")), nullptr);
    EXPECT_EQ(rig.text("menu/home/scale_label", "text"), "scale");
    EXPECT_EQ(rig.text("menu/home/positions_label", "text"), "positions");
    // Neither command gives a reply.
    EXPECT_TRUE(rig.command("do/back").empty());
    EXPECT_TRUE(rig.command("do/update_paths").empty());
}

TEST_F(RovovPopupOutputTest, DialTakesThePopupThemesColoursAtEveryDraw)
{
    rig.open();
    PropertyTree theme;
    // The popup's "mark" colour sets the dial's track colours. "theme_generation" labels this
    // theme so the next one can differ from it.
    theme.setProperty(Path("mark"), Value({0.2f, 0.3f, 0.4f, 0.8f}));
    theme.setProperty(Path("ink"), Value({0.9f, 0.1f, 0.1f, 1.f}));
    theme.setProperty(Path("theme_generation"), Value(1));
    drawWith(theme);
    // The track takes "mark" with its alpha scaled by 0.3: 0.8 x 0.3 = 0.24.
    EXPECT_EQ(colour("color"), (std::vector<float>{0.2f, 0.3f, 0.4f, 0.8f * 0.3f}));
    EXPECT_EQ(colour("color2"), colour("color"));
    // The indicator takes "ink" unchanged.
    EXPECT_EQ(colour("indicator"), (std::vector<float>{0.9f, 0.1f, 0.1f, 1.f}));

    // A theme switch, with popup overrides of "mark" and no "ink" at all.
    PropertyTree other;
    other.setProperty(Path("mark"), Value({0.f, 0.f, 0.f, 1.f}));
    other.setProperty(Path("popup/mark"), Value({1.f, 1.f, 0.5f, 0.5f}));
    // "popup/keys" names "mark", and the expected colours below come from "popup/mark" rather than
    // from the plain "mark".
    other.setProperty(Path("popup/keys"), Value("mark"));
    other.setProperty(Path("theme_generation"), Value(2));
    drawWith(other);
    // 0.5 x 0.3 = 0.15. With no "ink" in this theme, the indicator shows the popup mark at its own
    // alpha of 0.5.
    EXPECT_EQ(colour("color"), (std::vector<float>{1.f, 1.f, 0.5f, 0.5f * 0.3f}));
    EXPECT_EQ(colour("indicator"), (std::vector<float>{1.f, 1.f, 0.5f, 0.5f}));
}

} // namespace
