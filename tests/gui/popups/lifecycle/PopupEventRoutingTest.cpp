#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/framework/widgets/View.h"
#include "gui/framework/widgets/WidgetTree.h"
#include "gui/popups/lifecycle/PopupEventRouting.h"
#include "gui/popups/lifecycle/PopupLifeCycle.h"

using namespace kq;

namespace
{

using Strings = std::vector<std::string>;

// A child that answers a "down" with its "emit" message, and records the
// position it was given.
class Emitter : public Widget
{
public:
    explicit Emitter(const std::vector<NamedValue>& properties) : Widget(properties) {}
    MessageList processGUIEvent(const GUICoordinates&, GUIEvent event, DrawContext) override
    {
        seen = event.position;
        MessageList out;
        if (event.type == Symbol("down"))
            out.push_back(Message(pathFromText(textAt(Path("emit")))));
        return out;
    }
    Vec2 seen{-1.f, -1.f};
};

// A popup whose handleMessage records what its children sent and replies
// with a copy.
class RoutedPopup : public View, public PopupLifeCycleHooks
{
public:
    RoutedPopup(WidgetTree* node, const PopupLifeCycleConfig& config)
        : View(node, {{"state", "closed"}}), life(*this, *this, config)
    {
    }
    void handleMessage(Message m, MessageList* replies) override
    {
        handled.push_back(pathText(m.address).toString());
        if (replies) replies->pushCopy(m);
    }
    void layoutContent(const Rect&) override {}

    PopupLifeCycle life;
    Strings handled;
};

struct Rig
{
    explicit Rig(const PopupLifeCycleConfig& config)
    {
        WidgetTree& node = tree.add(Path("popup"), nullptr);
        auto p = std::make_unique<RoutedPopup>(&node, config);
        popup = p.get();
        node.getValue() = std::move(p);
        popup->life.contentRect = Rect(3.f, 1.f, 2.f, 2.f);
        child = popup->addWidget<Emitter>(Path("child"), {{"bounds", Value({0.5f, 0.5f, 1.f, 1.f})},
                                                         {"visible", 1},
                                                         {"emit", "set_param/*/x"}});
    }
    Strings event(const char* type, float x, float y)
    {
        GUIEvent e;
        e.type = Symbol(type);
        e.position = Vec2(x, y);
        Strings out;
        for (const Message& m : routePopupEvent(*popup, popup->life, {}, e, {}))
            out.push_back(pathText(m.address).toString());
        return out;
    }
    void state(const char* s) { popup->setTextProperty(Path("state"), Text(s)); }

    WidgetTree tree;
    RoutedPopup* popup = nullptr;
    Emitter* child = nullptr;
};

} // namespace

// Each row: the popup kind, its state, the event, where, and the answer.
TEST(PopupEventRouting, AnswersByState)
{
    struct Case
    {
        bool paramPopup;
        const char* state;
        const char* type;
        float x, y;
        Strings answer;
    };
    const Case cases[] = {
        // Moving: the parameter popup takes everything, the others nothing.
        {true, "moving", "down", 0.f, 0.f, {"ack"}},
        {true, "moving", "scroll", 4.f, 2.f, {"ack"}},
        {false, "moving", "down", 4.f, 2.f, {}},
        // A down outside the box is always left to the controller.
        {true, "open", "down", 0.f, 0.f, {}},
        {true, "opening", "down", 0.f, 0.f, {}},
        // Opening and closing take the rest.
        {true, "opening", "down", 4.f, 2.f, {"ack"}},
        {false, "closing", "drag", 0.f, 0.f, {"ack"}},
        // Other states take nothing.
        {true, "closed", "drag", 4.f, 2.f, {}},
        {true, "pre_open", "up", 4.f, 2.f, {}},
        {false, "cancel", "drag", 4.f, 2.f, {}},
        // Open, outside the box: a wheel is not taken, any other event is.
        {true, "open", "scroll", 0.f, 0.f, {}},
        {true, "open", "drag", 0.f, 0.f, {"ack"}},
        // Open, inside, nobody answers: "ack".
        {true, "open", "drag", 4.8f, 2.8f, {"ack"}},
    };
    for (const Case& c : cases)
    {
        Rig rig(c.paramPopup ? PopupLifeCycleConfig::paramPopup()
                             : PopupLifeCycleConfig::messagePopup());
        rig.state(c.state);
        EXPECT_EQ(rig.event(c.type, c.x, c.y), c.answer)
            << (c.paramPopup ? "param " : "message ") << c.state << " " << c.type;
    }
}

TEST(PopupEventRouting, ChildrenGetBoxPositionsAndTheirMessagesGoThroughThePopup)
{
    Rig rig(PopupLifeCycleConfig::paramPopup());
    rig.state("open");
    rig.popup->life.targetPath = Path("osc/index");
    EXPECT_EQ(rig.event("down", 4.f, 2.f), Strings{"set_param/osc/index/x"});
    EXPECT_EQ(rig.child->seen, Vec2(1.f, 1.f));
    EXPECT_EQ(rig.popup->handled, Strings{"set_param/osc/index/x"});
    // The child holds the capture: its "up" outside the box still reaches it.
    EXPECT_EQ(rig.event("up", 0.f, 0.f), Strings{"ack"});
    EXPECT_EQ(rig.child->seen, Vec2(-3.f, -1.f));
}

// Without a target the "*" message is not sent, but the event is taken.
TEST(PopupEventRouting, StarMessageWithoutTargetIsTakenButNotSent)
{
    Rig rig(PopupLifeCycleConfig::paramPopup());
    rig.state("open");
    EXPECT_EQ(rig.event("down", 4.f, 2.f), Strings{"ack"});
    EXPECT_EQ(rig.popup->handled, Strings{"ack"});
}

// The message popup leaves addresses as they are.
TEST(PopupEventRouting, MessagePopupDoesNotRewrite)
{
    Rig rig(PopupLifeCycleConfig::messagePopup());
    rig.state("open");
    EXPECT_EQ(rig.event("down", 4.f, 2.f), Strings{"set_param/*/x"});
}
