// The files popup: its command and reply table, the flash that closes it, the
// save question, page moves, layout, events and what it paints.
#include "gui/popups/files/PopupFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gui/framework/drawing/ViewResources.h"
#include "gui/framework/widgets/WidgetTree.h"
#include "tests/support/PopupRig.h"
#include "tests/support/drawing/PixelDrawingTest.h"

using namespace kq;

namespace
{

// Pixels per grid unit, used both by the rig and by the event coordinates.
constexpr float kUnit = 100.f;
// Where the popup's content is placed when opened, in the parent's grid units; centreOf adds its
// origin to the centres of child widgets.
const Rect kContent(2.f, 2.f, 4.5f, 1.75f);
// The rectangle the popup is opened against, passed to openAt with kContent.
const Rect kTarget(1.f, 0.5f, 0.5f, 0.5f);

using test::addresses;
using test::Names;
using test::rectValue;
using test::str;

GUICoordinates coordinates()
{
    // Uses the same unit and size as the rig is built with, so event positions given in grid units
    // land where the popup's children are.
    return GUICoordinates{kUnit, Vec2(1000.f, 800.f), 1.f, Vec2(0.f, 0.f)};
}

// One files popup below a root view, as the product view makes it.
struct Rig : test::PopupRig<PopupFiles>
{
    // The popup starts "closed" with zero bounds, and its "param" is "current_patch", the
    // parameter whose value fills the save question.
    Rig()
        : PopupRig("files_popup",
                   {{"bounds", rectValue(Rect(0, 0, 0, 0))}, {"z", -2}, {"state", "closed"}, {"param", "current_patch"}},
                   kUnit, Vec2(1000.f, 800.f))
    {
    }
    // Looks children up through the popup's shownNode, so paths are relative to the popup, such as
    // "menu/save/ok"; returns null for a missing path.
    Widget* widget(const char* path) const { return WidgetTree::widgetAt(popup->shownNode, Path(path)); }
    void open() { openAt(kContent, kTarget, 16); }
    // Feeds one pointer event of the given type at p and returns the replies the popup produced.
    MessageList send(const char* type, Vec2 p) { return popup->processGUIEvent(coordinates(), test::pointerEvent(type, p), {}); }
    // The centre of a child in the parent's grid units (the popup open at rest).
    Vec2 centreOf(const char* path) const
    {
        // Child bounds are relative to the content, so the content origin is added; a child
        // centred at (1, 0.5) maps to (3, 2.5).
        const Vec2 c = Widget::getBoundsProperty(*widget(path)).center();
        return Vec2(kContent.x() + c.x(), kContent.y() + c.y());
    }
    // The first entry is the home page, and entering a page pushes one more, so a size of 2 means
    // one page entered.
    const std::vector<Path>& pages() const { return popup->lifeCycle().pageStack; }
};

TEST(PopupFilesTest, CommandAndReplyTable)
{
    // Each row gives a command, the replies it must produce, and either the page it enters or the
    // button it flashes before closing.
    const struct
    {
        const char* command;
        Names replies;
        const char* page;  // the page entered, or null
        const char* flash; // the widget flashed (the popup then closes), or null
    } cases[] = {
        {"save", {"do/send_current_file_path"}, "menu/save", nullptr},
        {"save_as", {"do/save_as"}, nullptr, "menu/home/save_as_button"},
        {"save_version", {"do/save_version"}, nullptr, "menu/home/save_version_button"},
        {"copy", {"do/copy_to_clipboard"}, nullptr, "menu/home/copy_button"},
        {"paste", {}, "menu/paste", nullptr},
        {"revert", {}, "menu/revert", nullptr},
        {"confirm_save", {"do/save_over"}, nullptr, "menu/save/ok"},
        {"confirm_paste", {"do/paste_from_clipboard"}, nullptr, "menu/paste/ok"},
        {"confirm_revert", {"do/revert_to_saved"}, nullptr, "menu/revert/ok"},
        {"cancel_save", {}, nullptr, "menu/save/cancel"},
        {"cancel_paste", {}, nullptr, "menu/paste/cancel"},
        {"cancel_revert", {}, nullptr, "menu/revert/cancel"},
        {"back", {}, nullptr, nullptr},
        {"update_paths", {}, nullptr, nullptr},
        {"no_such_command", {}, nullptr, nullptr},
    };
    // Each command runs on a fresh, open rig, so no page or flash carries over from one row to the
    // next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.command);
        Rig rig;
        rig.open();
        // Only the listed replies may come back; "back" at home, "update_paths" and unknown
        // commands reply nothing.
        EXPECT_EQ(addresses(rig.command(c.command)), c.replies);
        if (c.page)
        {
            // A page command pushes exactly one page on top of home.
            ASSERT_EQ(rig.pages().size(), 2u);
            EXPECT_EQ(str(rig.pages().back().toText('/')), c.page);
            rig.frames(6); // 96 ms: the old page has gone, the new one shows
            EXPECT_TRUE(rig.visible(c.page));
            EXPECT_FALSE(rig.visible("menu/home"));
            // The back button is enabled once a page other than home is shown.
            EXPECT_EQ(rig.widget("title/back")->valueAt(Path("enabled")), Value(1));
        }
        else
        {
            // Commands that enter no page leave only the home page on the stack.
            EXPECT_EQ(rig.pages().size(), 1u);
        }
        if (c.flash)
        {
            // The flash starts on the button and closes the popup when it ends.
            const Widget* panel = rig.widget("flash_panel");
            // The flash panel is enabled and takes the flashed button's bounds, so it covers that
            // button.
            EXPECT_EQ(panel->valueAt(Path("enabled")), Value(1));
            EXPECT_EQ(Widget::getBoundsProperty(*panel),
                      Widget::getBoundsProperty(*rig.widget(c.flash)));
            // The popup stays open through 15 frames and starts closing on the 16th, when the
            // flash panel is disabled again.
            rig.frames(15); // 240 ms
            EXPECT_EQ(rig.state(), "open");
            rig.frames(1);
            EXPECT_EQ(rig.state(), "closing");
            EXPECT_EQ(rig.widget("flash_panel")->valueAt(Path("enabled")), Value(0));
            // Nine more frames finish the closing, and only then is "do/popup_closed" sent.
            EXPECT_EQ(addresses(rig.frames(9)), Names{"do/popup_closed"});
        }
        else
        {
            // Without a flash the popup is still open after 30 frames.
            rig.frames(30);
            EXPECT_EQ(rig.state(), "open");
        }
    }
}

TEST(PopupFilesTest, SaveAsksForThePathAndPutsTheNameInTheQuestion)
{
    Rig rig;
    rig.open();
    EXPECT_EQ(addresses(rig.command("save")), Names{"do/send_current_file_path"});
    // The answer to "do/send_current_file_path" comes back as a set_param for the popup's own
    // parameter, which rewrites the question text.
    rig.popup->handleMessage(
        Message(Path("set_param/current_patch"), Value("Factory/Bass/deep one.kqpreset")), nullptr);
    EXPECT_EQ(str(rig.widget("menu/save/message")->textAt(Path("text"))),
              "Save over \xE2\x80\x9C"
              "Factory/Bass/deep one\xE2\x80\x9D?");
    // saveQuestion strips only a trailing ".kqpreset", keeping folders and other dots; a name
    // without it is kept whole, and an empty path leaves nothing between the quote marks.
    const struct
    {
        const char* path;
        const char* question;
    } names[] = {
        {"plain.kqpreset", "Save over \xE2\x80\x9Cplain\xE2\x80\x9D?"},
        {"no extension", "Save over \xE2\x80\x9Cno extension\xE2\x80\x9D?"},
        {"", "Save over \xE2\x80\x9C\xE2\x80\x9D?"},
        {"v1.2/x.y.kqpreset", "Save over \xE2\x80\x9Cv1.2/x.y\xE2\x80\x9D?"},
    };
    for (const auto& n : names)
        EXPECT_EQ(str(PopupFiles::saveQuestion(Text(n.path))), n.question) << n.path;
    // Another parameter leaves the question alone.
    rig.popup->handleMessage(Message(Path("set_param/scale_file"), Value("x.scl")), nullptr);
    EXPECT_EQ(str(rig.widget("menu/save/message")->textAt(Path("text"))),
              "Save over \xE2\x80\x9C"
              "Factory/Bass/deep one\xE2\x80\x9D?");
}

TEST(PopupFilesTest, MoveOutClosesAtHomeGoesBackElsewhereAndWaitsForSlides)
{
    Rig rig;
    // move_out replies "busy" while the popup is closed and while a page slide is running.
    EXPECT_EQ(addresses(rig.command("move_out")), Names{"busy"}); // closed
    rig.open();
    rig.command("paste");
    EXPECT_EQ(addresses(rig.command("move_out")), Names{"busy"}); // the slide runs
    rig.frames(25);
    // Once the slide has ended, move_out on a non-home page goes back to home and replies "ok".
    EXPECT_EQ(addresses(rig.command("move_out")), Names{"ok"}); // back to home
    EXPECT_EQ(rig.pages().size(), 1u);
    rig.frames(25);
    EXPECT_TRUE(rig.visible("menu/home"));
    EXPECT_EQ(rig.widget("title/back")->valueAt(Path("enabled")), Value(0));
    // At home, with no slide running, move_out closes the popup and replies "ack" then "ok".
    EXPECT_EQ(addresses(rig.command("move_out")), (Names{"ack", "ok"}));
    EXPECT_EQ(rig.state(), "closing");
    // While the popup is closing, move_out is refused again.
    EXPECT_EQ(addresses(rig.command("move_out")), Names{"busy"});
}

TEST(PopupFilesTest, ReopeningStartsAtHomeWithTheBackButtonOff)
{
    Rig rig;
    rig.open();
    rig.command("revert");
    rig.frames(25);
    ASSERT_TRUE(rig.visible("menu/revert"));
    // Closing from a non-home page needs no more than ten frames to reach "closed".
    rig.command("close");
    rig.frames(10);
    ASSERT_EQ(rig.state(), "closed");
    // Closing or cancelling again changes nothing.
    rig.set("state", Value("closing"));
    rig.set("state", Value("cancel"));
    EXPECT_EQ(rig.state(), "closed");
    // Opening again resets the page stack to home alone and disables the back button.
    rig.open();
    EXPECT_TRUE(rig.visible("menu/home"));
    EXPECT_FALSE(rig.visible("menu/revert"));
    EXPECT_EQ(rig.widget("title/back")->valueAt(Path("enabled")), Value(0));
    EXPECT_EQ(str(rig.pages().back().toText('/')), "menu/home");
}

TEST(PopupFilesTest, LayoutAndClicksThroughTheButtons)
{
    Rig rig;
    // Even before opening, content_size holds the 4.5 by 1.75 content size with a zero origin.
    EXPECT_EQ(rig.popup->valueAt(Path("content_size")), Value({0.f, 0.f, 4.5f, 1.75f}));
    rig.open();
    // inner = {0.125, 0.125, 4.25, 1.5}: a third of it for the buttons below the question.
    EXPECT_EQ(Widget::getBoundsProperty(*rig.widget("menu/paste/ok")),
              Rect(0.125f + 2.125f, 0.125f + 1.f, 2.125f, 0.5f));
    // The question message takes the top two thirds of the inner area: a height of 1 out of 1.5,
    // and the full width of 4.25.
    EXPECT_EQ(Widget::getBoundsProperty(*rig.widget("menu/paste/message")),
              Rect(0.125f, 0.125f, 4.25f, 1.f));
    // The close button sits at the top right, since 4.125 + 0.375 gives the content's full width
    // of 4.5.
    EXPECT_EQ(Widget::getBoundsProperty(*rig.widget("title/close")), Rect(4.125f, 0.f, 0.375f, 0.375f));
    // Six home buttons in two rows of three: save, save as, save +1 above copy, paste, revert.
    const char* home[] = {"menu/home/save_button",  "menu/home/save_as_button",
                          "menu/home/save_version_button", "menu/home/copy_button",
                          "menu/home/paste_button", "menu/home/revert_button"};
    // Each home button is a third of the inner width, about 1.4167, and 0.75 high, half the inner
    // height.
    const float third = 4.25f / 3.f;
    for (int i = 0; i < 6; ++i)
    {
        const Rect b = Widget::getBoundsProperty(*rig.widget(home[i]));
        // i % 3 picks the column and i / 3 the row; for example i = 4 (paste) gives x = 0.125 +
        // 1.4167 and y = 0.875.
        const Rect expected(0.125f + static_cast<float>(i % 3) * third,
                            0.125f + static_cast<float>(i / 3) * 0.75f, third, 0.75f);
        // A tolerance is used because a third of 4.25 is not exact in float.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(b[k], expected[k], 1e-5f) << home[i] << " " << k;
    }

    // A real click on "save": the button's command comes back through the popup.
    const Vec2 save = rig.centreOf("menu/home/save_button");
    // The press is only acknowledged; the button's command comes on release.
    EXPECT_EQ(addresses(rig.send("down", save)), Names{"ack"});
    EXPECT_EQ(addresses(rig.send("up", save)), Names{"do/send_current_file_path"});
    rig.frames(25);
    // After 25 frames the save page has slid in, so its cancel button is on screen.
    const Vec2 cancel = rig.centreOf("menu/save/cancel");
    rig.send("down", cancel);
    // cancel_save sends no reply; it flashes the button and then closes, as seen 16 frames later.
    EXPECT_EQ(addresses(rig.send("up", cancel)), Names{});
    rig.frames(16);
    EXPECT_EQ(rig.state(), "closing");

    // Outside the box: a press is never taken; a wheel event neither.
    EXPECT_EQ(addresses(rig.send("down", Vec2(0.2f, 0.2f))), Names{});
    // A fresh rig is needed because the first one is already closing.
    Rig other;
    other.open();
    EXPECT_EQ(addresses(other.send("scroll", Vec2(0.2f, 0.2f))), Names{});
    // A drag outside is still acknowledged, unlike a press or a scroll.
    EXPECT_EQ(addresses(other.send("drag", Vec2(0.2f, 0.2f))), Names{"ack"});
}

class PopupFilesPixelTest : public test::PixelDrawingTest
{
};

TEST_F(PopupFilesPixelTest, TheHomeMenu)
{
    Rig rig;
    rig.set("popup_tail", Value(1));
    rig.set("content_bounds", Value({0.5f, 0.5f, 4.5f, 1.75f}));
    rig.set("target_bounds", Value({0.1f, 0.1f, 0.2f, 0.2f}));
    // Setting the content and target bounds and then the "opening" state starts the opening
    // animation without openAt.
    rig.set("state", Value("opening"));
    ViewResources resources;
    // Fills a font slot in the resources with the test font before drawing.
    resources.fontSlot("rarozovivez") = std::make_unique<int>(testFont());
    PropertyTree theme;
    // The theme holds RGBA colours under "mark", "paper" and "ink" for the draw context.
    theme.setProperty(Path("mark"), Value({0.1f, 0.1f, 0.1f, 1.f}));
    theme.setProperty(Path("paper"), Value({1.f, 1.f, 1.f, 1.f}));
    theme.setProperty(Path("ink"), Value({0.1f, 0.1f, 0.4f, 1.f}));
    DrawContext dc;
    dc.resources = &resources;
    dc.drawingProperties = &theme;
    dc.coordinates = GUICoordinates{kUnit, Vec2(540.f, 250.f), 1.f, Vec2(0.f, 0.f)};
    // 17 animation steps of 16 ms bring the popup to "open", which is checked next.
    for (int i = 0; i < 17; ++i)
        rig.popup->animate(16, dc);
    ASSERT_EQ(rig.state(), "open");
    const Rect bounds = Widget::getBoundsProperty(*rig.popup);
    const test::PixelImage image = render("files", 540, 250, nvgRGBAf(0.6f, 0.7f, 0.6f, 1.f),
                                          [&](NVGcontext* vg)
                                          {
                                              dc.vg = vg;
                                              // Drawing is relative to the popup's own bounds, so
                                              // the origin is moved to the popup's top left in
                                              // pixels (grid units times kUnit).
                                              nvgTranslate(vg, bounds.x() * kUnit, bounds.y() * kUnit);
                                              rig.popup->draw(dc);
                                          });
    // Setting ROVOV_WRITE_DRAWINGS writes the rendered image out for inspection.
    if (std::getenv("ROVOV_WRITE_DRAWINGS")) test::writeTestImage(image, "files");
    // The pixel at (520, 240), near the bottom-right corner of the 540 by 250 image, must still
    // show the background: 0.6, 0.7 and 0.6 give 153, 179 and 153 within 4.
    EXPECT_TRUE(test::pixelNear(image, 520, 240, {153, 179, 153, 255}, 4));
}

} // namespace
