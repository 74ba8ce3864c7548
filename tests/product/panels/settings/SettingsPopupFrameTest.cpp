// The settings popups' frame: its widgets and layout, its life cycle driven by
// animate steps, the bounce, paging with the back button, its messages and
// events, and the open panel drawn with real NanoVG.
#include "product/panels/settings/SettingsPopupFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gui/framework/drawing/ViewResources.h"
#include "gui/framework/widgets/WidgetTree.h"
#include "gui/widgets/buttons/TextButton.h"
#include "product/view/theme/ThemeColors.h"
#include "tests/support/PopupRig.h"
#include "tests/support/drawing/PixelDrawingTest.h"

using namespace kq;

namespace
{

// Pixels per unit. The rig uses it, and the pixel test uses it for its coordinates and its
// translation.
constexpr float kUnit = 100.f;
// This content rectangle has the same 3 x 2 size as the popup's own content size.
const Rect kContent(3.f, 1.f, 3.f, 2.f);
const Rect kTarget(0.5f, 4.f, 1.f, 0.5f);

using test::addresses;
using test::Names;
using test::rectValue;
using test::str;
const auto event = &test::pointerEvent;

// A settings popup with two pages: "menu/home" with one row and a button that
// leads to "menu/gui", which holds another row.
class TwoPagePopup : public SettingsPopupFrame
{
public:
    // The build runs in this order: content size, buildFrame, the home page's row and button,
    // addPage("gui"), the gui page's row, and finally finishFrame.
    TwoPagePopup(WidgetTree* node, std::initializer_list<NamedValue> properties)
        : SettingsPopupFrame(node, std::vector<NamedValue>(properties))
    {
        // This 3 x 2 replaces the 1 x 1 content size the rig passes in, as WidgetsAndLayout
        // checks.
        setProperty(Path("content_size"), Value({0.f, 0.f, 3.f, 2.f}));
        buildFrame(true);
        addRow(Path("menu/home/protocol"), "system/protocol", "Protocol");
        addWidget<TextButton>(Path("menu/home/gui_button"), {{"visible", 1}, {"text", "editor"}, {"action", "gui"}, {"text_size", 0.2f}});
        addPage("gui");
        addRow(Path("menu/gui/theme"), "gui/theme", "Theme");
        finishFrame();
    }

protected:
    // Only the width is used. At w = 3 the protocol row is (0.25, 0.5, 1.5, 0.75), so its caption
    // sits at centre x 1.0, from 0.5 to 1.5, ending at y 0.5 + 0.75 = 1.25.
    void layoutRows(float w, float) override
    {
        place(Path("menu/home/protocol"), Rect(0.25f, 0.5f, w * 0.5f, 0.75f));
        place(Path("menu/home/gui_button"), Rect(2.f, 0.5f, 0.75f, 0.5f));
        place(Path("menu/gui/theme"), Rect(0.25f, 0.5f, 1.5f, 0.75f));
    }
    // For "do/gui", element 1 of the address is "gui". An address of one element gives an empty
    // symbol, which matches nothing, so the method returns false.
    bool handleCommand(const Message& command, MessageList* replies) override
    {
        const Symbol verb = command.address.size() > 1 ? command.address[1] : Symbol();
        if (verb == "gui"_sym)
        {
            // No reply is pushed, so the "gui" command answers with an empty list.
            goToPage(Path("gui"));
            return true;
        }
        if (verb == "flash"_sym)
        {
            flashPanel(Path("menu/home/protocol"));
            if (replies) replies->push_back(Message(Path("do/flashed")));
            return true;
        }
        // Returning false leaves "back" and "close" to the frame, which handles them in the tests
        // below.
        return false;
    }
};

// The rig starts the popup hidden at z -2, with empty bounds and a 1 x 1 content size, 100 pixels
// per unit, in a 900 x 600 view.
class SettingsPopupFrameTest : public ::testing::Test, protected test::PopupRig<TwoPagePopup>
{
protected:
    SettingsPopupFrameTest()
        : PopupRig("header_popup",
                   {{"bounds", rectValue(Rect(0, 0, 0, 0))},
                    {"visible", 0},
                    {"z", -2},
                    {"content_size", Value({0.f, 0.f, 1.f, 1.f})}},
                   kUnit, Vec2(900.f, 600.f))
    {
    }
    void place()
    {
        set("content_bounds", rectValue(kContent));
        set("target_bounds", rectValue(kTarget));
    }
    // 17 frames are 272 ms, past the 250 ms opening.
    void open()
    {
        place();
        set("state", Value("opening"));
        frames(17);
        ASSERT_EQ(state(), "open");
    }
    // Events go straight to the popup, with the rig's coordinates and no extra arguments.
    MessageList send(const GUIEvent& e) { return popup().processGUIEvent(context().coordinates, e, {}); }
    bool backEnabled() { return child("title/back").floatAt(Path("enabled"), 1.f) != 0.f; }
    TwoPagePopup& popup() { return *PopupRig::popup; }
};

TEST_F(SettingsPopupFrameTest, WidgetsAndLayout)
{
    EXPECT_EQ(state(), "closed");
    // The class's own content size replaces the one in the property list.
    EXPECT_EQ(popup().valueAt(Path("content_size")), Value({0.f, 0.f, 3.f, 2.f}));
    for (const char* path : {"title", "title/back", "title/close", "menu", "menu/home", "menu/home/protocol",
                             "menu/home/protocol_label", "flash_panel"})
        EXPECT_TRUE(visible(path)) << path;
    EXPECT_FALSE(visible("menu/gui"));
    EXPECT_EQ(str(child("menu/home/protocol_label").textAt(Path("text"))), "Protocol");
    EXPECT_EQ(str(child("menu/home/protocol").textAt(Path("param"))), "system/protocol");
    EXPECT_EQ(str(child("title/close").textAt(Path("action"))), "close");

    set("content_bounds", rectValue(kContent));
    // The title spans the content's full width of 3 and is 0.375 high. The close button sits at 3
    // - 0.375 = 2.625.
    EXPECT_EQ(Widget::getBoundsProperty(child("title")), Rect(0.f, 0.f, 3.f, 0.375f));
    EXPECT_EQ(Widget::getBoundsProperty(child("title/back")), Rect(0.f, 0.f, 0.375f, 0.375f));
    EXPECT_EQ(Widget::getBoundsProperty(child("title/close")), Rect(2.625f, 0.f, 0.375f, 0.375f));
    EXPECT_EQ(Widget::getBoundsProperty(child("menu")), Rect(0.f, 0.f, 3.f, 2.f));
    EXPECT_EQ(Widget::getBoundsProperty(child("menu/gui")), Rect(0.f, 0.f, 3.f, 2.f));
    // A caption sits under its row: 1 wide, 0.25 high, ending at the row's bottom centre.
    EXPECT_EQ(Widget::getBoundsProperty(child("menu/home/protocol_label")), Rect(0.5f, 1.f, 1.f, 0.25f));
    EXPECT_EQ(Widget::getBoundsProperty(child("menu/gui/theme_label")), Rect(0.5f, 1.f, 1.f, 0.25f));
}

// One step of a life-cycle case: a state sent by the controller (or none),
// then some 16 ms frames, then what must hold.
struct Step
{
    const char* send;   // "set_prop/state" text, or null
    int frames;
    const char* state;  // expected afterwards
    Names notices;      // messages the frames gave
};
struct LifeCase
{
    const char* name;
    std::vector<Step> steps;
};

TEST_F(SettingsPopupFrameTest, LifeCycleDrivenByAnimateSteps)
{
    // Some worked timings. Fifteen frames are 240 ms, so the popup is still opening, and the 16th
    // frame (256 ms) finds it open. 125 frames are exactly 2000 ms, so a held press stays in
    // "pre_open" until one frame more. Closing takes 7 frames (112 ms) and then an 8th (128 ms).
    // The notice comes one frame after "closed". With a repeated closing, 4 + 4 frames already
    // give "closed", so the second "closing" did not restart the clock.
    const std::vector<LifeCase> cases = {
        {"opens in 250 ms",
         {{"opening", 15, "opening", {}}, {nullptr, 1, "open", {}}, {nullptr, 300, "open", {}}}},
        {"a held press opens after 2000 ms",
         {{"pre_open", 125, "pre_open", {}}, {nullptr, 1, "opening", {}}}},
        {"closes in 125 ms, then tells once",
         {{"opening", 17, "open", {}},
          {"closing", 7, "closing", {}},
          {nullptr, 1, "closed", {}},
          {nullptr, 1, "closed", {"do/popup_closed"}},
          {nullptr, 50, "closed", {}}}},
        {"a repeated opening restarts nothing",
         {{"opening", 10, "opening", {}}, {"opening", 5, "opening", {}}, {nullptr, 1, "open", {}}}},
        {"a repeated closing restarts nothing",
         {{"opening", 17, "open", {}}, {"closing", 4, "closing", {}}, {"closing", 4, "closed", {}},
          {nullptr, 1, "closed", {"do/popup_closed"}}}},
        {"a cancelled press closes after 250 ms",
         {{"pre_open", 3, "pre_open", {}},
          {"cancel", 15, "cancel", {}},
          {nullptr, 1, "closed", {}},
          {nullptr, 2, "closed", {"do/popup_closed"}}}},
        {"closing or cancelling a closed popup tells nothing",
         {{"closing", 20, "closed", {}}, {"cancel", 20, "closed", {}}, {"closed", 20, "closed", {}}}},
        {"the close command closes as the controller does",
         {{"opening", 17, "open", {}}, {nullptr, 0, "open", {}}}},
        {"open and close twice: one notice each",
         {{"opening", 17, "open", {}}, {"closing", 10, "closed", {"do/popup_closed"}},
          {"opening", 17, "open", {}}, {"closing", 10, "closed", {"do/popup_closed"}}}},
    };
    for (const LifeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from "closed". The two frames let any pending close notice pass before
        // the case counts messages.
        popup().handleMessage(Message(Path("set_prop/state"), Value("closed")), nullptr);
        frames(2);
        place();
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const Step& s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            // A null send only runs frames.
            if (s.send) set("state", Value(s.send));
            // frames() returns the messages given during those frames, which are compared in order
            // with the expected notices.
            EXPECT_EQ(addresses(frames(s.frames)), s.notices);
            EXPECT_EQ(state(), s.state);
        }
    }
}

TEST_F(SettingsPopupFrameTest, OpeningAndClosingMotion)
{
    place();
    set("state", Value("pre_open"));
    // Held: a 2 x 2 box round the target's centre, nothing drawn.
    EXPECT_EQ(Widget::getBoundsProperty(popup()), Rect(0.f, 3.25f, 2.f, 2.f));
    EXPECT_TRUE(popup().boolAt(Path("visible"), false));
    EXPECT_FALSE(popup().lifeCycle().showContent);

    set("state", Value("opening"));
    // While opening, the bounds cover the target and the content, grown by 0.25.
    EXPECT_EQ(Widget::getBoundsProperty(popup()), grow(rectUnion(kTarget, kContent), 0.25f));
    frames(1);
    const PopupLifeCycle& life = popup().lifeCycle();
    // After one 16 ms frame, u = 0.064 and v = 0.936² ≈ 0.876, so opacity and scale are about
    // 0.124. The content centre still lies a fraction v of the way from the content to the target.
    const float u = 16.f / 250.f, v = (1.f - u) * (1.f - u);
    EXPECT_NEAR(life.opacity, 1.f - v, 1e-5f);
    EXPECT_NEAR(life.scale, 1.f - v, 1e-5f);
    EXPECT_NEAR(life.contentRect.center().x(),
                kContent.center().x() + v * (kTarget.center().x() - kContent.center().x()), 1e-4f);
    // The popup has now run 17 frames (272 ms), so everything has reached its end values.
    frames(16);
    EXPECT_EQ(life.contentRect, kContent);
    EXPECT_EQ(life.opacity, 1.f);
    EXPECT_EQ(life.scale, 1.f);

    // The close command is acknowledged with "ack" and starts the same closing as the controller's
    // "closing".
    EXPECT_EQ(addresses(command("close")), Names{"ack"});
    frames(8); // 128 ms
    EXPECT_EQ(state(), "closed");
    // Once closed, the popup's bounds return to empty and its opacity to 0.
    EXPECT_EQ(Widget::getBoundsProperty(popup()), Rect(0.f, 0.f, 0.f, 0.f));
    EXPECT_EQ(life.opacity, 0.f);
}

TEST_F(SettingsPopupFrameTest, BouncesOnlyWhenEnabled)
{
    for (const bool bounce : {false, true})
    {
        SCOPED_TRACE(bounce ? "bounce on" : "bounce off");
        // The bounce switch is read from the drawing properties, so it is set before each opening.
        drawing.setProperty(Path("bounce_popups"), Value(bounce ? 1 : 0));
        set("state", Value("closed"));
        frames(2);
        place();
        set("state", Value("opening"));
        frames(15); // 240 ms
        const float angleBeforeOpen = popup().lifeCycle().bounceAngle;
        frames(2); // open at 256 ms; the bounce's clock goes on from there
        ASSERT_EQ(state(), "open");
        EXPECT_NEAR(popup().lifeCycle().bounceAngle, angleBeforeOpen, 0.0005f);
        float largestAngle = 0.f, largestOffset = 0.f;
        std::vector<float> firstPeriod;
        // 500 frames of 16 ms are 8000 ms. Frame 250 comes 4000 ms, one period, after frame 0, so
        // their angles must match.
        for (int i = 0; i < 500; ++i) // 8 s: two periods
        {
            frames(1);
            const PopupLifeCycle& life = popup().lifeCycle();
            largestAngle = std::max(largestAngle, std::fabs(life.bounceAngle));
            largestOffset = std::max(largestOffset, std::fabs(life.bounceOffset.y()));
            EXPECT_EQ(life.bounceOffset.x(), 0.f);
            if (i < 250) firstPeriod.push_back(life.bounceAngle);
            else if (i == 250)
            {
                EXPECT_NEAR(life.bounceAngle, firstPeriod[0], 1e-5f); // 4000 ms later
            }
        }
        if (bounce)
        {
            // With the bounce on, the angle peaks near 1/128 and the vertical offset near 1. The
            // horizontal offset stays 0 throughout.
            EXPECT_NEAR(largestAngle, 1.f / 128.f, 0.0005f);
            EXPECT_NEAR(largestOffset, 1.f, 0.02f);
        }
        else
        {
            EXPECT_EQ(largestAngle, 0.f);
            EXPECT_EQ(largestOffset, 0.f);
        }
    }
}

TEST_F(SettingsPopupFrameTest, PageChangesEnableBack)
{
    struct PageStep
    {
        const char* command;
        bool backEnabled;
        const char* shown;
        const char* hidden;
    };
    // The second step sends "back" on the home page and must change nothing.
    const std::vector<PageStep> steps = {
        {nullptr, false, "menu/home", "menu/gui"},
        {"back", false, "menu/home", "menu/gui"}, // nothing to go back to
        {"gui", true, "menu/gui", "menu/home"},
        {"back", false, "menu/home", "menu/gui"},
        {"gui", true, "menu/gui", "menu/home"},
    };
    open();
    for (const PageStep& s : steps)
    {
        SCOPED_TRACE(s.command ? s.command : "opened");
        if (s.command)
        {
            EXPECT_EQ(addresses(command(s.command)), Names{});
        }
        frames(25); // 400 ms: both stages of the slide
        EXPECT_EQ(backEnabled(), s.backEnabled);
        EXPECT_TRUE(visible(s.shown));
        EXPECT_FALSE(visible(s.hidden));
        // The top of the page stack must be the page that is shown.
        EXPECT_EQ(popup().lifeCycle().pageStack.back(), Path(s.shown));
    }
    // Reopening starts at home again.
    set("state", Value("closing"));
    frames(10);
    set("state", Value("opening"));
    frames(17);
    EXPECT_FALSE(backEnabled());
    EXPECT_TRUE(visible("menu/home"));
    EXPECT_EQ(popup().lifeCycle().pageStack, std::vector<Path>{Path("menu/home")});
}

TEST_F(SettingsPopupFrameTest, MessagesAndEvents)
{
    MessageList replies;
    popup().handleMessage(Message(Path("set_param/gui/theme"), Value(1.f)), &replies);
    popup().handleMessage(Message(Path("view/something"), Value(1.f)), &replies);
    popup().handleMessage(Message(), &replies);
    popup().handleMessage(Message(Path("do/nonsense")), &replies);
    // Of the four messages, the first three are passed on into the replies: a "set_param" message,
    // a "view" message and an empty message. The unknown "do/nonsense" gives nothing.
    EXPECT_EQ(addresses(replies), (Names{"set_param/gui/theme", "view/something", ""}));
    set("text_color", Value("mark"));
    EXPECT_EQ(str(popup().textAt(Path("text_color"))), "mark");
    set("bounds", Value(3.f)); // not a rectangle: empty
    EXPECT_EQ(Widget::getBoundsProperty(popup()), Rect(0.f, 0.f, 0.f, 0.f));

    const Vec2 inside(kContent.x() + 0.1f, kContent.y() + 1.5f);
    const Vec2 outside(8.f, 5.f);
    // A closed popup answers no event.
    EXPECT_EQ(addresses(send(event("down", inside))), Names{}); // closed
    place();
    set("state", Value("opening"));
    // While opening, a drag inside the content is taken with "ack", but a press outside is not.
    EXPECT_EQ(addresses(send(event("drag", inside))), Names{"ack"}); // taken while it opens
    EXPECT_EQ(addresses(send(event("down", outside))), Names{});
    frames(17);
    EXPECT_EQ(addresses(send(event("down", outside))), Names{});
    EXPECT_EQ(addresses(send(event("drag", outside))), Names{"ack"});
    EXPECT_EQ(addresses(send(event("scroll", outside))), Names{});

    // The close button in the title's top right corner.
    const Vec2 close(kContent.right() - 0.2f, kContent.y() + 0.2f);
    EXPECT_EQ(addresses(send(event("down", close))), Names{"ack"});
    send(event("up", close));
    // Ten frames are 160 ms, enough for the popup to close.
    frames(10);
    EXPECT_EQ(state(), "closed");

    // A popup command answers through the reply list and flashes the row.
    open();
    // The popup's own command answers through the reply list and enables the flash over the
    // protocol row.
    EXPECT_EQ(addresses(command("flash")), Names{"do/flashed"});
    EXPECT_TRUE(child("flash_panel").boolAt(Path("enabled"), false));
    // After 17 frames (272 ms) the flash has ended.
    frames(17);
    EXPECT_FALSE(child("flash_panel").boolAt(Path("enabled"), true));
}

class SettingsPopupFramePixelTest : public test::PixelDrawingTest
{
};

TEST_F(SettingsPopupFramePixelTest, OpenPanelWithShadowTitleAndRow)
{
    WidgetTree tree;
    View root{&tree, {}};
    // The popup is built inside a real View, not a rig. All of its properties are therefore set by
    // "set_prop" messages.
    TwoPagePopup* popup = root.addWidget<TwoPagePopup>(Path("header_popup"), {{"visible", 0}});
    auto set = [&](const char* p, Value v)
    { popup->handleMessage(Message(Path("set_prop") + Path(p), std::move(v)), nullptr); };
    set("content_bounds", Value({1.f, 0.5f, 3.f, 2.f}));
    set("target_bounds", Value({0.2f, 2.8f, 0.4f, 0.4f}));
    set("state", Value("opening"));
    ViewResources resources;
    // Both font slots get the test font, so the title and the row can draw their text.
    resources.fontSlot("rarozovivez") = std::make_unique<int>(testFont());
    resources.fontSlot("vavodivudavururavo") = std::make_unique<int>(testFont());
    PropertyTree theme;
    initThemeColorTable();
    // Colour table entry 0 is applied to the theme the popup draws with.
    applyThemeColors(theme, 0);
    DrawContext dc;
    dc.resources = &resources;
    dc.drawingProperties = &theme;
    // 100 pixels per unit in a 500 x 330 view, the same size as the rendered image.
    dc.coordinates = GUICoordinates{kUnit, Vec2(500.f, 330.f), 1.f, Vec2(0.f, 0.f)};
    // Twenty frames of 16 ms are 320 ms, past the opening, so the panel is drawn fully open.
    for (int i = 0; i < 20; ++i)
        popup->animate(16, dc);
    ASSERT_EQ(str(popup->textAt(Path("state"))), "open");
    const Rect bounds = Widget::getBoundsProperty(*popup);
    const test::PixelImage image = render("settings", 500, 330, nvgRGBAf(0.6f, 0.7f, 0.6f, 1.f),
                                          [&](NVGcontext* vg)
                                          {
                                              dc.vg = vg;
                                              // The popup draws in its own coordinates, so the
                                              // canvas is moved to its bounds' origin in pixels.
                                              nvgTranslate(vg, bounds.x() * kUnit, bounds.y() * kUnit);
                                              popup->draw(dc);
                                          });
    // The image is written out only when ROVOV_WRITE_DRAWINGS is set.
    if (std::getenv("ROVOV_WRITE_DRAWINGS")) test::writeTestImage(image, "settings");
    // Paper inside the panel, clear of the widgets; the background far away.
    const test::RGBA far{153, 179, 153, 255};
    // (153, 179, 153) is the background (0.6, 0.7, 0.6) on a 0 to 255 scale. Pixel (490, 320) is
    // far from the panel.
    EXPECT_TRUE(test::pixelNear(image, 490, 320, far, 4));
    // Pixel (370, 230) is (3.7, 2.3) in units, inside the content (1, 0.5, 3, 2) and clear of the
    // title and the row, so it must differ from the background.
    EXPECT_FALSE(test::pixelNear(image, 370, 230, far, 4));
}

} // namespace
