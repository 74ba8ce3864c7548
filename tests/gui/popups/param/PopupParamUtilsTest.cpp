/*
 * Checks the parameter popup's behaviour without pixels: the pages and widgets it builds, their
 * layout in the content box, page switching, replies to commands, refusals while busy, properties
 * set by its controller, event routing by state, substitution of the target into "*" paths, keypad
 * entry and closing. Rig holds the widget tree, a root view with the popup, a theme and a draw
 * context. It wraps messages, pointer events and 16 ms animation steps, and can place the popup
 * beside a target as its controller would. Emitter is a probe page widget that emits a chosen
 * address on "down", so the popup's rewriting of its children's messages can be seen.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gui/framework/widgets/View.h"
#include "gui/framework/widgets/WidgetTree.h"
#include "gui/popups/param/PopupParamUtils.h"
#include "gui/widgets/buttons/SVGButton.h"
#include "gui/widgets/buttons/TextButton.h"
#include "gui/widgets/controls/Dial.h"
#include "gui/widgets/decor/GridSeparator.h"
#include "gui/widgets/decor/MenuSeparator.h"
#include "gui/widgets/decor/Panel.h"
#include "gui/widgets/labels/NumberField.h"
#include "gui/widgets/labels/TextLabel.h"
#include "gui/widgets/lists/ItemChooser.h"

using namespace kq;

namespace
{

// A page widget that answers a "down" with the message named by its "emit"
// property and "ack", so that the popup's routing of its children's messages
// can be followed without a real control's gesture.
class Emitter : public Widget
{
public:
    explicit Emitter(const std::vector<NamedValue>& properties) : Widget(properties) {}
    MessageList processGUIEvent(const GUICoordinates&, GUIEvent event, DrawContext) override
    {
        MessageList out;
        // The position is kept as received, so a test can check which coordinates the popup passes
        // to its pages.
        lastPosition = event.position;
        if (event.type == Symbol("down"))
            out.push_back(Message(pathFromText(textAt(Path("emit"))), Value(0.25f), 1));
        return out;
    }
    Vec2 lastPosition;
};

struct Rig
{
    // The caller's properties come first. Zero bounds and z -2 are appended after them.
    explicit Rig(std::vector<NamedValue> properties = {})
    {
        properties.push_back({"bounds", Value({0.f, 0.f, 0.f, 0.f})});
        properties.push_back({"z", -2});
        root = std::make_unique<View>(&tree);
        popup = root->addWidget<PopupParamUtils>(Path("param_popup"), properties);
        theme.setProperty(Path("mark"), Value({0.1f, 0.1f, 0.1f, 1.f}));
        theme.setProperty(Path("paper"), Value({0.95f, 0.95f, 0.9f, 1.f}));
        context.drawingProperties = &theme;
        // 80 pixels per unit in an 800 × 600 view. Event positions below are in grid units of that
        // view.
        context.coordinates.pixelsPerGridUnit = 80.f;
        context.coordinates.viewSizeInPixels = Vec2(800.f, 600.f);
    }

    MessageList send(const char* address, Value value = Value(), bool withReplies = true)
    {
        MessageList replies;
        // With withReplies false no reply list is passed. Some commands act only when they can
        // reply.
        popup->handleMessage(Message(Path(address), std::move(value), 0),
                             withReplies ? &replies : nullptr);
        return replies;
    }
    MessageList event(const char* type, float x, float y)
    {
        GUIEvent e;
        e.type = Symbol(type);
        e.position = Vec2(x, y);
        return popup->processGUIEvent(context.coordinates, e, context);
    }
    MessageList click(float x, float y)
    {
        MessageList all = event("down", x, y);
        for (Message& m : event("up", x, y))
            all.push_back(std::move(m));
        return all;
    }
    MessageList step(int ms) { return popup->animate(ms, context); }
    MessageList run(int ms)
    {
        MessageList all;
        for (int t = 0; t < ms; t += 16)
            for (Message& m : step(16))
                all.push_back(std::move(m));
        return all;
    }

    // Placed as the controller does: target {1, 2, 0.5, 0.5}, content at
    // (3, 1), 2.25 square; then open.
    void openAt(const char* state = "open")
    {
        // The target's centre is (1.25, 2.25). The 2.25 square box lies to its right, from x 3 to
        // 5.25 and y 1 to 3.25.
        send("set_prop/target_bounds", Value({1.f, 2.f, 0.5f, 0.5f}));
        send("set_prop/content_bounds", Value({3.f, 1.f, 2.25f, 2.25f}));
        send("set_prop/state", Value(state));
    }
    // Opens through "opening" and runs until the popup is at rest.
    void openAtRest()
    {
        openAt("opening");
        run(1000);
    }

    // Looks up a path under the popup's own name. It returns null for a child that was not built.
    Widget* at(const char* path) const { return WidgetTree::widgetAt(&tree, Path("param_popup") + Path(path)); }
    // Dereferences at(), so the widget must exist.
    Rect boundsAt(const char* path) const { return Widget::getBoundsProperty(*at(path)); }
    std::string state() const { return popup->textAt(Path("state")).toString(); }

    WidgetTree tree;
    std::unique_ptr<View> root;
    PopupParamUtils* popup = nullptr;
    PropertyTree theme;
    DrawContext context;
};

std::vector<std::string> addresses(const MessageList& list)
{
    std::vector<std::string> out;
    for (const Message& m : list)
        out.push_back(pathText(m.address).toString());
    return out;
}

using Strings = std::vector<std::string>;

// Compares the four components within 1e-5 and names the failing widget and component.
void expectRect(const Rect& actual, const Rect& expected, const char* what)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " component " << i;
}

} // namespace

TEST(PopupParamUtils, BuildsItsPagesWithTheirClassesAndProperties)
{
    // Neither constructor value holds: the state reads "closed" and content_size becomes the fixed
    // 2.25 square.
    Rig rig({{"state", "open"}, {"content_size", Value({1.f, 1.f, 1.f, 1.f})}});
    EXPECT_EQ(rig.state(), "closed");
    EXPECT_EQ(rig.popup->valueAt("visible").getIntValue(), 1) << "hidden through its state";
    EXPECT_EQ(rig.popup->valueAt("content_size").getFloatVector(),
              (std::vector<float>{0.f, 0.f, 2.25f, 2.25f}));

    EXPECT_NE(dynamic_cast<View*>(rig.at("title")), nullptr);
    EXPECT_NE(dynamic_cast<SVGButton*>(rig.at("title/back")), nullptr);
    EXPECT_NE(dynamic_cast<SVGButton*>(rig.at("title/move_next")), nullptr);
    EXPECT_EQ(rig.at("title/move_next")->valueAt("visible").getIntValue(), 0);
    EXPECT_NE(dynamic_cast<TextButton*>(rig.at("menu/home/locks_button")), nullptr);
    // One separator item for each of the four home buttons.
    EXPECT_EQ(rig.at("menu/home/separator")->valueAt("items").getIntValue(), 4);
    EXPECT_NE(dynamic_cast<ItemChooser*>(rig.at("menu/lfo/shape")), nullptr);
    EXPECT_NE(dynamic_cast<Dial*>(rig.at("menu/lfo/ratio")), nullptr);
    EXPECT_EQ(rig.at("menu/lfo/ratio")->valueAt("detents").getFloatArraySize(), 12u);
    EXPECT_NE(dynamic_cast<TextLabel*>(rig.at("menu/lfo/rate_label")), nullptr);
    EXPECT_EQ(rig.at("menu/lfo/rate_label")->textAt(Path("text")).toString(), "rate");
    EXPECT_NE(dynamic_cast<MenuSeparator*>(rig.at("menu/learn/separator")), nullptr);
    EXPECT_EQ(rig.at("menu/lfo")->textAt(Path("move_category")).toString(), "lfoable");
    EXPECT_EQ(rig.at("menu/number/key_7")->textAt(Path("action")).toString(), "key/7");
    EXPECT_EQ(rig.at("menu/number/key_backspace")->textAt(Path("text")).toString(), "del");
    EXPECT_NE(dynamic_cast<GridSeparator*>(rig.at("menu/number/separator")), nullptr);
    auto* field = dynamic_cast<NumberField*>(rig.at("menu/number/field"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->textAt(Path("text")).toString(), "0");
    EXPECT_EQ(field->textAt(Path("param")).toString(), "*");
    EXPECT_NE(dynamic_cast<Panel*>(rig.at("flash_panel")), nullptr);
    EXPECT_EQ(rig.at("flash_panel")->valueAt("enabled").getIntValue(), 0);
}

TEST(PopupParamUtils, WithoutExtrasTheHomePageHasThreeButtons)
{
    // Without extras the locks button is not built and the separator has three items.
    Rig rig({{"show_extras", 0}});
    EXPECT_EQ(rig.at("menu/home/locks_button"), nullptr);
    EXPECT_EQ(rig.at("menu/home/separator")->valueAt("items").getIntValue(), 3);
    EXPECT_NE(rig.at("menu/locks/lock"), nullptr) << "the page itself is still built";
    // Worked: the number button is the third row, y = 0.25 + 1.75 × 2/3 ≈ 1.4167, height 1.75/3 ≈
    // 0.5833.
    rig.send("set_prop/content_bounds", Value({0.f, 0.f, 2.25f, 2.25f}));
    // Three full-width rows of the body {0.125, 0.25, 2, 1.75}.
    expectRect(rig.boundsAt("menu/home/number_button"),
               Rect(0.125f, 0.25f + 1.75f * 2.f / 3.f, 2.f, 1.75f / 3.f), "num");
}

// The layout of the 2.25 × 2.25 content box.
TEST(PopupParamUtils, LayoutOfTheStandardContentBox)
{
    // The box is placed at (7, 3), yet every child's bounds below are relative to the box's
    // corner.
    Rig rig;
    rig.send("set_prop/content_bounds", Value({7.f, 3.f, 2.25f, 2.25f}));
    // Home buttons are a 2 × 2 grid of 1 × 0.875 cells from (0.125, 0.25). rate and ratio share
    // one cell. Keypad rows are 0.3 tall from 0.375, so row four starts at 0.375 + 0.9 = 1.275,
    // and the field follows at 1.575.
    const struct
    {
        const char* path;
        Rect bounds;
    } table[] = {
        {"menu", {0.f, 0.f, 2.25f, 2.25f}},
        {"menu/home/lfo_button", {0.125f, 0.25f, 1.f, 0.875f}},
        {"menu/home/learn_button", {1.125f, 0.25f, 1.f, 0.875f}},
        {"menu/home/locks_button", {0.125f, 1.125f, 1.f, 0.875f}},
        {"menu/home/number_button", {1.125f, 1.125f, 1.f, 0.875f}},
        {"menu/home/separator", {0.125f, 0.25f, 2.f, 1.75f}},
        {"menu/lfo/shape", {0.125f, 0.25f, 1.f, 0.875f}},
        {"menu/lfo/rate", {0.125f, 1.1875f, 1.f, 0.875f}},
        {"menu/lfo/ratio", {0.125f, 1.1875f, 1.f, 0.875f}},
        {"menu/lfo/rate_label", {0.125f, 1.8125f, 1.f, 0.25f}},
        {"menu/lfo/amount", {1.125f, 1.1875f, 1.f, 0.875f}},
        {"menu/learn/source", {0.125f, 0.25f, 1.f, 1.75f}},
        {"menu/learn/amount", {1.125f, 0.25f, 1.f, 1.75f}},
        {"menu/learn/amount_label", {1.125f, 1.75f, 1.f, 0.25f}},
        {"menu/locks/lock", {0.125f, 0.25f, 2.f, 0.875f}},
        {"menu/locks/clear_locks", {0.1875f, 1.1875f, 1.875f, 0.75f}},
        {"menu/number/key_7", {0.125f, 0.375f, 0.5f, 0.3f}},
        {"menu/number/key_sign", {1.625f, 0.375f, 0.5f, 0.3f}},
        {"menu/number/key_0", {0.125f, 1.275f, 0.5f, 0.3f}},
        {"menu/number/key_enter", {1.125f, 1.275f, 1.f, 0.3f}},
        {"menu/number/field", {0.125f, 1.575f, 2.f, 0.3f}},
        {"menu/number/separator", {0.125f, 0.375f, 2.f, 1.2f}},
        {"title/back", {0.f, 0.f, 0.375f, 0.375f}},
        {"title/close", {1.875f, 0.f, 0.375f, 0.375f}},
        {"title/move_prev", {0.f, 1.875f, 0.375f, 0.375f}},
        {"title/move_next", {1.875f, 1.875f, 0.375f, 0.375f}},
    };
    for (const auto& row : table)
        expectRect(rig.boundsAt(row.path), row.bounds, row.path);
    // The box's position is kept as given, not folded into the layout.
    EXPECT_EQ(rig.popup->valueAt("content_bounds").getFloatVector(),
              (std::vector<float>{7.f, 3.f, 2.25f, 2.25f}));
}

// The enter key spans two columns: no grid line runs between them.
TEST(PopupParamUtils, KeypadGridHasNoLineInsideTheEnterKey)
{
    Rig rig;
    rig.send("set_prop/content_bounds", Value({0.f, 0.f, 2.25f, 2.25f}));
    auto* grid = dynamic_cast<GridSeparator*>(rig.at("menu/number/separator"));
    ASSERT_NE(grid, nullptr);
    ASSERT_FALSE(grid->segments.empty());
    // Cells are 0.5 × 0.3: the edge between columns 2 and 3 is at x = 1.5; the
    // enter key is the bottom row, y from 0.9 to 1.2.
    for (const GridSegment& s : grid->segments)
    {
        // A segment counts as vertical only when its two x coordinates are exactly equal.
        const bool vertical = s.start.x() == s.end.x();
        if (!vertical || std::fabs(s.start.x() - 1.5f) > 1e-4f) continue;
        // Any line at x = 1.5 must end at or above 0.9, the top of the enter row.
        EXPECT_LE(std::max(s.start.y(), s.end.y()), 0.9f + 1e-4f);
    }
}

TEST(PopupParamUtils, ShowPageSetsBackButtonNumberEntryAndMoveButtons)
{
    Rig rig;
    // Showing the number page turns on number entry, enables back and sets move_category to "any".
    rig.popup->showPage(Path("menu/number"));
    EXPECT_EQ(rig.popup->valueAt("number_entry").getIntValue(), 1);
    EXPECT_EQ(rig.at("title/back")->valueAt("enabled").getIntValue(), 1);
    EXPECT_EQ(rig.at("menu/number")->valueAt("visible").getIntValue(), 1);
    EXPECT_EQ(rig.at("menu/home")->valueAt("visible").getIntValue(), 0);
    EXPECT_EQ(rig.popup->textAt(Path("move_category")).toString(), "any");

    rig.popup->showPage(Path("menu/home"));
    EXPECT_EQ(rig.popup->valueAt("number_entry").getIntValue(), 0);
    EXPECT_EQ(rig.at("title/back")->valueAt("enabled").getIntValue(), 0);
    // On the home page the move buttons stay hidden and disabled until show_move_buttons is set.
    EXPECT_EQ(rig.at("title/move_next")->valueAt("visible").getIntValue(), 0);
    EXPECT_EQ(rig.at("title/move_next")->valueAt("enabled").getIntValue(), 0);

    rig.popup->setBoolProperty(Path("show_move_buttons"), true);
    rig.popup->setBoolProperty(Path("movable_lfoable"), true);
    rig.popup->showPage(Path("menu/home"));
    EXPECT_EQ(rig.at("title/move_prev")->valueAt("visible").getIntValue(), 1);
    // The home page's move buttons are shown, but only movable_lfoable is set, so they stay
    // disabled here.
    EXPECT_EQ(rig.at("title/move_prev")->valueAt("enabled").getIntValue(), 0) << "not movable_any";
    rig.popup->showPage(Path("menu/lfo"));
    EXPECT_EQ(rig.popup->textAt(Path("move_category")).toString(), "lfoable");
    // The LFO page's category "lfoable" matches movable_lfoable, so its move button is enabled.
    EXPECT_EQ(rig.at("title/move_prev")->valueAt("enabled").getIntValue(), 1);
}

TEST(PopupParamUtils, UpdatePathsDisablesButtonsOfPagesWithoutUsableParameters)
{
    Rig rig;
    // Every control of the LFO page is disabled, which leaves that page nothing usable.
    for (const char* path : {"menu/lfo/shape", "menu/lfo/sync", "menu/lfo/rate", "menu/lfo/ratio",
                             "menu/lfo/amount"})
        rig.at(path)->setBoolProperty(Path("enabled"), false);
    // The update itself sends no replies. It only changes which home buttons are enabled.
    EXPECT_TRUE(rig.send("do/update_paths").empty());
    EXPECT_EQ(rig.at("menu/home/lfo_button")->valueAt("enabled").getIntValue(), 0);
    EXPECT_EQ(rig.at("menu/home/learn_button")->valueAt("enabled").getIntValue(), 1);
    EXPECT_EQ(rig.at("title/close")->valueAt("enabled").getIntValue(), 1);
    EXPECT_EQ(rig.at("menu/number/key_7")->valueAt("enabled").getIntValue(), 1);
}

// Each row: a command sent to the popup at rest on its home page, and the
// replies.
TEST(PopupParamUtils, CommandReplies)
{
    struct Case
    {
        const char* command;
        // The reply addresses expected, in order.
        Strings replies;
        // The state expected after the command.
        const char* stateAfter;
    };
    // From an open popup, do/cancel changes nothing, while do/close and do/move_out both start
    // "closing". Unknown do/ verbs are silently dropped, other addresses are echoed, and the two
    // move commands echo themselves followed by "ok".
    const Case cases[] = {
        {"do/lfo", {}, "open"},
        {"do/learn", {"do/start_learn"}, "open"},
        {"do/locks", {}, "open"},
        {"do/number", {}, "open"},
        {"do/close", {"ack"}, "closing"},
        {"do/cancel", {}, "open"},
        {"do/move_out", {"ack", "ok"}, "closing"},
        {"do/move_popup_next", {"do/move_popup_next", "ok"}, "open"},
        {"do/move_popup_previous", {"do/move_popup_previous", "ok"}, "open"},
        {"do/clear_locks", {"do/clear_locks"}, "open"},
        {"do/update_paths", {}, "open"},
        {"do/whatever", {}, "open"},
        {"do", {}, "open"},
        {"set_param/osc/index", {"set_param/osc/index"}, "open"},
        {"ack", {"ack"}, "open"},
        {"view/set_param/x", {"view/set_param/x"}, "open"},
    };
    for (const Case& c : cases)
    {
        // Each case gets a fresh rig so no state carries between commands.
        Rig rig;
        rig.openAtRest();
        ASSERT_EQ(rig.state(), "open");
        EXPECT_EQ(addresses(rig.send(c.command)), c.replies) << c.command;
        EXPECT_EQ(rig.state(), c.stateAfter) << c.command;
    }
}

TEST(PopupParamUtils, BusyWhileNotReady)
{
    Rig rig;
    rig.openAt("opening");
    // While opening, every command that moves or closes the popup is refused with "busy".
    for (const char* command : {"do/move_out", "do/move_popup_next", "do/move_popup_previous"})
        EXPECT_EQ(addresses(rig.send(command)), Strings{"busy"}) << command;
    rig.run(1000);
    // do/lfo starts the page slide. move_out is refused until the slide ends.
    rig.send("do/lfo");
    EXPECT_EQ(addresses(rig.send("do/move_out")), Strings{"busy"}) << "during the page slide";
    EXPECT_EQ(rig.state(), "open");
    // Without a reply list the move buttons' commands do nothing.
    EXPECT_TRUE(rig.send("do/move_popup_next", Value(), false).empty());
}

TEST(PopupParamUtils, MoveOutGoesBackAPageThenCloses)
{
    Rig rig;
    rig.openAtRest();
    rig.send("do/lfo");
    rig.run(400);
    EXPECT_EQ(rig.popup->lifeCycle().fromPage, Path("menu/lfo"));
    // Off the home page, move_out only slides back a page and replies "ok".
    EXPECT_EQ(addresses(rig.send("do/move_out")), Strings{"ok"});
    rig.run(400);
    EXPECT_EQ(rig.popup->lifeCycle().fromPage, Path("menu/home"));
    EXPECT_EQ(rig.state(), "open");
    // On the home page, move_out closes the popup.
    EXPECT_EQ(addresses(rig.send("do/move_out")), (Strings{"ack", "ok"}));
    EXPECT_EQ(rig.state(), "closing");
}

TEST(PopupParamUtils, LearnPageStartsAndStopsLearning)
{
    Rig rig;
    rig.openAtRest();
    EXPECT_EQ(addresses(rig.send("do/learn")), Strings{"do/start_learn"});
    EXPECT_TRUE(rig.popup->lifeCycle().animations.isRunning("menu_page"));
    rig.run(400);
    // Going back from the learn page stops learning and starts the slide back, leaving one page on
    // the stack.
    EXPECT_EQ(addresses(rig.send("do/back")), Strings{"do/stop_learn"});
    EXPECT_TRUE(rig.popup->lifeCycle().animations.isRunning("menu_page"));
    EXPECT_EQ(rig.popup->lifeCycle().pageStack.size(), 1u);
}

TEST(PopupParamUtils, CancelActsOnlyWhileTheHoldRuns)
{
    Rig rig;
    rig.send("set_prop/target_bounds", Value({1.f, 2.f, 0.5f, 0.5f}));
    rig.send("set_prop/state", Value("pre_open"));
    // During the hold, cancel is acknowledged and the state becomes "cancel".
    EXPECT_EQ(addresses(rig.send("do/cancel")), Strings{"ack"});
    EXPECT_EQ(rig.state(), "cancel");
    // A second cancel finds no hold running and does nothing.
    EXPECT_TRUE(rig.send("do/cancel").empty());
    // The cancel ends with a single closed notice within 304 ms.
    EXPECT_EQ(addresses(rig.run(300)), Strings{"do/popup_closed"});
}

TEST(PopupParamUtils, ControllerProperties)
{
    Rig rig;
    rig.send("set_prop/target_bounds", Value({1.f, 2.f, 0.5f, 0.5f}));
    const PopupLifeCycle& l = rig.popup->lifeCycle();
    EXPECT_EQ(rig.popup->valueAt("target_bounds").getFloatVector(),
              (std::vector<float>{1.f, 2.f, 0.5f, 0.5f}));
    // The target point is the bounds' centre: (1 + 0.25, 2 + 0.25).
    EXPECT_EQ(l.targetPoint, Vec2(1.25f, 2.25f));
    rig.send("set_prop/float_side", Value("left"));
    EXPECT_EQ(l.floatSide, Symbol("left"));
    rig.send("set_prop/move_float_side", Value("top"));
    EXPECT_EQ(l.moveFloatSide, Symbol("top"));
    rig.send("set_prop/move_target_bounds", Value({5.f, 6.f, 1.f, 1.f}));
    EXPECT_EQ(l.moveTargetBounds, Rect(5.f, 6.f, 1.f, 1.f));
    // A value that is not a rectangle leaves the move box as a zero rectangle.
    rig.send("set_prop/move_content_bounds", Value("not a rectangle"));
    EXPECT_EQ(l.moveContentBounds, Rect(0.f, 0.f, 0.f, 0.f));
    rig.send("set_prop/bounds", Value({1.f, 1.f, 4.f, 4.f}));
    EXPECT_EQ(Widget::getBoundsProperty(*rig.popup), Rect(1.f, 1.f, 4.f, 4.f));
    rig.send("set_prop/target", Value("osc/index"));
    EXPECT_EQ(l.targetPath, Path("osc/index"));
    rig.send("set_prop/anything", Value(3));
    EXPECT_EQ(rig.popup->valueAt("anything").getIntValue(), 3) << "stored as any widget does";
    // A refused state change leaves "state" as it was.
    rig.send("set_prop/state", Value("closing"));
    EXPECT_EQ(rig.state(), "closed");
}

TEST(PopupParamUtils, LearnSourceMenuReachesTheSourceListAndIsForwarded)
{
    Rig rig;
    // The "learn_source_menu" prefix is removed. The rest goes to the learn page's source list and
    // is also returned as a reply.
    const MessageList replies = rig.send("learn_source_menu/set_prop/probe", Value(7));
    EXPECT_EQ(addresses(replies), Strings{"set_prop/probe"});
    EXPECT_EQ(rig.at("menu/learn/source")->valueAt("probe").getIntValue(), 7);
}

// Events by state: nothing reaches the pages unless the popup is open.
TEST(PopupParamUtils, EventRoutingByState)
{
    Rig rig;
    // The popup is put straight into "open", with no opening animation.
    rig.openAt("open");
    // Inside the content box is x 3 … 5.25, y 1 … 3.25.
    EXPECT_TRUE(rig.event("down", 0.5f, 0.5f).empty()) << "a down outside is left alone";
    // Scrolls outside are left alone, just like downs.
    EXPECT_TRUE(rig.event("scroll", 0.5f, 0.5f).empty());
    EXPECT_EQ(addresses(rig.event("drag", 0.5f, 0.5f)), Strings{"ack"});
    EXPECT_EQ(addresses(rig.event("drag", 4.f, 2.f)), Strings{"ack"}) << "inside, no taker";

    // While moving, every pointer event is claimed, even outside the box.
    rig.popup->lifeCycle().setState(PopupState::kMoving);
    for (const char* type : {"down", "up", "drag", "scroll"})
        EXPECT_EQ(addresses(rig.event(type, 0.5f, 0.5f)), Strings{"ack"}) << type;

    Rig opening;
    opening.openAt("opening");
    EXPECT_EQ(addresses(opening.event("drag", 4.f, 2.f)), Strings{"ack"});
    // While opening, a drag is claimed but a down outside is not.
    EXPECT_TRUE(opening.event("down", 0.f, 0.f).empty());

    Rig closed;
    // A closed popup claims nothing, drags included.
    EXPECT_TRUE(closed.event("down", 0.f, 0.f).empty());
    EXPECT_TRUE(closed.event("drag", 0.f, 0.f).empty());
}

// A page button's "ack" comes back out; its command acts on the popup.
TEST(PopupParamUtils, PageButtonClickStartsTheSlide)
{
    Rig rig;
    rig.openAtRest();
    // The LFO button is {0.125, 0.25, 1, 0.875} in the box at (3, 1).
    const MessageList down = rig.event("down", 3.5f, 1.5f);
    EXPECT_EQ(addresses(down), Strings{"ack"});
    const Strings up = addresses(rig.event("up", 3.5f, 1.5f));
    // The button's command is handled by the popup and does not appear among the outgoing
    // messages.
    EXPECT_EQ(std::count(up.begin(), up.end(), "do/lfo"), 0) << "the command stays inside";
    EXPECT_TRUE(rig.popup->lifeCycle().animations.isRunning("menu_page"));
}

// The children's "*" paths carry the target; without a target they are not
// sent at all.
TEST(PopupParamUtils, StarPathsWithAndWithoutATarget)
{
    Rig rig;
    rig.openAtRest();
    // The probe covers the whole box at z -5, so a down at (4, 2) reaches it.
    rig.root->addWidget<Emitter>(Path("param_popup/menu/home/probe"),
                                 {{"bounds", Value({0.f, 0.f, 2.25f, 2.25f})},
                                  {"z", -5},
                                  {"visible", 1},
                                  {"emit", "set_param/*/lfo/rate"}});
    EXPECT_EQ(addresses(rig.event("down", 4.f, 2.f)), Strings{"ack"})
        << "with no target the gesture is taken but not sent";
    rig.event("up", 4.f, 2.f);

    // Once a target is set, "*" in the probe's address is replaced by the target path.
    rig.send("set_prop/target", Value("osc/index"));
    const MessageList sent = rig.event("down", 4.f, 2.f);
    EXPECT_EQ(addresses(sent), Strings{"set_param/osc/index/lfo/rate"});
    ASSERT_EQ(sent.size(), 1u);
    // The flags set by the page widget are passed through unchanged.
    EXPECT_EQ(sent[0].flags, 1);
    auto* probe = dynamic_cast<Emitter*>(rig.at("menu/home/probe"));
    // Worked: (4, 2) minus the box's corner (3, 1) gives (1, 1).
    EXPECT_EQ(probe->lastPosition, Vec2(1.f, 1.f)) << "relative to the box's corner";
}

// The keypad through the popup: keys flash, "enter" sends the clamped value
// for the target, and the field follows the target's value.
TEST(PopupParamUtils, KeypadEntersAValueForTheTarget)
{
    Rig rig;
    rig.openAtRest();
    auto* field = dynamic_cast<NumberField*>(rig.at("menu/number/field"));
    ParameterDescription description;
    // The target's parameter runs from 0 to 8 in whole numbers. The field reads it under "*".
    description.setProperty(Path("range"), Value({0.f, 8.f}));
    description.setIntProperty(Path("integer_values"), 1);
    field->params.addDescription(Path("*"), description);
    field->setupParams();
    rig.send("set_prop/target", Value("osc/index"));
    field->params.setFromRealValue(Path("*"), Value(2.f));
    rig.step(16);
    // One animation step copies the parameter's value into the field's text.
    EXPECT_EQ(field->textAt(Path("text")), field->valueText(2.f)) << "follows the target";

    // A key press sends nothing out. It changes the field's text and flashes the key.
    EXPECT_TRUE(rig.send("do/key/3").empty());
    EXPECT_EQ(field->textAt(Path("text")).toString(), "3");
    EXPECT_EQ(rig.at("flash_panel")->valueAt("enabled").getIntValue(), 1);
    // The flash panel is laid over the pressed key's own bounds.
    EXPECT_EQ(Widget::getBoundsProperty(*rig.at("flash_panel")),
              Widget::getBoundsProperty(*rig.at("menu/number/key_3")));
    const MessageList entered = rig.send("do/key/enter");
    ASSERT_EQ(addresses(entered), Strings{"set_param/osc/index"});
    EXPECT_EQ(entered[0].value, Value(3.f));
    // The entry goes out for the target with flags 3, and the field shows the entered value.
    EXPECT_EQ(entered[0].flags, 3);
    EXPECT_EQ(field->textAt(Path("text")), field->valueText(3.f));

    rig.send("do/key/9");
    rig.send("do/key/9");
    // Two 9s give a value above 8, and enter sends the range's top, 8.
    EXPECT_EQ(rig.send("do/key/enter")[0].value, Value(8.f)) << "clamped to the range";

    // A new target shows its value at the next step.
    rig.send("do/key/5");
    // After a digit is typed, changing the target and stepping shows the parameter's value again.
    rig.send("set_prop/target", Value("osc/other"));
    rig.step(16);
    EXPECT_EQ(field->textAt(Path("text")), field->valueText(2.f));
}

TEST(PopupParamUtils, KeypadEnterWithoutATargetSendsNothing)
{
    Rig rig;
    rig.send("do/key/4");
    // Without a target, enter returns an empty list.
    EXPECT_TRUE(rig.send("do/key/enter").empty());
}

TEST(PopupParamUtils, LfoPageShowsRateOrRatioBySync)
{
    Rig rig;
    rig.openAtRest();
    Widget* sync = rig.at("menu/lfo/sync");
    // Sync at 1 means the rate controls are hidden in favour of the ratio controls, after one
    // step.
    sync->params.setFromNormalizedValue(Path("*/lfo/sync"), Value(1.f));
    rig.step(16);
    EXPECT_EQ(rig.at("menu/lfo/rate")->valueAt("visible").getIntValue(), 0);
    EXPECT_EQ(rig.at("menu/lfo/ratio_label")->valueAt("visible").getIntValue(), 1);
    // Sync at 0 restores rate and its label and hides ratio.
    sync->params.setFromNormalizedValue(Path("*/lfo/sync"), Value(0.f));
    rig.step(16);
    EXPECT_EQ(rig.at("menu/lfo/rate_label")->valueAt("visible").getIntValue(), 1);
    EXPECT_EQ(rig.at("menu/lfo/ratio")->valueAt("visible").getIntValue(), 0);
}

TEST(PopupParamUtils, ClosedPopupSendsClosedNoticeOnce)
{
    Rig rig;
    rig.openAtRest();
    rig.send("do/close");
    // 304 ms of closing after do/close. The notice is counted to make sure it is not repeated on
    // later steps.
    const MessageList sent = rig.run(300);
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const Message& m) { return m.address == Path("do/popup_closed"); }),
              1);
    // Closing also turns number entry off.
    EXPECT_EQ(rig.popup->valueAt("number_entry").getIntValue(), 0);
}
