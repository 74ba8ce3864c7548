/*
 * Checks how kq::View routes GUI events, animation and dirty flags to the widgets in its
 * WidgetTree. Each test adds Probe children through the fixture's add, and send reports which
 * child answered. The assertions cover several behaviours: children are asked front to back by z,
 * and an answered "down" captures its child until "up". They also cover hit testing, nested views,
 * widgets removed or replaced mid-gesture or mid-routing, views without a tree, and how far
 * animate and setDirty reach.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/framework/widgets/View.h"

using namespace kq;

namespace
{
using Log = std::vector<std::string>;

// Logs every event it gets as "name:type"; answers with "ack" when its "takes"
// property is set, and animates with a message naming itself.
class Probe : public Widget
{
public:
    // The log is only borrowed: every test points it at a log that it owns.
    Probe(const std::vector<NamedValue>& properties, Log* log, std::string name)
        : Widget(properties), mLog(log), mName(std::move(name))
    {
    }
    MessageList processGUIEvent(const GUICoordinates&, GUIEvent e, DrawContext) override
    {
        mLog->push_back(mName + ":" + e.type.getText().getText());
        // Without "takes" the answer is empty, and the view then offers the event to the next
        // child under the point.
        if (!flagAt("takes")) return {};
        return {Message(Path("ack"), Value(mName.c_str()))};
    }
    MessageList animate(int ms, DrawContext) override
    {
        // For animate(16) on "b" the text is "b:16", which the animate test rebuilds from the
        // tree's child order.
        return {Message(Path("animated"), Value((mName + ":" + std::to_string(ms)).c_str()))};
    }

private:
    Log* mLog;
    std::string mName;
};

GUIEvent event(const char* type, float x, float y, double time = 0.0)
{
    GUIEvent e;
    e.type = Symbol(type);
    e.position = Vec2(x, y);
    e.time = time;
    return e;
}

Value box(float x, float y, float w, float h)
{
    return Value({x, y, w, h});
}

struct ViewEvents : ::testing::Test
{
    WidgetTree tree;
    // Child bounds and event positions share these grid units, so (2, 2) lies inside box(1, 1, 4,
    // 4).
    View view{&tree, {{"bounds", box(0, 0, 10, 10)}}};
    Log log;
    GUICoordinates coordinates{100.f, Vec2(1000.f, 1000.f), 1.f, Vec2(0.f, 0.f)};

    Probe* add(const char* path, std::initializer_list<NamedValue> properties)
    {
        // The path doubles as the probe's name, so add("a") logs "a:down" and answers "a".
        return view.addWidget<Probe>(Path(path), properties, &log, path);
    }
    // The "ack" senders of the answer, or "-" for an empty answer.
    std::string send(const char* type, float x, float y)
    {
        const MessageList list = view.processGUIEvent(coordinates, event(type, x, y), DrawContext());
        if (list.empty()) return "-";
        // Only the first message is read, since a Probe answers with at most one.
        return list.front().value.getTextValue().getText();
    }
};
} // namespace

TEST_F(ViewEvents, FrontmostChildIsAskedFirstAndAnEmptyAnswerPassesOn)
{
    // "back" has the higher z, and both boxes contain (2, 2). "front" is logged first, so the
    // lower z is frontmost, and its empty answer passes the event to "back".
    add("back", {{"bounds", box(0, 0, 4, 4)}, {"z", 1.f}, {"takes", 1}});
    Probe* front = add("front", {{"bounds", box(1, 1, 4, 4)}, {"z", 0.f}});
    EXPECT_EQ(send("down", 2, 2), "back");
    EXPECT_EQ(log, (Log{"front:down", "back:down"}));

    front->setProperty(Path("takes"), Value(1));
    // The "up" goes to the captured "back", and its answer is discarded.
    send("up", 2, 2); // ends the capture held by "back"
    log.clear();
    // Now "front" answers, so "back" never sees this down.
    EXPECT_EQ(send("down", 2, 2), "front");
    EXPECT_EQ(log, (Log{"front:down"}));
}

TEST_F(ViewEvents, CapturedChildGetsTheWholeGestureThenRoutingIsByPositionAgain)
{
    add("a", {{"bounds", box(0, 0, 2, 2)}, {"takes", 1}});
    add("b", {{"bounds", box(5, 5, 2, 2)}, {"takes", 1}});
    EXPECT_EQ(send("down", 1, 1), "a");
    EXPECT_EQ(view.getCaptured(), tree.widgetAt(Path("a")));
    EXPECT_EQ(send("drag", 9, 9), "a");  // outside every child
    EXPECT_EQ(send("drag", 6, 6), "a");  // over another child
    EXPECT_EQ(send("up", 6, 6), "a");
    // The "up" releases the capture, and the next events route by position.
    EXPECT_EQ(view.getCaptured(), nullptr);
    EXPECT_EQ(send("drag", 6, 6), "b");
    // (9, 9) lies outside both children, so nobody is asked and nothing is logged.
    EXPECT_EQ(send("drag", 9, 9), "-");
    EXPECT_EQ(log, (Log{"a:down", "a:drag", "a:drag", "a:up", "b:drag"}));
}

TEST_F(ViewEvents, OnlyADownAnswerTakesTheCapture)
{
    add("a", {{"bounds", box(0, 0, 2, 2)}, {"takes", 1}});
    add("b", {{"bounds", box(5, 5, 2, 2)}, {"takes", 1}});
    // The scroll is answered but takes no capture, so the following drag at (6, 6) reaches "b".
    EXPECT_EQ(send("scroll", 1, 1), "a");
    EXPECT_EQ(view.getCaptured(), nullptr);
    EXPECT_EQ(send("drag", 6, 6), "b");
    // A "down" nobody answers leaves the view idle.
    EXPECT_EQ(send("down", 9, 9), "-");
    EXPECT_EQ(view.getCaptured(), nullptr);
}

TEST_F(ViewEvents, HitTestingUsesHalfOpenBoundsVisibilityAndBoundsPresence)
{
    struct Case
    {
        const char* what;
        std::vector<NamedValue> properties;
        float x, y;
        bool hit;
    };
    // box(1, 1, 2, 2) covers x and y in [1, 3), so 1 hits and 3 misses. A widget without "visible"
    // still counts as visible, and one without bounds is never hit, even at the origin.
    const Case cases[] = {
        {"left edge", {{"bounds", box(1, 1, 2, 2)}}, 1.f, 1.f, true},
        {"right edge is outside", {{"bounds", box(1, 1, 2, 2)}}, 3.f, 2.f, false},
        {"bottom edge is outside", {{"bounds", box(1, 1, 2, 2)}}, 2.f, 3.f, false},
        {"visible absent takes events", {{"bounds", box(1, 1, 2, 2)}}, 2.f, 2.f, true},
        {"visible 1", {{"bounds", box(1, 1, 2, 2)}, {"visible", 1}}, 2.f, 2.f, true},
        {"visible 0", {{"bounds", box(1, 1, 2, 2)}, {"visible", 0}}, 2.f, 2.f, false},
        {"visible 0.5 truncates to 0", {{"bounds", box(1, 1, 2, 2)}, {"visible", 0.5f}}, 2.f, 2.f, false},
        {"no bounds", {{"visible", 1}}, 0.f, 0.f, false},
    };
    for (const Case& c : cases)
    {
        // A fresh tree and view per case stop widgets or capture carrying over. The view has no
        // bounds of its own, yet its child is still reached.
        WidgetTree t;
        View v(&t);
        Log l;
        v.addWidget<Probe>(Path("w"), c.properties, &l, "w");
        v.processGUIEvent(coordinates, event("scroll", c.x, c.y), DrawContext());
        EXPECT_EQ(l.size(), c.hit ? 1u : 0u) << c.what;
    }
}

TEST_F(ViewEvents, ChildViewRoutesToItsOwnChildrenWithTheSamePosition)
{
    View* inner = view.addWidget<View>(Path("panel"), {{"bounds", box(2, 2, 6, 6)}});
    ASSERT_NE(inner, nullptr);
    // The knob's box is in the outer coordinates: (3.5, 3.5) hits box(3, 3, 1, 1) without
    // subtracting the panel's origin (2, 2).
    inner->addWidget<Probe>(Path("knob"), {{"bounds", box(3, 3, 1, 1)}, {"takes", 1}}, &log, "knob");
    EXPECT_EQ(send("down", 3.5f, 3.5f), "knob");
    // Each level keeps its own capture: the outer view holds the panel, and the panel holds the
    // knob.
    EXPECT_EQ(view.getCaptured(), inner);
    EXPECT_EQ(inner->getCaptured(), tree.widgetAt(Path("panel/knob")));
    // (0.5, 0.5) lies outside the panel, yet it reaches the knob through both captures.
    EXPECT_EQ(send("drag", 0.5f, 0.5f), "knob");
    EXPECT_EQ(send("up", 0.5f, 0.5f), "knob");
    EXPECT_EQ(view.getCaptured(), nullptr);
    EXPECT_EQ(inner->getCaptured(), nullptr);
}

TEST_F(ViewEvents, RemovingTheCapturedChildEndsItsGestureWithoutADanglingCapture)
{
    add("a", {{"bounds", box(0, 0, 2, 2)}, {"takes", 1}});
    add("b", {{"bounds", box(5, 5, 2, 2)}, {"takes", 1}});
    EXPECT_EQ(send("down", 1, 1), "a");
    // The captured widget goes mid-gesture (AddressSanitizer would report any
    // use of it after this point).
    tree.findNode(Path("a"))->getValue().reset();
    // Once the widget is destroyed, getCaptured reports null instead of the old pointer.
    EXPECT_EQ(view.getCaptured(), nullptr);
    // The rest of the orphaned gesture reaches no one, even over another child.
    EXPECT_EQ(send("drag", 6, 6), "-");
    EXPECT_EQ(send("up", 6, 6), "-");
    // Afterwards routing is by position again.
    EXPECT_EQ(send("drag", 6, 6), "b");
    EXPECT_EQ(send("down", 6, 6), "b");
    // The log proves the orphaned drag and up reached nobody, and "b" was asked only afterwards.
    EXPECT_EQ(log, (Log{"a:down", "b:drag", "b:down"}));
}

TEST_F(ViewEvents, ReplacingTheCapturedChildAtItsPathAlsoEndsTheGesture)
{
    add("a", {{"bounds", box(0, 0, 2, 2)}, {"takes", 1}});
    EXPECT_EQ(send("down", 1, 1), "a");
    // A new widget at the same path, possibly at the same address.
    add("a", {{"bounds", box(0, 0, 2, 2)}, {"takes", 1}});
    // The drag reaches neither the old widget nor its replacement, which logs nothing for it.
    EXPECT_EQ(send("drag", 1, 1), "-");
    // A new "down" before any "up" starts a fresh gesture.
    EXPECT_EQ(send("down", 1, 1), "a");
    EXPECT_EQ(send("up", 1, 1), "a");
    EXPECT_EQ(log, (Log{"a:down", "a:down", "a:up"}));
}

TEST_F(ViewEvents, RemovingTheWholeNodeOfACapturedChildViewIsSafe)
{
    View* inner = view.addWidget<View>(Path("popup"), {{"bounds", box(0, 0, 5, 5)}});
    inner->addWidget<Probe>(Path("ok"), {{"bounds", box(0, 0, 1, 1)}, {"takes", 1}}, &log, "ok");
    EXPECT_EQ(send("down", 0.5f, 0.5f), "ok");
    tree.children().erase(Symbol("popup")); // the popup and its children go
    // Erasing the node destroyed the captured inner view together with "ok", so the up reaches
    // nobody.
    EXPECT_EQ(send("up", 0.5f, 0.5f), "-");
    EXPECT_EQ(view.getCaptured(), nullptr);
}

TEST_F(ViewEvents, ACandidateRemovedByAnEarlierOneIsNotAsked)
{
    struct Remover : Probe
    {
        Remover(const std::vector<NamedValue>& p, Log* log, WidgetTree* tree)
            : Probe(p, log, "remover"), tree(tree)
        {
        }
        MessageList processGUIEvent(const GUICoordinates& c, GUIEvent e, DrawContext d) override
        {
            // The victim is destroyed before this probe answers. With no "takes" the answer is
            // empty, which would otherwise pass the event on to the victim.
            tree->findNode(Path("victim"))->getValue().reset();
            return Probe::processGUIEvent(c, e, d);
        }
        WidgetTree* tree;
    };
    view.addWidget<Remover>(Path("remover"), {{"bounds", box(0, 0, 2, 2)}, {"z", 0.f}}, &log, &tree);
    add("victim", {{"bounds", box(0, 0, 2, 2)}, {"z", 1.f}, {"takes", 1}});
    // The victim, now gone, is skipped, so nobody answers and only the remover logged.
    EXPECT_EQ(send("down", 1, 1), "-");
    EXPECT_EQ(log, (Log{"remover:down"}));
}

TEST_F(ViewEvents, ViewWithoutANodeRoutesAndMakesNothing)
{
    View orphan(nullptr);
    // Without a tree the view cannot add children, so it returns null, routes nothing and animates
    // nothing.
    EXPECT_EQ(orphan.addWidget<Probe>(Path("w"), {{"bounds", box(0, 0, 1, 1)}}, &log, "w"), nullptr);
    EXPECT_TRUE(orphan.processGUIEvent(coordinates, event("down", 0.5f, 0.5f), DrawContext()).empty());
    EXPECT_TRUE(orphan.animate(16, DrawContext()).empty());
    // An empty path also yields null, even on a view that has a tree.
    EXPECT_EQ(view.addWidget<Probe>(Path(), {}, &log, "empty path"), nullptr);
}

TEST_F(ViewEvents, AnimateReachesEveryDirectChildInChildOrderAndGrandchildrenThroughTheirView)
{
    // "a" is invisible, yet the expected list built from forEachChild still holds "a:16".
    add("a", {{"visible", 0}});
    add("b", {});
    View* inner = view.addWidget<View>(Path("panel"), {});
    inner->addWidget<Probe>(Path("deep"), {}, &log, "deep");
    const MessageList list = view.animate(16, DrawContext());
    std::vector<std::string> got, expected;
    for (const Message& m : list)
        got.push_back(m.value.getTextValue().getText());
    // Child order is by symbol hash: collect what the tree says.
    tree.forEachChild([&](Widget& w, const Path& p) {
        // The nested view's entry is its grandchild's message "deep:16", forwarded by that view's
        // own animate.
        expected.push_back(dynamic_cast<View*>(&w) ? std::string("deep:16")
                                                   : std::string(pathText(p).getText()) + ":16");
    });
    EXPECT_EQ(got, expected);
    EXPECT_EQ(inner->animate(16, DrawContext()).size(), 1u); // the child view animates its own
}

TEST_F(ViewEvents, SetDirtyReachesEveryWidgetBelowTheNode)
{
    Probe* a = add("a", {});
    View* inner = view.addWidget<View>(Path("panel"), {});
    Probe* deep = inner->addWidget<Probe>(Path("deep"), {}, &log, "deep");
    // Clearing and then setting reaches the view itself, its direct child, the nested view and the
    // grandchild below it.
    view.setDirty(false);
    EXPECT_FALSE(a->dirty || inner->dirty || deep->dirty || view.dirty);
    view.setDirty(true);
    EXPECT_TRUE(a->dirty && inner->dirty && deep->dirty && view.dirty);
}
