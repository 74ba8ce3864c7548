// The header's settings popup: its three pages and their layout at the
// default size, paging with the "GUI" and "system" buttons and the back
// button, the theme chooser's message, "save as defaults" with its flash,
// and the voice dots.
#include "product/panels/settings/RovovPopupHeader.h"

#include <gtest/gtest.h>

#include "gui/widgets/decor/GridSeparator.h"
#include "gui/widgets/lists/ItemChooser.h"
#include "gui/widgets/meters/VoiceDots.h"
#include "tests/product/panels/settings/SettingsPopupRig.h"

using namespace kq;
using namespace kq::test;

namespace
{

// Each test gets a fresh rig holding a RovovPopupHeader named "header_popup", so the page stack
// and the flash never carry over from one test to the next.
class RovovPopupHeaderTest : public ::testing::Test
{
protected:
    // Pages take 83 + 250 ms to change.
    void settle() { rig.frames(25); }
    // The back button's "enabled" property is read with a default of 1. A missing property
    // therefore counts as enabled, and only an explicit 0 counts as disabled.
    bool backEnabled() { return rig.child("title/back").floatAt(Path("enabled"), 1.f) != 0.f; }

    // settle() runs 25 frames of 16 ms, which is 400 ms. That is longer than the 83 + 250 = 333 ms
    // a page change takes, so every settle() ends with the slide finished.
    SettingsPopupRig<RovovPopupHeader> rig{"header_popup"};
};

// The expected bounds are relative to the popup's content. Content is placed at (3, 1), yet
// "title" still sits at (0, 0).
TEST_F(RovovPopupHeaderTest, PagesAndRowsAtTheDefaultSize)
{
    // The class's own size replaces the one in the property list.
    EXPECT_EQ(rig.contentSize(), Rect(0.f, 0.f, 2.25f, 2.875f));
    // The size is the default one and only the position changes, so the rows below are laid out
    // exactly as at the default size.
    rig.set("content_bounds", rectValue(Rect(3.f, 1.f, 2.25f, 2.875f)));

    struct Row
    {
        const char* path;
        Rect bounds;
    };
    // The two home buttons split the inner height. The system button starts at 0.25 + 1.1875 =
    // 1.4375, and the home separator is 2 x 1.1875 = 2.375 high.
    const Row rows[] = {
        {"title", {0.f, 0.f, 2.25f, 0.375f}},
        {"title/back", {0.f, 0.f, 0.375f, 0.375f}},
        {"title/close", {1.875f, 0.f, 0.375f, 0.375f}},
        {"menu", {0.f, 0.f, 2.25f, 2.875f}},
        {"menu/home", {0.f, 0.f, 2.25f, 2.875f}},
        {"menu/home/gui", {0.125f, 0.25f, 2.f, 1.1875f}},
        {"menu/home/system", {0.125f, 1.4375f, 2.f, 1.1875f}},
        {"menu/home/separator", {0.125f, 0.25f, 2.f, 2.375f}},
        {"menu/gui", {0.f, 0.f, 2.25f, 2.875f}},
        {"menu/gui/numbers", {0.125f, 0.25f, 1.f, 0.875f}},
        {"menu/gui/numbers_label", {0.125f, 0.875f, 1.f, 0.25f}},
        {"menu/gui/scroll", {1.125f, 0.25f, 1.f, 0.875f}},
        {"menu/gui/scroll_label", {1.125f, 0.875f, 1.f, 0.25f}},
        {"menu/gui/animation", {0.125f, 1.125f, 1.f, 0.875f}},
        {"menu/gui/animation_label", {0.125f, 1.75f, 1.f, 0.25f}},
        {"menu/gui/theme", {1.125f, 1.125f, 1.f, 0.875f}},
        {"menu/gui/theme_label", {1.125f, 1.75f, 1.f, 0.25f}},
        {"menu/gui/separator", {0.125f, 0.25f, 2.f, 1.75f}},
        {"menu/gui/save_defaults", {0.15625f, 2.03125f, 1.9375f, 0.4375f}},
        {"menu/gui/strip_separator", {0.125f, 0.25f, 2.f, 2.25f}},
        {"menu/system", {0.f, 0.f, 2.25f, 2.875f}},
        {"menu/system/voice_sleep", {0.625f, 1.f, 1.f, 0.875f}},
        {"menu/system/voice_sleep_label", {0.625f, 1.625f, 1.f, 0.25f}},
        {"menu/system/voice_dots", {0.75f, 1.0625f, 0.75f, 0.125f}},
    };
    // near() compares the rectangles with a tolerance, and the streamed path names the row that
    // failed.
    for (const Row& r : rows)
        EXPECT_TRUE(near(rig.bounds(r.path), r.bounds)) << r.path;

    struct Chooser
    {
        const char* path;
        const char* param;
        const char* caption;
    };
    // Each chooser must be an ItemChooser, carry its parameter path, and have a sibling named
    // "<path>_label" that holds its caption.
    for (const Chooser& c : {Chooser{"menu/gui/numbers", "gui/numbers", "numbers"},
                             Chooser{"menu/gui/scroll", "gui/scroll", "dial scroll"},
                             Chooser{"menu/gui/animation", "gui/animation", "animations"},
                             Chooser{"menu/gui/theme", "gui/theme", "theme"},
                             Chooser{"menu/system/voice_sleep", "system/voice_sleep", "voice nap"}})
    {
        EXPECT_NE(dynamic_cast<ItemChooser*>(&rig.child(c.path)), nullptr) << c.path;
        EXPECT_EQ(rig.text(c.path, "param"), c.param);
        EXPECT_EQ(rig.text((std::string(c.path) + "_label").c_str(), "text"), c.caption);
    }
    EXPECT_EQ(rig.text("menu/home/gui", "text"), "GUI");
    EXPECT_EQ(rig.text("menu/home/system", "action"), "system");
    EXPECT_EQ(rig.text("menu/gui/save_defaults", "text"), "save as defaults");
    EXPECT_EQ(rig.text("menu/system/voice_dots", "signal_name"), "voice_awake");

    // One line across the top of the button strip, in the separator's own units.
    auto* strip = dynamic_cast<GridSeparator*>(&rig.child("menu/gui/strip_separator"));
    ASSERT_NE(strip, nullptr);
    // Exactly one segment is expected. At y 1.75 in the separator, which starts at 0.25, the line
    // lies at 2.0 in content units. That is where the animation and theme choosers end: 1.125 +
    // 0.875 = 2.0.
    ASSERT_EQ(strip->segments.size(), 1u);
    EXPECT_FLOAT_EQ(strip->segments[0].start.y(), 1.75f);
    EXPECT_FLOAT_EQ(strip->segments[0].end.y(), 1.75f);
    // A length of 2 is the separator's full width, so the line runs the whole strip.
    EXPECT_FLOAT_EQ(strip->segments[0].end.x() - strip->segments[0].start.x(), 2.f);

    // A larger panel stretches every page with it: inner is 4.25 x 5.25, the
    // choosers share 7/9 of its height less 0.125.
    rig.set("content_bounds", rectValue(Rect(0.f, 0.f, 4.5f, 5.75f)));
    // 5.125 is the inner height 5.25 less 0.125. Each of the two chooser rows takes half of 7/9 of
    // that: 5.125 x 7 / 18 ≈ 1.993. The theme chooser starts at x 0.125 + 4.25 / 2 = 2.25.
    const float half = 5.125f * 7.f / 18.f;
    EXPECT_TRUE(near(rig.bounds("menu/gui/theme"), Rect(2.25f, 0.25f + half, 2.125f, half)));
    // The dots keep their 0.75 x 0.125 size and stay centred across the panel: 4.5 / 2 - 0.75 / 2
    // = 1.875. At the default size the same sum gives 2.25 / 2 - 0.375 = 0.75.
    EXPECT_TRUE(near(rig.bounds("menu/system/voice_dots"), Rect(1.875f, 2.5f, 0.75f, 0.125f)));
}

TEST_F(RovovPopupHeaderTest, ButtonsLeadToThePagesAndBackComesHome)
{
    rig.open();
    EXPECT_TRUE(rig.visible("menu/home"));
    EXPECT_FALSE(rig.visible("menu/gui"));
    EXPECT_FALSE(rig.visible("menu/system"));
    // Right after opening only the home page is on the stack, so back is disabled.
    EXPECT_FALSE(backEnabled());
    EXPECT_TRUE(rig.command("do/back").empty()); // nothing to go back to
    settle();
    EXPECT_TRUE(rig.visible("menu/home"));

    struct Visit
    {
        const char* button;
        const char* page;
    };
    // Each visit goes there by the home page's button and returns by the title's back button.
    // After each round trip, back must be disabled again.
    for (const Visit& v : {Visit{"menu/home/gui", "menu/gui"}, Visit{"menu/home/system", "menu/system"}})
    {
        SCOPED_TRACE(v.page);
        // The page change answers nothing upwards.
        EXPECT_EQ(addresses(rig.press(v.button)), Names{});
        settle();
        EXPECT_TRUE(rig.visible(v.page));
        EXPECT_FALSE(rig.visible("menu/home"));
        EXPECT_TRUE(backEnabled());
        EXPECT_EQ(addresses(rig.press("title/back")), Names{});
        settle();
        EXPECT_TRUE(rig.visible("menu/home"));
        EXPECT_FALSE(rig.visible(v.page));
        EXPECT_FALSE(backEnabled());
    }

    // The next opening starts at home, whatever page was left open.
    EXPECT_TRUE(rig.command("do/system").empty());
    settle();
    EXPECT_EQ(addresses(rig.press("title/close")), Names{});
    // Ten frames are 160 ms, which is enough for the popup to report "closed".
    rig.frames(10);
    EXPECT_EQ(rig.state(), "closed");
    rig.open();
    EXPECT_TRUE(rig.visible("menu/home"));
    EXPECT_FALSE(rig.visible("menu/system"));
    EXPECT_FALSE(backEnabled());
}

TEST_F(RovovPopupHeaderTest, ChoosingTheDarkThemeSendsTheSetting)
{
    auto& theme = dynamic_cast<ItemChooser&>(rig.child("menu/gui/theme"));
    // The chooser gets a two-item list, "classic/dark", with default 0. Stepping forward once from
    // the default should therefore send the value 1.
    theme.params.addDescription(Path("gui/theme"), makeValueTree({{"default", 0},
                                                                  {"units", "list"},
                                                                  {"listitems", "classic/dark"},
                                                                  {"view_param", 1},
                                                                  {"automatable", 0}}));
    // setupParams is called after the description is added and before the popup opens.
    theme.setupParams();
    rig.open();
    rig.command("do/gui");
    settle();
    ASSERT_TRUE(rig.visible("menu/gui"));

    // The right bracket steps to the next item.
    const Rect b = rig.bounds("menu/gui/theme");
    // The press lands 0.75 / 2 - 0.05 = 0.325 to the right along x, just inside half of a 0.75
    // width.
    MessageList sent = rig.press("menu/gui/theme", Vec2(0.75f / 2.f - 0.05f, 0.f));
    // Messages from the following 20 frames are appended, so a setting sent after the press is
    // still caught.
    for (Message& m : rig.frames(20))
        sent.push_back(std::move(m));
    // The chooser's position is only used to explain a failure when nothing was sent.
    ASSERT_FALSE(sent.empty()) << "chooser at " << b.x() << ", " << b.y();
    const Message& last = sent.back();
    EXPECT_EQ(str(last.address.toText('/')), "set_param/gui/theme");
    EXPECT_EQ(last.value.getFloatValue(), 1.f);
    // Every message, not just the last, must target "gui/theme", so the press sends nothing else.
    for (const Message& m : sent)
        EXPECT_EQ(str(m.address.toText('/')), "set_param/gui/theme");
}

TEST_F(RovovPopupHeaderTest, SaveAsDefaultsGoesUpOnceAndFlashesItsButton)
{
    rig.open();
    rig.command("do/gui");
    settle();
    // One press gives exactly one upward message, with no echo or duplicate.
    EXPECT_EQ(addresses(rig.press("menu/gui/save_defaults")), Names{"do/save_gui_defaults"});

    const Rect button = rig.bounds("menu/gui/save_defaults");
    // The flash starts enabled, exactly over the button it answers.
    EXPECT_TRUE(rig.child("flash_panel").boolAt(Path("enabled"), false));
    EXPECT_TRUE(near(rig.bounds("flash_panel"), button));
    rig.frames(8); // 128 ms: growing and fading
    const Rect mid = rig.bounds("flash_panel");
    EXPECT_LT(mid.x(), button.x());
    // The full growth is a quarter of the button's 0.4375 height, which is 0.109375. At 128 ms the
    // flash's left edge lies strictly between the button's edge and that final edge.
    EXPECT_GT(mid.x(), button.x() - 0.109375f);
    // Element 3 of the colour is its alpha. Mid-fade it is still above zero.
    EXPECT_GT(rig.child("flash_panel").valueAt(Path("color")).getFloatVector()[3], 0.f);
    // Grown by a quarter of the button's height on each side when it ends.
    rig.frames(8);
    // After 16 frames (256 ms) in all, the flash is disabled and rests at its full growth.
    EXPECT_FALSE(rig.child("flash_panel").boolAt(Path("enabled"), true));
    EXPECT_TRUE(near(rig.bounds("flash_panel"), grow(button, 0.109375f)));
    EXPECT_EQ(rig.state(), "open");

    // A second one while the page is still sliding is passed up as well.
    rig.command("do/back");
    EXPECT_EQ(addresses(rig.command("do/save_gui_defaults")), Names{"do/save_gui_defaults"});
}

TEST_F(RovovPopupHeaderTest, VoiceDotsFollowTheAwakeSignal)
{
    auto& dots = dynamic_cast<VoiceDots&>(rig.child("menu/system/voice_dots"));
    // After setupParams the dot count is 8, matching the 8-value signal sent below.
    dots.setupParams();
    EXPECT_EQ(dots.numDots, 8);
    rig.open();
    rig.command("do/system");
    settle();
    // Each element of the signal marks one dot: a nonzero value means that dot is awake. Dots 0, 2
    // and 7 are set here.
    dots.processSignal(Value({1.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f}), Symbol("voice_awake"));
    EXPECT_TRUE(dots.awake[0]);
    EXPECT_FALSE(dots.awake[1]);
    EXPECT_TRUE(dots.awake[7]);
}

} // namespace
