// The popup controller against a stand-in popup that keeps its "state" the way
// the real popups do and records every message, in a small app view with a few
// popup-triggering widgets and an engine parameter tree.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/params/ParameterTree.h"
#include "core/text/Path.h"
#include "gui/framework/app/AppView.h"
#include "product/view/controller/ParamPopupController.h"

namespace
{
using kq::Message;
using kq::MessageList;
using kq::Path;
using kq::Rect;
using kq::Symbol;
using kq::Text;
using kq::Value;
using kq::Widget;

struct Received
{
    std::string address;
    Value value;
};

// A widget that records what it receives, then lets the base store it.
class RecordingWidget : public Widget
{
public:
    using Widget::Widget;
    void handleMessage(Message m, MessageList* replies) override
    {
        received.push_back({kq::pathText(m.address).getText(), m.value});
        Widget::handleMessage(std::move(m), replies);
    }
    // The received messages' addresses, in order.
    std::vector<std::string> addresses() const
    {
        std::vector<std::string> out;
        for (const Received& r : received)
            out.push_back(r.address);
        return out;
    }
    const Received* last(const std::string& address) const
    {
        for (auto it = received.rbegin(); it != received.rend(); ++it)
            if (it->address == address) return &*it;
        return nullptr;
    }
    std::vector<Received> received;
};

// The popups' state machine as far as the controller relies on it: the same
// state is ignored; "closing" and "cancel" are ignored while "closed" or
// "cancel"; the rest of the way (hold delay, opening, fading) is stepped by
// the test through advance().
class StandInPopup : public RecordingWidget
{
public:
    StandInPopup()
        : RecordingWidget({{"state", "closed"}, {"content_size", Value({0.f, 0.f, 3.f, 2.f})}})
    {
    }
    void handleMessage(Message m, MessageList* replies) override
    {
        if (m.address == Path("set_prop/state"))
        {
            const std::string next = m.value.getTextValue().getText();
            const std::string now = state();
            if (next == now) return;
            if ((next == "closing" || next == "cancel") && (now == "closed" || now == "cancel")) return;
            states.push_back(next);
        }
        RecordingWidget::handleMessage(std::move(m), replies);
    }
    std::string state() const { return valueAt(Path("state")).getTextValue().getText(); }
    // One step of the popup's own way: pre_open -> opening -> open, moving ->
    // open, closing / cancel -> closed. True when it has just reached "closed"
    // (when the real popup would send "do/popup_closed").
    bool advance()
    {
        const std::string now = state();
        const char* next = now == "pre_open"  ? "opening"
                           : now == "opening" ? "open"
                           : now == "moving"  ? "open"
                           : (now == "closing" || now == "cancel") ? "closed"
                                                                   : nullptr;
        if (!next) return false;
        setTextProperty(Path("state"), Text(next));
        return std::string(next) == "closed";
    }
    std::vector<std::string> states; // every state change the controller asked for
};

class TestAppView : public kq::AppView
{
public:
    void createResources(NVGcontext*) override {}
    void clearResources() override {}
    void resizeWidgets(kq::DrawContext) override {}
};

kq::ParameterDescription describe(const char* name, std::initializer_list<kq::NamedValue> flags = {})
{
    kq::ParameterDescription d;
    d.setCStringProperty(Path("name"), name);
    for (const kq::NamedValue& f : flags)
        d.setProperty(f.name, f.value);
    return d;
}

Value rect(float x, float y, float w, float h)
{
    return Value({x, y, w, h});
}

class ParamPopupControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Engine parameters: two dials' parameters with their sub-parameters,
        // one that is neither LFO-able nor learnable and not lockable.
        addParam("osc/ratio", {{"lfoable", 1}, {"learnable", 1}});
        addParam("osc/ratio/lfo/rate");
        addParam("osc/ratio/learn/source");
        addParam("env1/attack", {{"learnable", 1}});
        addParam("env1/attack/lfo/rate");
        addParam("env1/attack/learn/source");
        addParam("gate/level", {{"lfoable", 1}});
        addParam("gui/scroll", {{"view_param", 1}, {"persistent", 0}});
        engine.setFromRealValue(Path("osc/ratio/lfo/rate"), Value(2.5f));

        ratioDial = addDial("osc-ratio", "osc/ratio", rect(1, 1, 0.5f, 0.5f), "right");
        attackDial = addDial("env1-attack", "env1/attack", rect(4, 3, 0.5f, 0.5f), "bottom");
        gateDial = addDial("gate-level", "gate/level", rect(6, 5, 0.5f, 0.5f), "left");
        scrollDial = addDial("gui-scroll", "gui/scroll", rect(8, 1, 0.5f, 0.5f), "bottom");

        auto popup = std::make_unique<StandInPopup>();
        paramPopup = popup.get();
        app.widgets.add(Path("param_popup"), std::move(popup));
        auto message = std::make_unique<StandInPopup>();
        messagePopup = message.get();
        app.widgets.add(Path("message_popup"), std::move(message));
        // The popup's own widgets on the modal parameter.
        rateWidget = addInside("param_popup/lfo/rate", "*/lfo/rate");
        sourceWidget = addInside("param_popup/menu/learn/source", "*/learn/source");
        missingWidget = addInside("param_popup/extra", "*/no/such");

        controller.appView = &app;
        controller.engineParams = &engine;
        controller.viewSize = kq::Vec2(10.f, 7.f);
    }

    void addParam(const char* name, std::initializer_list<kq::NamedValue> flags = {})
    {
        engine.addDescription(Path(name), describe(name, flags));
    }
    RecordingWidget* addDial(const char* name, const char* param, Value bounds, const char* side)
    {
        auto w = std::make_unique<RecordingWidget>(std::initializer_list<kq::NamedValue>{
            {"param", param}, {"trigger_popup", 1}, {"bounds", bounds}, {"float_side", side},
            {"indicator", Value({0.1f, 0.2f, 0.3f, 1.f})}});
        RecordingWidget* raw = w.get();
        app.widgets.add(Path(name), std::move(w));
        return raw;
    }
    RecordingWidget* addInside(const char* path, const char* param)
    {
        auto w = std::make_unique<RecordingWidget>(std::initializer_list<kq::NamedValue>{{"param", param}});
        RecordingWidget* raw = w.get();
        app.widgets.add(Path(path), std::move(w));
        return raw;
    }

    // The run of messages a dial's press-and-hold sends, then the request.
    void request(const char* popup, const char* param, const Value& bounds, const char* side, bool openNow)
    {
        controller.setPopupWidget(Text(popup));
        controller.setPopupProp(Symbol("indicator_color"), Value({0.1f, 0.2f, 0.3f, 1.f}));
        controller.setPopupProp(Symbol("modal_param"), Value(param));
        controller.setPopupProp(Symbol("target_bounds"), bounds);
        controller.setPopupProp(Symbol("target_click_position"), Value({1.f, 1.f}));
        controller.setPopupProp(Symbol("float_side"), Value(side));
        controller.setPopupProp(Symbol("start_page"), Value("home"));
        controller.requestPopup(openNow);
    }
    void requestRatio(bool openNow) { request("param_popup", "osc/ratio", rect(1, 1, 0.5f, 0.5f), "right", openNow); }
    void requestAttack(bool openNow) { request("param_popup", "env1/attack", rect(4, 3, 0.5f, 0.5f), "bottom", openNow); }

    // Steps the popup until it rests; a popup reaching "closed" reports it.
    void settle(StandInPopup* popup)
    {
        for (int i = 0; i < 4; ++i)
            if (popup->advance()) controller.onPopupClosed();
    }
    void down(float x, float y)
    {
        kq::GUIEvent e;
        e.type = Symbol("down");
        e.position = kq::Vec2(x, y);
        controller.closeOnOutsideClick(e);
    }
    std::string text(const Received* r) { return r ? std::string(r->value.getTextValue().getText()) : "<none>"; }

    TestAppView app;
    kq::ParameterTree engine;
    ParamPopupController controller;
    StandInPopup* paramPopup = nullptr;
    StandInPopup* messagePopup = nullptr;
    RecordingWidget *ratioDial = nullptr, *attackDial = nullptr, *gateDial = nullptr, *scrollDial = nullptr;
    RecordingWidget *rateWidget = nullptr, *sourceWidget = nullptr, *missingWidget = nullptr;
};

TEST_F(ParamPopupControllerTest, OpeningSendsTheRequestToThePopupInOrderAndPlacesItBesideTheTarget)
{
    requestRatio(true);
    const std::vector<std::string> expected = {
        "set_prop/target_bounds", "set_prop/float_side", "set_prop/target",
        "set_prop/indicator_color", "set_prop/start_page", "set_prop/target_lockable",
        "do/update_paths", "set_prop/show_move_buttons", "set_prop/movable_lfoable",
        "set_prop/movable_learnable", "set_prop/movable_lockable", "set_prop/movable_any",
        "set_prop/content_bounds", "set_prop/state", "set_prop/state"};
    EXPECT_EQ(paramPopup->addresses(), expected);
    EXPECT_EQ(paramPopup->states, (std::vector<std::string>{"pre_open", "opening"}));
    EXPECT_EQ(text(paramPopup->last("set_prop/target")), "osc/ratio");
    EXPECT_EQ(text(paramPopup->last("set_prop/float_side")), "right");
    EXPECT_EQ(paramPopup->last("set_prop/target_lockable")->value, Value(1));
    // Content 3 x 2 to the right of the target grown by 0.5, (0.5, 0.5, 1.5, 1.5),
    // margin 0.25: x = 0.5 + 1.5 + 0.25 = 2.25; centred y = 1.25 - 1 = 0.25, which
    // the bounds (0.25, 0.25, 9.5, 6.5) keep.
    EXPECT_EQ(paramPopup->last("set_prop/content_bounds")->value, rect(2.25f, 0.25f, 3.f, 2.f));
    EXPECT_EQ(controller.popupPath, Path("param_popup"));
    EXPECT_EQ(controller.modalParam, Path("osc/ratio"));
    EXPECT_TRUE(controller.pending.popupPath.empty()) << "the request was moved out";
}

TEST_F(ParamPopupControllerTest, HoldReleasedEarlyCancelsThePopupAndLeavesNothingQueued)
{
    requestRatio(false);
    EXPECT_EQ(paramPopup->states, (std::vector<std::string>{"pre_open"}));
    controller.cancelRequest();
    EXPECT_EQ(paramPopup->states, (std::vector<std::string>{"pre_open", "cancel"}));
    settle(paramPopup);
    EXPECT_EQ(paramPopup->state(), "closed");
    EXPECT_TRUE(controller.popupPath.empty());
    EXPECT_TRUE(controller.modalParam.empty());
    EXPECT_TRUE(controller.queued.popupPath.empty());
    EXPECT_TRUE(app.modalParamPrefix.empty());

    // A release once the popup is open changes nothing.
    requestRatio(false);
    settle(paramPopup);
    controller.cancelRequest();
    EXPECT_EQ(paramPopup->state(), "open");
}

TEST_F(ParamPopupControllerTest, OutsideClickOnTheOpenerClosesThePopupWithoutReopeningIt)
{
    requestRatio(true);
    settle(paramPopup);
    ASSERT_EQ(paramPopup->state(), "open");
    const Rect content = Rect::fromValue(paramPopup->valueAt(Path("content_bounds")));

    down(content.x() + 0.1f, content.y() + 0.1f); // inside: nothing
    EXPECT_EQ(paramPopup->state(), "open");
    EXPECT_FALSE(controller.closedTargetBounds);

    down(1.25f, 1.25f); // on the dial that opened it
    EXPECT_EQ(paramPopup->state(), "closing");
    EXPECT_EQ(controller.closedTargetBounds, rect(1, 1, 0.5f, 0.5f));
    // The same press reaches the dial, which asks for its popup again: dropped.
    requestRatio(false);
    EXPECT_TRUE(controller.queued.popupPath.empty());
    EXPECT_FALSE(controller.closedTargetBounds);
    settle(paramPopup);
    EXPECT_EQ(paramPopup->state(), "closed");
    EXPECT_TRUE(controller.popupPath.empty()) << "nothing reopened";

    // The next press on it opens it again.
    down(1.25f, 1.25f);
    requestRatio(false);
    EXPECT_EQ(paramPopup->state(), "pre_open");
}

TEST_F(ParamPopupControllerTest, OutsideClickElsewhereClosesAndTheOtherWidgetsRequestOpensNext)
{
    requestRatio(true);
    settle(paramPopup);
    down(4.25f, 3.25f); // on the attack dial
    EXPECT_EQ(paramPopup->state(), "closing");
    requestAttack(false); // differs from the closed target: queued
    EXPECT_EQ(controller.queued.popupPath, Path("param_popup"));
    settle(paramPopup);
    EXPECT_EQ(controller.modalParam, Path("env1/attack"));
    EXPECT_EQ(text(paramPopup->last("set_prop/target")), "env1/attack");
    EXPECT_EQ(paramPopup->state(), "open");
}

TEST_F(ParamPopupControllerTest, RequestForThePopupInUseWithTheSameTargetTogglesItClosed)
{
    for (const char* stateBefore : {"pre_open", "opening", "open"})
    {
        SCOPED_TRACE(stateBefore);
        requestRatio(false);
        while (paramPopup->state() != stateBefore)
            paramPopup->advance();
        requestRatio(true);
        EXPECT_EQ(paramPopup->state(), "closing");
        EXPECT_TRUE(controller.queued.popupPath.empty());
        settle(paramPopup);
        EXPECT_TRUE(controller.popupPath.empty());
    }
}

TEST_F(ParamPopupControllerTest, RequestsWhilePopupIsInUseQueueAndTheLatestOpensOnClose)
{
    requestRatio(true);
    settle(paramPopup);
    requestAttack(false);
    EXPECT_EQ(paramPopup->state(), "closing");
    // While it fades, a request for another popup replaces the queued one.
    request("message_popup", "", Value(), "center", true);
    EXPECT_EQ(controller.queued.popupPath, Path("message_popup"));

    // A stale report before the popup has closed opens nothing.
    controller.onPopupClosed();
    EXPECT_EQ(controller.popupPath, Path("param_popup"));
    EXPECT_TRUE(messagePopup->states.empty());

    settle(paramPopup);
    EXPECT_EQ(controller.popupPath, Path("message_popup"));
    EXPECT_EQ(messagePopup->states, (std::vector<std::string>{"pre_open", "opening"}));
    EXPECT_TRUE(controller.modalParam.empty());
    // Without a side the content lands at the corner of the bounds with zero size;
    // "center" centres it in (0.25, 0.25, 9.5, 6.5).
    EXPECT_EQ(messagePopup->last("set_prop/content_bounds")->value, rect(3.5f, 2.5f, 3.f, 2.f));
}

TEST_F(ParamPopupControllerTest, OpenNowRequestDuringCancelCutsTheFadeShortAndOpensOnClosed)
{
    requestRatio(false);
    controller.cancelRequest();
    ASSERT_EQ(paramPopup->state(), "cancel");
    requestAttack(false); // waits for the fade
    EXPECT_EQ(paramPopup->state(), "cancel");
    requestAttack(true);
    EXPECT_EQ(paramPopup->state(), "closed");
    controller.onPopupClosed();
    EXPECT_EQ(controller.modalParam, Path("env1/attack"));
    EXPECT_EQ(paramPopup->states.back(), "opening");

    // An open-now queued request survives a cancel; a delayed one does not.
    settle(paramPopup);
    requestRatio(true);
    controller.cancelRequest();
    EXPECT_EQ(controller.queued.popupPath, Path("param_popup"));
    controller.queued.openNow = false;
    controller.cancelRequest();
    EXPECT_TRUE(controller.queued.popupPath.empty());
}

TEST_F(ParamPopupControllerTest, MissingPopupIsDroppedAndStarParameterKeepsTheModalOne)
{
    request("no_such_popup", "osc/ratio", rect(1, 1, 1, 1), "bottom", true);
    EXPECT_TRUE(controller.popupPath.empty());

    // A request from inside a popup names "*": the parameter of the last
    // opened request stays.
    controller.requestedParam = Path("env1/attack");
    request("param_popup", "*/lfo", rect(2, 2, 1, 1), "bottom", true);
    EXPECT_EQ(controller.modalParam, Path("env1/attack"));
    EXPECT_EQ(text(paramPopup->last("set_prop/target")), "env1/attack");
    EXPECT_EQ(app.modalParamPrefix, Path("env1/attack"));
}

// A popup that leaves the widget tree while in use can never report that it
// closed: the next request opens at once instead of waiting for it forever.
TEST_F(ParamPopupControllerTest, PopupGoneFromTheTreeDoesNotBlockTheNextRequest)
{
    request("message_popup", "", Value(), "center", true);
    ASSERT_EQ(controller.popupPath, Path("message_popup"));
    app.widgets.getOrCreateSlot(Path("message_popup")).reset();
    requestRatio(true);
    EXPECT_EQ(controller.popupPath, Path("param_popup"));
    EXPECT_TRUE(controller.queued.popupPath.empty());
    EXPECT_EQ(paramPopup->states, (std::vector<std::string>{"pre_open", "opening"}));
}

TEST_F(ParamPopupControllerTest, StarWidgetsTakeTheModalParametersValuesAndJoinTheModalIndex)
{
    requestRatio(true);
    EXPECT_EQ(app.modalParamPrefix, Path("osc/ratio"));
    ASSERT_NE(rateWidget->last("set_param/*/lfo/rate"), nullptr);
    EXPECT_EQ(rateWidget->last("set_param/*/lfo/rate")->value, Value(2.5f));
    EXPECT_NE(rateWidget->params.findDescription(Path("*/lfo/rate")), nullptr);
    EXPECT_EQ(rateWidget->valueAt(Path("enabled")), Value(1));
    EXPECT_EQ(app.modalParamIndex.listAt(Path("osc/ratio/lfo/rate")),
              (std::vector<Widget*>{rateWidget}));
    EXPECT_EQ(missingWidget->valueAt(Path("enabled")), Value(0));
    EXPECT_TRUE(missingWidget->received.empty());

    // A parameter whose description is not lockable: target_lockable 0.
    requestRatio(true);
    settle(paramPopup);
    request("param_popup", "gui/scroll", rect(8, 1, 0.5f, 0.5f), "bottom", true);
    settle(paramPopup);
    EXPECT_EQ(paramPopup->last("set_prop/target_lockable")->value, Value(0));
}

TEST_F(ParamPopupControllerTest, LearnSourceChooserIsClearedAndNamedAfterTheControllerNumber)
{
    struct Case
    {
        float source;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0.f, {"do/clear_items"}},
        {-3.f, {"do/clear_items"}},
        {3.7f, {"do/clear_items", "do/add_item/cc3"}},
        // Channel 2, controller 74: named as the frame step names a caught one.
        {586.f, {"do/clear_items", "do/add_item/cc74"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source);
        engine.setFromRealValue(Path("osc/ratio/learn/source"), Value(c.source));
        sourceWidget->received.clear();
        controller.popupPath = Path("param_popup");
        controller.modalParam = Path("osc/ratio");
        controller.bindModalWidgets();
        EXPECT_EQ(sourceWidget->addresses(), c.expected);
        if (c.expected.size() == 2)
        {
            EXPECT_EQ(sourceWidget->received[1].value, Value(c.source));
        }
    }
}

TEST_F(ParamPopupControllerTest, MovesGoToTheNeighbourOfTheCategoryAndWrapAround)
{
    controller.navigationOrder = {Path("osc/ratio"), Path("env1/attack"), Path("gate/level"),
                                  Path("gui/scroll")};
    requestRatio(true);
    // From osc/ratio: lfoable -> gate/level, learnable -> env1/attack,
    // lockable -> env1/attack, any -> env1/attack: all movable.
    for (const char* key : {"set_prop/movable_lfoable", "set_prop/movable_learnable",
                            "set_prop/movable_lockable", "set_prop/movable_any"})
        EXPECT_EQ(paramPopup->last(key)->value, Value(1)) << key;
    EXPECT_EQ(paramPopup->last("set_prop/show_move_buttons")->value, Value(1));

    EXPECT_FALSE(controller.movePopup(+1, Symbol("lfoable"))) << "not yet open";
    settle(paramPopup);
    ASSERT_TRUE(controller.movePopup(+1, Symbol("lfoable")));
    EXPECT_EQ(paramPopup->state(), "moving");
    EXPECT_EQ(controller.moveTarget, Path("gate/level"));
    EXPECT_EQ(paramPopup->last("set_prop/move_target_bounds")->value, rect(6, 5, 0.5f, 0.5f));
    EXPECT_EQ(text(paramPopup->last("set_prop/move_float_side")), "left");
    // A second move while moving continues from the move target, wrapping to the start.
    ASSERT_TRUE(controller.movePopup(+1, Symbol("lfoable")));
    EXPECT_EQ(controller.moveTarget, Path("osc/ratio"));
    ASSERT_TRUE(controller.movePopup(-1, Symbol("lfoable")));
    EXPECT_EQ(controller.moveTarget, Path("gate/level"));

    paramPopup->advance(); // the glide settles
    paramPopup->received.clear();
    EXPECT_EQ(controller.onPopupMoved(), Symbol("lfoable"));
    EXPECT_EQ(controller.modalParam, Path("gate/level"));
    EXPECT_EQ(controller.requestedParam, Path("gate/level"));
    EXPECT_TRUE(controller.moveTarget.empty());
    EXPECT_EQ(paramPopup->last("set_prop/indicator_color")->value, Value({0.1f, 0.2f, 0.3f, 1.f}));
    EXPECT_EQ(text(paramPopup->last("set_prop/target")), "gate/level");
    EXPECT_EQ(app.modalParamPrefix, Path("gate/level"));
    EXPECT_EQ(controller.onPopupMoved(), Symbol()) << "no move under way";

    // "any" from gate/level backwards: env1/attack; the view parameter never qualifies.
    ASSERT_TRUE(controller.movePopup(-1, Symbol("any")));
    EXPECT_EQ(controller.moveTarget, Path("env1/attack"));
}

TEST_F(ParamPopupControllerTest, ShortOrEmptyNavigationOrderNeverMoves)
{
    requestRatio(true);
    settle(paramPopup);
    EXPECT_EQ(paramPopup->last("set_prop/show_move_buttons")->value, Value(0));
    for (const char* key : {"set_prop/movable_lfoable", "set_prop/movable_learnable",
                            "set_prop/movable_lockable", "set_prop/movable_any"})
        EXPECT_EQ(paramPopup->last(key)->value, Value(0)) << key;
    EXPECT_FALSE(controller.movePopup(+1, Symbol("any")));

    controller.navigationOrder = {Path("osc/ratio")};
    EXPECT_TRUE(controller.findNeighbourParam(Path("osc/ratio"), +1, Symbol("any")).empty());
    EXPECT_FALSE(controller.movePopup(+1, Symbol("any")));
    // A neighbour without a popup-triggering widget is skipped.
    controller.navigationOrder = {Path("osc/ratio"), Path("env1/attack")};
    attackDial->setIntProperty(Path("trigger_popup"), 0);
    EXPECT_FALSE(controller.movePopup(+1, Symbol("any")));
    EXPECT_EQ(paramPopup->state(), "open");
}
} // namespace
