/*
 * Exercises the tree that owns widgets by path: adding and replacing widgets, the empty parent
 * nodes that adding creates, walks over all widgets or only direct children, destruction order,
 * the shared read-only slot and subtree returned for missing entries, and sending a message copy
 * to a slot's widget. The last test checks that a WidgetIndex only holds pointers to its widgets.
 * LoggingWidget appends to a vector owned by each test, and each test reads the order of
 * destructor and message calls from that vector. The vector must therefore outlive every widget
 * that writes to it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/framework/widgets/View.h"
#include "gui/framework/widgets/WidgetIndex.h"
#include "gui/framework/widgets/WidgetTree.h"

using namespace kq;

namespace
{
// Writes its name to a shared log when it is destroyed; records messages.
class LoggingWidget : public Widget
{
public:
    // Keeps a reference to the log, so the vector passed in must outlive the widget.
    LoggingWidget(std::vector<std::string>& log, std::string name) : mLog(log), mName(std::move(name)) {}
    // Records "~name" so tests can check when, and in what order, a widget is destroyed.
    ~LoggingWidget() override { mLog.push_back("~" + mName); }
    void handleMessage(Message m, MessageList* replies) override
    {
        // Logs "name:address", adding " with replies" when a reply list is given, then defers to
        // the base class so the message still takes effect.
        mLog.push_back(mName + ":" + pathText(m.address).getText() + (replies ? " with replies" : ""));
        Widget::handleMessage(std::move(m), replies);
    }
    const std::string& name() const { return mName; }

private:
    std::vector<std::string>& mLog;
    std::string mName;
};

std::string nameOf(const Widget& w)
{
    // An unchecked downcast, valid only for widgets the tests created as LoggingWidget or a
    // subclass of it.
    return static_cast<const LoggingWidget&>(w).name();
}
} // namespace

TEST(WidgetTree, AddReplacesAfterStoringAndEmptyPathDestroysTheOffer)
{
    std::vector<std::string> log;
    WidgetTree tree;
    tree.add(Path("a"), std::make_unique<LoggingWidget>(log, "first"));
    // The widget being replaced sees the new one already in place.
    bool sawReplacement = false;
    // When it is destroyed, Checker records whether slot "a" already holds a different, non-null
    // widget.
    struct Checker : LoggingWidget
    {
        Checker(std::vector<std::string>& log, WidgetTree& tree, bool& saw)
            : LoggingWidget(log, "checker"), tree(tree), saw(saw)
        {
        }
        ~Checker() override { saw = tree.widgetAt(Path("a")) != this && tree.widgetAt(Path("a")); }
        WidgetTree& tree;
        bool& saw;
    };
    // Storing over "first" destroys it at once, as the log shows.
    tree.add(Path("a"), std::make_unique<Checker>(log, tree, sawReplacement));
    EXPECT_EQ(log, (std::vector<std::string>{"~first"}));
    // Storing over the Checker destroys it; add returns the node it stored into, the same node
    // findNode reports.
    WidgetTree& node = tree.add(Path("a"), std::make_unique<LoggingWidget>(log, "second"));
    EXPECT_TRUE(sawReplacement);
    EXPECT_EQ(&node, tree.findNode(Path("a")));
    EXPECT_EQ(nameOf(*tree.widgetAt(Path("a"))), "second");

    log.clear();
    // An empty path resolves to the root itself; the widget offered there is destroyed right away
    // and the root's value stays null.
    WidgetTree& root = tree.add(Path(), std::make_unique<LoggingWidget>(log, "orphan"));
    EXPECT_EQ(&root, &tree);
    EXPECT_EQ(log, (std::vector<std::string>{"~orphan"}));
    EXPECT_EQ(tree.getValue(), nullptr);
}

TEST(WidgetTree, MissingParentsAreMadeEmptyAndWalksSkipThem)
{
    std::vector<std::string> log;
    WidgetTree tree;
    // Adding three levels deep creates "panel" and "panel/knobs" as nodes without widgets.
    tree.add(Path("panel/knobs/cutoff"), std::make_unique<LoggingWidget>(log, "cutoff"));
    ASSERT_NE(tree.findNode(Path("panel/knobs")), nullptr);
    EXPECT_EQ(tree.widgetAt(Path("panel")), nullptr);
    EXPECT_EQ(tree.widgetAt(Path("panel/knobs")), nullptr);

    std::vector<std::string> visited;
    // forEachWidget visits only nodes that hold a widget and passes each one's full path, so the
    // empty parents do not appear.
    tree.forEachWidget([&](Widget& w, const Path& p) { visited.push_back(nameOf(w) + "@" + pathText(p).getText()); });
    EXPECT_EQ(visited, (std::vector<std::string>{"cutoff@panel/knobs/cutoff"}));
    visited.clear();
    // forEachChild does not look through the empty parents, so the widget three levels down is not
    // reached.
    tree.forEachChild([&](Widget& w) { visited.push_back(nameOf(w)); });
    EXPECT_TRUE(visited.empty());
}

TEST(WidgetTree, ForEachChildLeavesAChildViewsChildrenToThatView)
{
    std::vector<std::string> log;
    WidgetTree tree;
    // The root View shows the tree, and addWidget places a child View at "popup" in that same
    // tree.
    View root(&tree);
    root.addWidget<View>(Path("popup"), {{"bounds", Value({0.f, 0.f, 4.f, 4.f})}});
    tree.add(Path("popup/ok"), std::make_unique<LoggingWidget>(log, "ok"));
    tree.add(Path("label"), std::make_unique<LoggingWidget>(log, "label"));

    int children = 0, all = 0;
    // forEachChild stops at the child view's node, while forEachWidget descends into it.
    tree.forEachChild([&](Widget&) { ++children; });
    tree.forEachWidget([&](Widget&) { ++all; });
    EXPECT_EQ(children, 2); // the child view and the label
    EXPECT_EQ(all, 3);      // and the child view's own "ok"

    // The child view shows its node's children.
    auto* popup = dynamic_cast<View*>(tree.widgetAt(Path("popup")));
    ASSERT_NE(popup, nullptr);
    // The child view's shownNode is its own node in the tree, so its children are reached through
    // that node.
    EXPECT_EQ(popup->shownNode, tree.findNode(Path("popup")));
    int popupChildren = 0;
    popup->shownNode->forEachChild([&](Widget& w) {
        EXPECT_EQ(nameOf(w), "ok");
        ++popupChildren;
    });
    EXPECT_EQ(popupChildren, 1);
}

TEST(WidgetTree, DestroyingANodeDestroysItsWidgetBeforeItsChildren)
{
    std::vector<std::string> log;
    {
        // The inner scope destroys the tree before the log is checked.
        WidgetTree tree;
        tree.add(Path("a"), std::make_unique<LoggingWidget>(log, "a"));
        tree.add(Path("a/b"), std::make_unique<LoggingWidget>(log, "b"));
    }
    // A node's widget is destroyed before the nodes below it.
    EXPECT_EQ(log, (std::vector<std::string>{"~a", "~b"}));
}

TEST(WidgetTree, SlotsAndSubtreesForMissingEntriesAreSharedAndReadOnly)
{
    std::vector<std::string> log;
    WidgetTree tree;
    // getOrCreateSlot makes the nodes and lets the caller store a widget.
    WidgetTree::Slot& slot = tree.getOrCreateSlot(Path("x/y"));
    // The new slot starts empty; assigning through the returned reference stores the widget in the
    // tree.
    EXPECT_EQ(slot, nullptr);
    slot = std::make_unique<LoggingWidget>(log, "y");
    EXPECT_EQ(nameOf(*tree.widgetAt(Path("x/y"))), "y");
    // The empty path returns the root's own slot.
    EXPECT_EQ(&tree.getOrCreateSlot(Path()), &tree.getValue());

    // A null tree gives the shared empty slot: a const reference, so no caller
    // can store a widget in it (assigning does not compile), and it stays empty.
    const WidgetTree::Slot& empty = WidgetTree::slotAt(nullptr, Path("x/y"));
    static_assert(std::is_const_v<std::remove_reference_t<decltype(WidgetTree::slotAt(nullptr, Path()))>>);
    EXPECT_EQ(empty, nullptr);
    // Every null-tree lookup returns the same object, whatever the path.
    EXPECT_EQ(&empty, &WidgetTree::slotAt(nullptr, Path("other")));
    EXPECT_EQ(WidgetTree::slotAt(&tree, Path("x/y")).get(), tree.widgetAt(Path("x/y")));
    // slotAt on a real tree makes the missing nodes, like getOrCreateSlot.
    EXPECT_EQ(WidgetTree::slotAt(&tree, Path("made/here")), nullptr);
    EXPECT_NE(tree.findNode(Path("made/here")), nullptr);

    // widgetAt on a null tree returns null, and on a real tree it creates no nodes, unlike slotAt.
    EXPECT_EQ(WidgetTree::widgetAt(nullptr, Path("x/y")), nullptr);
    EXPECT_EQ(tree.widgetAt(Path("no/such")), nullptr);
    EXPECT_EQ(tree.findNode(Path("no")), nullptr); // widgetAt made nothing

    // subtreeAt returns the existing node; for a missing path or a null tree it returns one shared
    // empty tree with no children and no widget.
    const WidgetTree& sub = tree.subtreeAt(Path("x"));
    EXPECT_EQ(&sub, tree.findNode(Path("x")));
    EXPECT_EQ(&tree.subtreeAt(Path()), &tree);
    const WidgetTree& missing = tree.subtreeAt(Path("no/such"));
    EXPECT_EQ(&missing, &WidgetTree::sharedEmptyTree());
    EXPECT_EQ(&WidgetTree::subtreeAt(nullptr, Path("x")), &WidgetTree::sharedEmptyTree());
    EXPECT_TRUE(missing.children().empty());
    EXPECT_EQ(missing.getValue(), nullptr);
    int visited = 0;
    missing.forEachWidget([&](Widget&) { ++visited; });
    EXPECT_EQ(visited, 0);
}

TEST(WidgetTree, InvokeMessageCallbackSendsACopyWithoutReplies)
{
    std::vector<std::string> log;
    WidgetTree tree;
    tree.add(Path("w"), std::make_unique<LoggingWidget>(log, "w"));
    const Message m(Path("set_prop/visible"), Value(0));
    // Only the first call reaches "w"; the null-tree slot and the null widget are skipped without
    // a log entry.
    invokeMessageCallback(WidgetTree::slotAt(&tree, Path("w")), m);
    invokeMessageCallback(WidgetTree::slotAt(nullptr, Path("w")), m);
    invokeMessageCallback(tree.widgetAt(Path("none")), m);
    // The log line has no " with replies", so the widget received no reply list.
    EXPECT_EQ(log, (std::vector<std::string>{"w:set_prop/visible"}));
    EXPECT_EQ(m.address, Path("set_prop/visible")); // the caller's message is untouched
    // The copy still reached the base handler, which set the property.
    EXPECT_EQ(tree.widgetAt(Path("w"))->valueAt("visible"), Value(0));
}

TEST(WidgetIndex, ListsAreMadeOnDemandAndNeverOwnTheirWidgets)
{
    std::vector<std::string> log;
    // The widgets live on the stack outside the index, so destroying the index must not destroy
    // them.
    LoggingWidget a(log, "a"), b(log, "b");
    {
        WidgetIndex index;
        // listAt creates a list on first use and returns the same list later, so both pointers end
        // up in one list.
        index.listAt(Path("osc/index")).push_back(&a);
        index.listAt(Path("osc/index")).push_back(&b);
        // A prefix path gets its own empty list, not the lists below it.
        EXPECT_TRUE(index.listAt(Path("osc")).empty());
        EXPECT_EQ(index.listAt(Path("osc/index")), (std::vector<Widget*>{&a, &b}));
    }
    // No widget destructor ran when the index was destroyed.
    EXPECT_TRUE(log.empty());
}
