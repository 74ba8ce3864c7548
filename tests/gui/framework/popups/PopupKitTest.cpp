#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gui/framework/popups/MenuTitleButtons.h"
#include "gui/framework/widgets/View.h"
#include "gui/framework/widgets/WidgetTree.h"

using namespace kq;

namespace
{
using Log = std::vector<std::string>;

// Stand-in for the editor's widget classes (labels, buttons, separators):
// built from a property list like them, and logging what reaches it.
class Probe : public Widget
{
public:
    explicit Probe(const std::vector<NamedValue>& properties, Log* log = nullptr)
        : Widget(properties), mLog(log)
    {
    }
    Probe(std::initializer_list<NamedValue> properties, Log* log = nullptr)
        : Widget(properties), mLog(log)
    {
    }
    ~Probe() override { record("~"); }

    void handleMessage(Message m, MessageList* replies) override
    {
        record(std::string(pathText(m.address).getText()) + (replies ? " with replies" : ""));
        Widget::handleMessage(std::move(m), replies);
    }
    MessageList animate(int ms, DrawContext context) override
    {
        record("animate " + std::to_string(ms));
        lastContextUnit = context.coordinates.pixelsPerGridUnit;
        MessageList out;
        out.push_back(Message(Path::parse(name().c_str()), Value(ms)));
        return out;
    }
    void resize(DrawContext context) override
    {
        record("resize");
        lastContextUnit = context.coordinates.pixelsPerGridUnit;
    }

    std::string name() const { return textAt(Path("name")).getText(); }
    float lastContextUnit = 0.f;

private:
    void record(const std::string& what)
    {
        if (mLog) mLog->push_back(name() + ":" + what);
    }
    Log* mLog;
};

std::unique_ptr<Probe> probe(Log& log, const char* name, std::initializer_list<NamedValue> more = {})
{
    std::vector<NamedValue> properties{{"name", name}};
    properties.insert(properties.end(), more.begin(), more.end());
    return std::make_unique<Probe>(properties, &log);
}

Probe* probeAt(const WidgetTree& tree, const char* path)
{
    return dynamic_cast<Probe*>(tree.widgetAt(Path(path)));
}

int intAt(const WidgetTree& tree, const char* path, const char* key)
{
    const Widget* w = tree.widgetAt(Path(path));
    return w ? w->valueAt(key).getIntValue() : -99;
}

// Children are walked in key order, which is the order of their symbols'
// hashes: the entries (key, what is logged) sorted that way.
Log inKeyOrder(std::vector<std::pair<const char*, std::string>> entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return Symbol(a.first) < Symbol(b.first); });
    Log log;
    for (const auto& e : entries)
        log.push_back(e.second);
    return log;
}

// A popup with a title bar and three pages; its node lies below the editor's
// root so that every path is relative to it.
struct MenuPopup
{
    Log log;
    WidgetTree root;
    WidgetTree* node = nullptr;
    std::unique_ptr<View> popup;

    MenuPopup()
    {
        node = &root.add(Path("popups/params"), nullptr);
        popup = std::make_unique<View>(node);
        popup->addWidget<Probe>(Path("title/back"), {{"name", "back"}}, &log);
        for (const char* page : {"menu/home", "menu/lfo", "menu/learn"})
            popup->addWidget<View>(Path(page), {{"visible", 1}});
        // Page contents: the walks over a page reach them, the page switch not.
        popup->addWidget<Probe>(Path("menu/home/to_lfo"),
                                {{"name", "to_lfo"}, {"param", "change_menu/menu/lfo"}}, &log);
        popup->addWidget<Probe>(Path("menu/home/to_learn"),
                                {{"name", "to_learn"}, {"param", "change_menu/menu/learn"}}, &log);
        popup->addWidget<Probe>(Path("menu/home/to_nowhere"),
                                {{"name", "to_nowhere"}, {"param", "change_menu/menu/missing"}}, &log);
        popup->addWidget<Probe>(Path("menu/lfo/rate"),
                                {{"name", "rate"}, {"param", "lfo/rate"}, {"enabled", 0}}, &log);
        popup->addWidget<Probe>(Path("menu/lfo/shape/amount"),
                                {{"name", "amount"}, {"param", "lfo/amount"}, {"enabled", 0}}, &log);
        popup->addWidget<Probe>(Path("menu/learn/caption"), {{"name", "caption"}}, &log);
        log.clear();
    }
};
} // namespace

// Child views as pages: an empty entry first (a widget there destroyed), then
// the view over the node, whose children are the nodes already below it and
// those added later.
TEST(PopupBuilding, ChildViewReplacesAWidgetAndKeepsTheNodesBelow)
{
    Log log;
    WidgetTree tree;
    View popup(&tree);
    popup.addWidget<Probe>(Path("menu/lfo"), {{"name", "old"}}, &log);
    popup.addWidget<Probe>(Path("menu/lfo/rate"), {{"name", "rate"}}, &log);

    View* page = popup.addWidget<View>(Path("menu/lfo"), {{"visible", 1}});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(log, (Log{"old:~"}));
    EXPECT_EQ(tree.widgetAt(Path("menu/lfo")), page);
    EXPECT_EQ(page->shownNode, tree.findNode(Path("menu/lfo")));
    EXPECT_EQ(page->valueAt("visible").getIntValue(), 1);

    popup.addWidget<Probe>(Path("menu/lfo/depth"), {{"name", "depth"}}, &log);
    std::vector<std::string> children;
    page->shownNode->forEachChild([&](Widget& w) { children.push_back(static_cast<Probe&>(w).name()); });
    std::sort(children.begin(), children.end());
    EXPECT_EQ(children, (std::vector<std::string>{"depth", "rate"}));

    // A popup without a node builds nothing.
    View detached(nullptr);
    EXPECT_EQ(detached.addWidget<View>(Path("menu/home"), {}), nullptr);
    EXPECT_EQ(detached.addCaptionLabel<Probe>(Path("caption"), "Rate", 4.f, Vec2(5.f, 2.f)), nullptr);
}

TEST(PopupBuilding, CaptionLabelCentredOnItsPoint)
{
    WidgetTree tree;
    View popup(&tree);
    Probe* label = popup.addCaptionLabel<Probe>(Path("captions/rate"), "Rate", 4.f, Vec2(5.f, 2.f));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(tree.widgetAt(Path("captions/rate")), label);
    const Rect b = Widget::getBoundsProperty(*label);
    EXPECT_FLOAT_EQ(b.x(), 3.f);
    EXPECT_FLOAT_EQ(b.y(), 1.885f);
    EXPECT_FLOAT_EQ(b.width(), 4.f);
    EXPECT_FLOAT_EQ(b.height(), 0.25f);
    EXPECT_STREQ(label->textAt(Path("h_align")).getText(), "center");
    EXPECT_STREQ(label->textAt(Path("v_align")).getText(), "middle");
    EXPECT_STREQ(label->textAt(Path("text")).getText(), "Rate");
    EXPECT_STREQ(label->textAt(Path("font")).getText(), "vavodivudavururavo");
    EXPECT_FLOAT_EQ(label->floatAt(Path("text_size"), -1.f), 0.17f);
    EXPECT_FLOAT_EQ(label->floatAt(Path("text_spacing"), -1.f), 0.f);

    // A second caption at the same path replaces the first.
    Probe* again = popup.addCaptionLabel<Probe>(Path("captions/rate"), "Depth", 2.f, Vec2(0.f, 0.f));
    EXPECT_EQ(tree.widgetAt(Path("captions/rate")), again);
    EXPECT_STREQ(again->textAt(Path("text")).getText(), "Depth");
    EXPECT_FLOAT_EQ(Widget::getBoundsProperty(*again).x(), -1.f);
}

TEST(MenuTitleButtons, OnlyTheCurrentPageIsVisibleAndBackWorksOffHome)
{
    MenuPopup m;
    const WidgetTree& n = *m.node;
    struct Case
    {
        const char* page;
        int back, home, lfo, learn;
    };
    const Case cases[] = {
        {"menu/home", 0, 1, 0, 0},
        {"menu/lfo", 1, 0, 1, 0},
        {"menu/learn", 1, 0, 0, 1},
        {"menu/home", 0, 1, 0, 0},
        {"menu/missing", 1, 0, 0, 0}, // no page there: every page hidden
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.page);
        updateMenuTitleButtons(*m.popup, Path(c.page));
        EXPECT_EQ(intAt(n, "title/back", "enabled"), c.back);
        EXPECT_EQ(intAt(n, "menu/home", "visible"), c.home);
        EXPECT_EQ(intAt(n, "menu/lfo", "visible"), c.lfo);
        EXPECT_EQ(intAt(n, "menu/learn", "visible"), c.learn);
    }
    // Pages are told, their contents are not; nothing was made along the way.
    EXPECT_TRUE(m.log.empty());
    EXPECT_EQ(n.findNode(Path("menu/missing")), nullptr);
    EXPECT_EQ(m.root.widgetAt(Path("menu/home")), nullptr) << "paths are relative to the popup";
}

// A popup without a back button (or without a node) and an empty page path:
// nothing is created, the popup itself never becomes a page.
TEST(MenuTitleButtons, MissingWidgetsAreSkipped)
{
    WidgetTree tree;
    View popup(&tree);
    popup.addWidget<View>(Path("menu/home"), {{"visible", 0}});
    popup.addWidget<View>(Path("menu/lfo"), {{"visible", 1}});
    updateMenuTitleButtons(popup, Path("menu/home"));
    EXPECT_EQ(tree.findNode(Path("title")), nullptr);
    EXPECT_EQ(intAt(tree, "menu/home", "visible"), 1);
    EXPECT_EQ(intAt(tree, "menu/lfo", "visible"), 0);

    popup.setIntProperty(Path("visible"), 0);
    updateMenuTitleButtons(popup, Path());
    EXPECT_EQ(popup.valueAt("visible").getIntValue(), 0);
    EXPECT_EQ(intAt(tree, "menu/home", "visible"), 0);

    View detached(nullptr);
    updateMenuTitleButtons(detached, Path("menu/home"));
    EXPECT_FALSE(detached.valueAt("visible"));
}

// A link to a page is enabled exactly when some widget of that page, at any
// depth, has a "param" and is enabled; a missing page has none.
TEST(MenuLinks, EnabledWhenThePageHasAnEnabledParamWidget)
{
    MenuPopup m;
    const WidgetTree& n = *m.node;
    const WidgetTree& menu = n.subtreeAt(Path("menu"));

    menu.enableMenuLinks(n);
    EXPECT_EQ(intAt(n, "menu/home/to_lfo", "enabled"), 0) << "every parameter of the page is disabled";
    EXPECT_EQ(intAt(n, "menu/home/to_learn", "enabled"), 0) << "the page has no parameter widget";
    EXPECT_EQ(intAt(n, "menu/home/to_nowhere", "enabled"), 0);

    // One nested parameter widget enabled is enough.
    probeAt(n, "menu/lfo/shape/amount")->setIntProperty(Path("enabled"), 1);
    // A parameter widget without "enabled" counts as enabled.
    m.popup->addWidget<Probe>(Path("menu/learn/channel"), {{"name", "channel"}, {"param", "learn/ch"}},
                              &m.log);
    Probe* link = probeAt(n, "menu/home/to_lfo");
    link->dirty = false;
    menu.enableMenuLinks(n);
    EXPECT_EQ(intAt(n, "menu/home/to_lfo", "enabled"), 1);
    EXPECT_EQ(intAt(n, "menu/home/to_learn", "enabled"), 1);
    EXPECT_EQ(intAt(n, "menu/home/to_nowhere", "enabled"), 0);
    EXPECT_TRUE(link->dirty);
    EXPECT_EQ(n.findNode(Path("menu/missing")), nullptr);

    // Unchanged links are not redrawn; links elsewhere are left alone.
    link->dirty = false;
    m.popup->addWidget<Probe>(Path("menu/home/other"),
                              {{"name", "other"}, {"param", "change_menu/settings/x"}, {"enabled", 7}});
    menu.enableMenuLinks(n);
    EXPECT_FALSE(link->dirty);
    EXPECT_EQ(intAt(n, "menu/home/other", "enabled"), 7);

    EXPECT_TRUE(n.subtreeAt(Path("menu/lfo")).hasEnabledParamWidget());
    probeAt(n, "menu/lfo/shape/amount")->setIntProperty(Path("enabled"), 0);
    EXPECT_FALSE(n.subtreeAt(Path("menu/lfo")).hasEnabledParamWidget());
    EXPECT_FALSE(n.subtreeAt(Path("menu/absent")).hasEnabledParamWidget());
}

// Only visible direct children animate; their messages are appended in order
// after what the list held; a visible child's own children are its business.
TEST(SubtreeWalks, AnimateVisibleSkipsHiddenChildrenAndGrandchildren)
{
    Log log;
    WidgetTree tree;
    tree.add(Path("a"), probe(log, "a", {{"visible", 1}}));
    tree.add(Path("a/inner"), probe(log, "inner", {{"visible", 1}}));
    tree.add(Path("b"), probe(log, "b"));
    tree.add(Path("c"), probe(log, "c", {{"visible", 0}}));
    tree.add(Path("d"), probe(log, "d", {{"visible", 2}}));
    tree.add(Path("e/f"), probe(log, "f", {{"visible", 1}})); // below an empty node

    MessageList out;
    out.push_back(Message(Path("earlier")));
    DrawContext context;
    context.coordinates.pixelsPerGridUnit = 48.f;
    tree.animateVisible(out, 16, context);
    const Log order = inKeyOrder({{"a", "a"}, {"d", "d"}});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].address, Path("earlier"));
    EXPECT_EQ(pathText(out[1].address).getText(), order[0]);
    EXPECT_EQ(pathText(out[2].address).getText(), order[1]);
    EXPECT_EQ(out[2].value.getIntValue(), 16);
    EXPECT_EQ(log, (Log{order[0] + ":animate 16", order[1] + ":animate 16"}));
    EXPECT_EQ(probeAt(tree, "a")->lastContextUnit, 48.f);
}

TEST(SubtreeWalks, MessagesResizeAndOpacityReachTheirWidgets)
{
    Log log;
    WidgetTree tree;
    View popup(&tree);
    tree.add(Path("panel"), probe(log, "panel"));
    tree.add(Path("panel/knob"), probe(log, "knob"));
    tree.add(Path("panel/row/label"), probe(log, "label"));
    tree.add(Path("other"), probe(log, "other"));

    tree.subtreeAt(Path("panel")).sendMessageToAll(Message(Path("do/ping")));
    EXPECT_EQ(log, (Log{"knob:do/ping"})) << "direct children holding a widget only";

    log.clear();
    tree.subtreeAt(Path("panel")).sendMessageToSubtree(Message(Path("do/ping")));
    EXPECT_EQ(log, inKeyOrder({{"knob", "knob:do/ping"}, {"row", "label:do/ping"}}));

    log.clear();
    popup.setSubtreeOpacity(Path("panel"), 0.25f);
    EXPECT_EQ(log, inKeyOrder({{"knob", "knob:set_prop/opacity"}, {"row", "label:set_prop/opacity"}}));
    EXPECT_FLOAT_EQ(probeAt(tree, "panel/row/label")->floatAt(Path("opacity"), -1.f), 0.25f);
    EXPECT_FALSE(probeAt(tree, "panel")->valueAt("opacity")) << "the widget at the path is not included";

    log.clear();
    DrawContext context;
    context.coordinates.pixelsPerGridUnit = 32.f;
    tree.resizeAll(context);
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (Log{"knob:resize", "label:resize", "other:resize", "panel:resize"}));
    EXPECT_EQ(probeAt(tree, "panel/row/label")->lastContextUnit, 32.f);

    // Missing paths reach the shared empty subtree, which nothing can fill.
    log.clear();
    popup.setSubtreeOpacity(Path("nowhere/at/all"), 0.5f);
    tree.subtreeAt(Path("nowhere")).sendMessageToAll(Message(Path("do/ping")));
    MessageList out;
    tree.subtreeAt(Path("nowhere")).animateVisible(out, 16, context);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(tree.findNode(Path("nowhere")), nullptr);
    EXPECT_EQ(&tree.subtreeAt(Path("nowhere")), &WidgetTree::sharedEmptyTree());
    EXPECT_TRUE(WidgetTree::sharedEmptyTree().children().empty());
    EXPECT_EQ(WidgetTree::sharedEmptyTree().getValue(), nullptr);
}

// The offset that centres a box on the widget whose "action" matches; the
// last match in walk order wins, no match leaves the offset alone.
TEST(SubtreeWalks, CentreOnAction)
{
    Log log;
    WidgetTree tree;
    auto bounds = [](float x, float y, float w, float h) { return Value({x, y, w, h}); };
    tree.add(Path("a"), probe(log, "a", {{"action", "open/lfo"}, {"bounds", bounds(1, 1, 2, 2)}}));
    tree.add(Path("b"), probe(log, "b", {{"action", "open/learn"}, {"bounds", bounds(5, 5, 1, 1)}}));
    tree.add(Path("c/d"), probe(log, "d", {{"action", "open/lfo"}, {"bounds", bounds(6, 2, 4, 2)}}));
    tree.add(Path("e"), probe(log, "e", {{"action", "open"}, {"bounds", bounds(0, 0, 9, 9)}}));

    ASSERT_LT(Symbol("a"), Symbol("c")) << "the walk must reach c/d after a";
    struct Case
    {
        const char* action;
        float x, y;
    };
    const Case cases[] = {
        {"open/lfo", 6 + 2 - 1.5f, 2 + 1 - 0.5f}, // c/d comes after a
        {"open/learn", 5.5f - 1.5f, 5.5f - 0.5f},
        {"open/keys", -7.f, -7.f}, // unchanged
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.action);
        Vec2 offset(-7.f, -7.f);
        tree.centreOnAction(Path(c.action), Vec2(3.f, 1.f), offset);
        EXPECT_FLOAT_EQ(offset.x(), c.x);
        EXPECT_FLOAT_EQ(offset.y(), c.y);
    }
}

TEST(PopupSetters, PositionAndScaleOfExistingWidgetsOnly)
{
    Log log;
    WidgetTree tree;
    View popup(&tree);
    View* page = popup.addWidget<View>(Path("menu/home"), {});
    page->dirty = false;

    popup.setWidgetPosition(Path("menu/home"), Vec2(0.5f, -1.f));
    popup.setWidgetScale(Path("menu/home"), 0.75f);
    const Value& position = page->valueAt("position");
    ASSERT_EQ(position.getType(), Value::kFloatArray);
    ASSERT_EQ(position.getFloatArraySize(), 2u);
    EXPECT_FLOAT_EQ(position.getFloatArrayPtr()[0], 0.5f);
    EXPECT_FLOAT_EQ(position.getFloatArrayPtr()[1], -1.f);
    EXPECT_EQ(page->valueAt("scale").getType(), Value::kFloat);
    EXPECT_FLOAT_EQ(page->valueAt("scale").getFloatValue(), 0.75f);
    EXPECT_TRUE(page->dirty);

    page->dirty = false;
    popup.setWidgetPosition(Path("menu/home"), Vec2(0.5f, -1.f));
    popup.setWidgetScale(Path("menu/home"), 0.75f);
    EXPECT_FALSE(page->dirty) << "unchanged values need no redraw";

    // A missing widget: nothing happens and nothing is made, also on an empty
    // node along the way and on a popup without a node.
    popup.setWidgetPosition(Path("title/back"), Vec2(1.f, 1.f));
    popup.setWidgetScale(Path("title/back"), 2.f);
    popup.setWidgetScale(Path("menu"), 2.f);
    EXPECT_EQ(tree.findNode(Path("title")), nullptr);
    EXPECT_EQ(tree.widgetAt(Path("menu")), nullptr);
    View detached(nullptr);
    detached.setWidgetPosition(Path("a"), Vec2(1.f, 1.f));
    detached.setWidgetScale(Path("a"), 2.f);
    detached.setSubtreeOpacity(Path(), 0.5f);
    EXPECT_FALSE(detached.valueAt("opacity"));
}
