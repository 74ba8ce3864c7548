// ItemChooser's gestures, layout and drawing: bracket clicks, clicks on the
// middle and the popup request, drags with kinetic release, the wheel, hit
// zones of a moved chooser, the pointer capture a press takes in its view, and
// where brackets, text, image items, the tree margin and an overflowing column
// are drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gui/framework/drawing/ViewResources.h"
#include "gui/framework/svg/SVGReader.h"
#include "gui/widgets/lists/ItemChooser.h"
#include "tests/support/drawing/PixelDrawingTest.h"
#include "tests/support/drawing/RecordingNanoVG.h"
#include "tests/support/widgets/WidgetGestureFixture.h"

using namespace kq;
using kq::test::RecordedCall;
using kq::test::RecordingNanoVG;

namespace
{

const Path kParam("lfo1/shape");

// 100 pixels per grid unit. The chooser is 2 × 0.5 units at (1, 1): 200 × 50
// pixels, its strip 37.5 pixels high, each bracket 15 pixels wide. In grid
// units the left bracket spans x 1 … 1.15, the right one 2.85 … 3, y 1.0625 … 1.4375.
constexpr float kUnit = 100.f;
const Vec2 kLeft(1.07f, 1.25f), kRight(2.93f, 1.25f), kMiddle(2.f, 1.25f);

GUIEvent event(const char* type, Vec2 p, double time)
{
    GUIEvent e;
    e.type = Symbol(type);
    e.position = p;
    e.time = time;
    return e;
}

struct Sent
{
    float value;
    int flags;
};

class ItemChooserGestures : public ::testing::Test
{
protected:
    std::unique_ptr<ItemChooser> chooser;
    DrawContext context;
    double now = 10.0; // event clock, seconds
    std::vector<Sent> sent;       // every value message, in order
    std::vector<Message> others;  // everything else but "ack"

    void make(const char* items, float normalized, std::vector<NamedValue> extra = {})
    {
        std::vector<NamedValue> props{{"param", "lfo1/shape"}, {"bounds", Value({1.f, 1.f, 2.f, 0.5f})}};
        props.insert(props.end(), extra.begin(), extra.end());
        chooser = std::make_unique<ItemChooser>(props);
        chooser->params.addDescription(kParam, makeValueTree({{"units", "list"}, {"listitems", items}}));
        chooser->params.setFromNormalizedValue(kParam, Value(normalized));
        chooser->setupParams();
        context.coordinates = GUICoordinates{kUnit, Vec2(1000.f, 1000.f), 1.f, Vec2(0.f, 0.f)};
        chooser->resize(context);
    }
    void collect(const MessageList& out)
    {
        for (const Message& m : out)
        {
            if (m.address == Path("set_param/lfo1/shape"))
                sent.push_back({m.value.getFloatValue(), m.flags});
            else if (m.address != Path("ack"))
                others.push_back(m);
        }
    }
    MessageList send(const char* type, Vec2 p)
    {
        MessageList out = chooser->processGUIEvent(context.coordinates, event(type, p, now), context);
        collect(out);
        return out;
    }
    void frames(int ms, int frame = 10)
    {
        for (int t = 0; t < ms; t += frame)
        {
            now += frame / 1000.0;
            collect(chooser->animate(frame, context));
        }
    }
    void click(Vec2 p)
    {
        send("down", p);
        now += 0.05;
        send("up", p);
    }
    MessageList wheel(float notches)
    {
        GUIEvent e = event("scroll", kMiddle, now);
        e.delta = Vec2(0.f, notches);
        MessageList out = chooser->processGUIEvent(context.coordinates, e, context);
        collect(out);
        return out;
    }
    std::string shown() const
    {
        const ItemChooser::Item* item = chooser->currentItem();
        return item ? item->label.toString() : std::string("(none)");
    }
};

TEST_F(ItemChooserGestures, BracketClicksStepWrapAndMergeWhenQuick)
{
    make("one/two/three", 0.5f);
    ASSERT_EQ(shown(), "two");

    click(kRight);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].flags, 1);
    EXPECT_FLOAT_EQ(sent[0].value, 1.f); // the begin carries the value at the press
    EXPECT_EQ(sent[1].flags, 2);
    EXPECT_FLOAT_EQ(sent[1].value, 2.f);
    EXPECT_EQ(shown(), "three");
    // The column slides to the item.
    EXPECT_LT(chooser->position(), 2.f);
    frames(600);
    EXPECT_FLOAT_EQ(chooser->position(), 2.f);
    EXPECT_FALSE(chooser->engaged);

    // A click on the right bracket of "three" wraps to "one".
    click(kRight);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[2].flags, 1);
    EXPECT_FLOAT_EQ(sent[2].value, 2.f);
    EXPECT_EQ(sent[3].flags, 2);
    EXPECT_FLOAT_EQ(sent[3].value, 0.f);
    EXPECT_EQ(shown(), "one");

    // A second click within 250 ms of that change: its begin and end wait and
    // leave together as one change with the final value.
    sent.clear();
    frames(100);
    const MessageList waiting = send("down", kRight);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(waiting.size(), 1u) << "the press is still taken (ack) so its release comes back";
    send("up", kRight);
    EXPECT_TRUE(sent.empty());
    frames(100);
    EXPECT_TRUE(sent.empty());
    frames(100);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].flags, 3);
    EXPECT_FLOAT_EQ(sent[0].value, 1.f);
    EXPECT_EQ(shown(), "two");
    frames(600);
    EXPECT_FLOAT_EQ(chooser->position(), 1.f);
}

TEST_F(ItemChooserGestures, ClickOnTheMiddleStepsForwardWithoutAPopup)
{
    make("one/two/three", 1.f);
    click(kMiddle);
    EXPECT_EQ(shown(), "one");
    EXPECT_TRUE(others.empty());
    // A press that moves 4 logical pixels or more is no click.
    send("down", kMiddle);
    send("up", Vec2(kMiddle.x() + 0.04f, kMiddle.y()));
    EXPECT_EQ(shown(), "one");
}

TEST_F(ItemChooserGestures, PopupChooserAsksForItsPopupOnAClick)
{
    make("one/two/three", 0.f,
         {{"popup", "scales_tree_popup"},
          {"collection", "scales"},
          {"editor_message", "do/scale_popup"},
          {"popup_size", Value({4.f, 3.f})},
          {"float_side", "left"}});
    click(kMiddle);
    const char* expected[] = {"set_prop/learn_param",
                              "do/set_popup_widget",
                              "do/set_popup_prop/target_bounds",
                              "do/set_popup_prop/popup_size",
                              "do/set_popup_prop/target_click_position",
                              "do/set_popup_prop/float_side",
                              "do/set_popup_prop/indicator_color",
                              "do/set_popup_prop/collection",
                              "do/scale_popup",
                              "do/request_popup"};
    ASSERT_EQ(others.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(others[i].address, Path(expected[i])) << i;
        EXPECT_EQ(others[i].flags, 0);
    }
    EXPECT_EQ(others[0].value, Value("lfo1/shape"));
    EXPECT_EQ(others[1].value, Value("scales_tree_popup"));
    EXPECT_EQ(others[2].value, Value({1.f, 1.f, 2.f, 0.5f}));
    EXPECT_EQ(others[3].value, Value({4.f, 3.f}));
    EXPECT_EQ(others[4].value, Value({kMiddle.x(), kMiddle.y()}));
    EXPECT_EQ(others[5].value, Value("left"));
    EXPECT_EQ(others[6].value, Value({0.8f, 0.8f, 0.8f, 1.f}));
    EXPECT_EQ(others[7].value, Value("scales"));
    EXPECT_FALSE(bool(others[8].value));
    EXPECT_EQ(others[9].value, Value(1));
    EXPECT_EQ(shown(), "one") << "a popup chooser does not step on a click";

    // A drag on the middle cancels the pending popup instead.
    others.clear();
    send("down", kMiddle);
    send("drag", Vec2(kMiddle.x(), kMiddle.y() + 0.2f));
    send("up", Vec2(kMiddle.x(), kMiddle.y() + 0.2f));
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].address, Path("do/cancel_popup"));
}

TEST_F(ItemChooserGestures, OneItemSendsBeginAndEndButStillOpensItsPopup)
{
    make("only", 0.f);
    click(kRight);
    click(kMiddle);
    ASSERT_EQ(sent.size(), 4u);
    for (const Sent& s : sent)
        EXPECT_FLOAT_EQ(s.value, 0.f);
    EXPECT_TRUE(others.empty());
    EXPECT_TRUE(wheel(1.f).empty());

    make("only", 0.f, {{"popup", "param_popup"}});
    click(kLeft);
    EXPECT_TRUE(others.empty()) << "a bracket is no click on the middle";
    click(kMiddle);
    ASSERT_FALSE(others.empty());
    EXPECT_EQ(others.back().address, Path("do/request_popup"));
}

// 100 view pixels per item: a drag of 250 pixels upwards moves 2.5 items. The
// drag sends nothing between its begin and end; with its real event times it
// flings at the release and the end carries the item where the motion settles.
TEST_F(ItemChooserGestures, DragsMoveByItemsAndFlingFromRealEventTimes)
{
    make("a/b/c/d/e/f/g/h", 0.f);
    send("down", kMiddle);
    Vec2 p = kMiddle;
    for (int i = 0; i < 10; ++i)
    {
        now += 0.01;
        p = Vec2(p.x(), p.y() - 0.25f);
        send("drag", p);
    }
    EXPECT_NEAR(chooser->position(), 2.5f, 1e-4f);
    EXPECT_EQ(chooser->index(), 3); // the nearest item, halves away from zero
    now += 0.01;
    send("up", p);
    EXPECT_EQ(chooser->scroller.kinetics.state, "fling"_sym);
    EXPECT_TRUE(chooser->engaged) << "a fling ends the gesture when it settles";
    frames(3000);
    EXPECT_FALSE(chooser->engaged);

    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].flags, 1);
    EXPECT_FLOAT_EQ(sent[0].value, 0.f);
    EXPECT_EQ(sent[1].flags, 2);
    const float settled = chooser->position();
    EXPECT_FLOAT_EQ(settled, std::round(settled));
    EXPECT_GT(settled, 2.5f) << "the fling carries on upwards";
    EXPECT_FLOAT_EQ(sent[1].value, settled);
    EXPECT_EQ(chooser->index(), int(settled));

    // A slow drag (samples 0.2 s apart) does not fling: it springs to the
    // nearest item and the end goes out at the release.
    sent.clear();
    frames(300);
    const float start = chooser->position();
    send("down", kMiddle);
    now += 0.2;
    send("drag", Vec2(kMiddle.x(), kMiddle.y() + 1.5f));
    now += 0.2;
    send("drag", Vec2(kMiddle.x(), kMiddle.y() + 3.f)); // 300 px down: 3 items back
    now += 0.2;
    send("up", Vec2(kMiddle.x(), kMiddle.y() + 3.f));
    EXPECT_EQ(chooser->scroller.kinetics.state, "spring"_sym);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FLOAT_EQ(sent[1].value, start - 3.f); // dragging down brings earlier items
    frames(600);
    EXPECT_FLOAT_EQ(chooser->position(), start - 3.f);
}

TEST_F(ItemChooserGestures, WheelForwardGoesToThePreviousItem)
{
    make("one/two/three", 0.5f);
    wheel(1.f);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].flags, 1);
    EXPECT_FLOAT_EQ(sent[0].value, 0.f) << "the begin carries the value after the first step";
    EXPECT_EQ(shown(), "one");
    now += 0.02;
    wheel(-1.f);
    now += 0.02;
    wheel(-1.f);
    EXPECT_EQ(sent.size(), 1u) << "further steps of the gesture send nothing";
    EXPECT_EQ(shown(), "three");
    frames(100);
    EXPECT_EQ(sent.size(), 1u);
    frames(600);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].flags, 2);
    EXPECT_FLOAT_EQ(sent[1].value, 2.f);
    EXPECT_FALSE(chooser->engaged);
}

TEST_F(ItemChooserGestures, AMovedChooserHitTestsWhereItIsNow)
{
    make("one/two/three", 0.f);
    // Moved 3 units right, same size, and no resize call at all.
    chooser->setProperty(Path("bounds"), Value({4.f, 1.f, 2.f, 0.5f}));
    click(Vec2(kRight.x() + 3.f, kRight.y()));
    EXPECT_EQ(shown(), "two");
    click(Vec2(kLeft.x() + 3.f, kLeft.y()));
    EXPECT_EQ(shown(), "one");
    // With a resize of the same size as well.
    chooser->setProperty(Path("bounds"), Value({1.f, 3.f, 2.f, 0.5f}));
    chooser->resize(context);
    click(Vec2(kRight.x(), kRight.y() + 2.f));
    EXPECT_EQ(shown(), "two");
    // The old place is no longer the chooser's bracket.
    const std::string before = shown();
    click(kLeft);
    EXPECT_EQ(shown(), before);
}

TEST_F(ItemChooserGestures, IgnoredEvents)
{
    make("one/two", 0.f);
    EXPECT_TRUE(send("drag", kMiddle).empty()) << "a drag without a press";
    EXPECT_TRUE(send("up", kRight).empty()) << "a release without a press";
    EXPECT_EQ(shown(), "one");
    chooser->setProperty(Path("enabled"), Value(0));
    EXPECT_TRUE(send("down", kRight).empty());

    // An empty list without a collection takes nothing.
    make("", 0.f);
    EXPECT_TRUE(send("down", kMiddle).empty());
    EXPECT_TRUE(wheel(1.f).empty());
}

TEST_F(ItemChooserGestures, OverrideLeavesOnlyThePopupGesture)
{
    make("one/two/three", 0.f, {{"popup", "param_popup"}});
    chooser->handleMessage(Message(Path("do/override"), Value("learning")), nullptr);
    click(kRight);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(shown(), "one");
    ASSERT_FALSE(others.empty());
    EXPECT_EQ(others.back().address, Path("do/request_popup"));
}

int countAddress(const std::vector<Message>& list, const char* address)
{
    int n = 0;
    for (const Message& m : list)
        if (m.address == Path(address)) ++n;
    return n;
}

TEST_F(ItemChooserGestures, PressAndHoldAsksForTheParameterPopup)
{
    make("one/two/three", 0.f, {{"trigger_popup", 1}});

    // A right-button press asks for nothing at the press; its release inside
    // opens the popup now, and the release does not step.
    GUIEvent down = event("down", kRight, now);
    down.modifiers = GUIEvent::kControl;
    collect(chooser->processGUIEvent(context.coordinates, down, context));
    EXPECT_EQ(countAddress(others, "do/request_popup"), 0);
    GUIEvent up = event("up", kRight, now + 0.05);
    up.modifiers = GUIEvent::kControl;
    collect(chooser->processGUIEvent(context.coordinates, up, context));
    ASSERT_EQ(countAddress(others, "do/request_popup"), 1);
    EXPECT_EQ(others.back().value, Value(1));
    EXPECT_EQ(others.front().address, Path("set_prop/learn_param"));
    EXPECT_EQ(shown(), "one");
    EXPECT_FALSE(chooser->engaged);

    // A plain press asks for the popup after the hold delay; held 2000 ms the
    // controller opened it, so the release does not step.
    others.clear();
    send("down", kRight);
    ASSERT_EQ(countAddress(others, "do/request_popup"), 1);
    EXPECT_EQ(others.back().value, Value(0));
    frames(2000);
    send("up", kRight);
    EXPECT_EQ(shown(), "one");
    EXPECT_EQ(countAddress(others, "do/cancel_popup"), 1);

    // A shorter press is a click: it steps, and withdraws the request.
    others.clear();
    frames(300);
    click(kRight);
    EXPECT_EQ(shown(), "two");
    EXPECT_EQ(countAddress(others, "do/cancel_popup"), 1);

    // Moving more than 3 view pixels withdraws the request once.
    others.clear();
    send("down", kMiddle);
    send("drag", Vec2(kMiddle.x(), kMiddle.y() + 0.02f)); // 2 px
    EXPECT_EQ(countAddress(others, "do/cancel_popup"), 0);
    send("drag", Vec2(kMiddle.x(), kMiddle.y() + 0.04f)); // 4 px
    send("drag", Vec2(kMiddle.x(), kMiddle.y() + 0.2f));
    EXPECT_EQ(countAddress(others, "do/cancel_popup"), 1);
}

TEST_F(ItemChooserGestures, LockBadgeOpensTheLocksPageAndTheRestStillWorks)
{
    // 200 × 50 px at 100 px per unit: the badge (radius 12.5, shadow 12.5) is
    // centred at the top middle, (100, 25) px, the chooser's middle.
    make("one/two/three", 0.f, {{"locked", 1}});
    const MessageList down = send("down", kMiddle);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].address, Path("ack"));
    EXPECT_TRUE(sent.empty()) << "a badge press is no parameter gesture";
    send("up", kMiddle);
    ASSERT_EQ(countAddress(others, "do/request_popup"), 1);
    EXPECT_EQ(others.back().value, Value(1));
    EXPECT_EQ(countAddress(others, "do/set_popup_prop/start_page"), 1);
    for (const Message& m : others)
    {
        if (m.address == Path("do/set_popup_prop/start_page"))
        {
            EXPECT_EQ(m.value, Value("locks"));
        }
    }
    EXPECT_EQ(shown(), "one");

    // Outside the badge the chooser works as usual.
    click(kRight);
    EXPECT_EQ(shown(), "two");
    EXPECT_EQ(sent.size(), 2u);
}

// A press whose begin the throttle holds back still answers ("ack"), so its
// view lends it the pointer: the release comes back to the chooser even
// outside it, and the waiting begin and the end leave together. Without an
// answer the view would not capture, a release elsewhere would never reach
// the chooser, and its gesture would stay open with the change unsent.
TEST(ItemChooserInView, APressWhoseBeginWaitsStillTakesThePointer)
{
    test::gestures::OneWidgetView v;
    ItemChooser* chooser = v.view.addWidget<ItemChooser>(
        Path("chooser"), {{"param", "lfo1/shape"}, {"bounds", Value({1.f, 1.f, 2.f, 0.5f})}});
    ASSERT_NE(chooser, nullptr);
    chooser->params.addDescription(kParam, makeValueTree({{"units", "list"}, {"listitems", "one/two/three"}}));
    chooser->params.setFromNormalizedValue(kParam, Value(0.f));
    chooser->setupParams();
    DrawContext context;
    context.coordinates = v.coordinates;
    chooser->resize(context);

    v.send("down", kRight);
    const MessageList changed = v.send("up", kRight);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].flags, 2) << "a change went out: the next 250 ms hold values back";

    chooser->animate(100, context);
    const MessageList press = v.send("down", kRight);
    ASSERT_EQ(press.size(), 1u);
    EXPECT_EQ(press[0].address, Path("ack"));
    EXPECT_EQ(v.view.getCaptured(), chooser);

    EXPECT_TRUE(v.send("up", Vec2(3.5f, 3.5f)).empty()) << "released outside: the end waits too";
    EXPECT_EQ(v.view.getCaptured(), nullptr);
    EXPECT_FALSE(chooser->engaged);
    const MessageList waited = chooser->animate(200, context);
    ASSERT_EQ(waited.size(), 1u);
    EXPECT_EQ(waited[0].flags, 3);
    EXPECT_EQ(waited[0].value, Value(1.f)) << "released off the bracket: no step, still two";
}

// ---- drawing ----

class ItemChooserDrawing : public ItemChooserGestures
{
protected:
    RecordingNanoVG rec{400.f, 200.f};
    ViewResources resources;
    PropertyTree theme = makeValueTree({{"ink", Value({1.f, 1.f, 1.f, 1.f})},
                                        {"mark", Value({1.f, 0.f, 0.f, 1.f})}});

    void SetUp() override
    {
        const int font = rec.loadFont("d_din", test::testFontPath());
        ASSERT_GE(font, 0);
        resources.fontSlot("d_din") = std::make_unique<int>(font);
    }
    std::vector<RecordedCall> drawn()
    {
        rec.clear();
        DrawContext dc = rec.drawContext(context.coordinates, &theme);
        dc.resources = &resources;
        chooser->draw(dc);
        nvgEndFrame(rec.vg());
        return rec.calls();
    }
};

TEST_F(ItemChooserDrawing, BracketsStayInTheirZonesAndOnlyTheCurrentItemShowsAtRest)
{
    make("one/two/three", 0.5f);
    const std::vector<RecordedCall> calls = drawn();
    std::vector<RecordedCall> strokes, texts;
    for (const RecordedCall& c : calls)
        (c.kind == RecordedCall::Kind::stroke ? strokes : texts).push_back(c);
    ASSERT_EQ(strokes.size(), 2u);
    // Zones (0, 6.25, 15, 37.5) and (185, 6.25, 15, 37.5), stroke 100 / 64 px
    // narrowed in by half the stroke: the ink stays inside the zones' width.
    const auto l = strokes[0].vertexBounds();
    const auto r = strokes[1].vertexBounds();
    // Butt ends: "[" ends at its narrowed right edge, "]" at its narrowed left edge.
    EXPECT_NEAR(l[0], 0.f, 0.05f);
    EXPECT_NEAR(l[2], 15.f - 100.f / 128.f, 0.05f);
    EXPECT_NEAR(r[0], 185.f + 100.f / 128.f, 0.05f);
    EXPECT_NEAR(r[2], 200.f, 0.05f);
    EXPECT_NEAR(l[1], 6.25f - 100.f / 128.f, 0.05f);
    EXPECT_NEAR(strokes[0].strokeWidth, 100.f / 64.f, 1e-3f);
    EXPECT_FLOAT_EQ(strokes[0].paint.innerColor.a, 1.f);

    // Window of two items at rest: "one", "two" and "three" are laid out, only
    // "two" with any alpha, centred on the widget's middle.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_FLOAT_EQ(texts[0].paint.innerColor.a, 0.f);
    EXPECT_FLOAT_EQ(texts[1].paint.innerColor.a, 1.f);
    EXPECT_FLOAT_EQ(texts[2].paint.innerColor.a, 0.f);
    const auto t = texts[1].vertexBounds();
    EXPECT_NEAR((t[0] + t[2]) / 2.f, 100.f, 2.f);
    EXPECT_NEAR((t[1] + t[3]) / 2.f, 25.f, 8.f);
    // The neighbours sit one pitch (0.5 × 100 × 1.1 = 55 px) above and below.
    const auto above = texts[0].vertexBounds();
    EXPECT_NEAR((above[1] + above[3]) / 2.f - (t[1] + t[3]) / 2.f, -55.f, 4.f);
}

TEST_F(ItemChooserDrawing, HalfwayBetweenItemsBothFadeAndPressesSink)
{
    make("one/two/three", 0.f);
    chooser->scroller.position = 0.5f;
    std::vector<RecordedCall> texts;
    for (const RecordedCall& c : drawn())
        if (c.kind == RecordedCall::Kind::triangles) texts.push_back(c);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_FLOAT_EQ(texts[0].paint.innerColor.a, 0.25f);
    EXPECT_FLOAT_EQ(texts[1].paint.innerColor.a, 0.25f);

    chooser->scroller.position = 0.f;
    const auto restY = drawn()[1].vertexBounds()[1];
    send("down", kLeft);
    const std::vector<RecordedCall> pressed = drawn();
    EXPECT_NEAR(pressed[0].vertexBounds()[1] - (6.25f - 100.f / 128.f), 100.f / 64.f, 0.05f)
        << "the pressed bracket sinks by 1/64 unit";
    EXPECT_NEAR(pressed[1].vertexBounds()[1], restY, 0.05f) << "the other one stays";
}

TEST_F(ItemChooserDrawing, ALockedChooserDrawsItsBadgeLast)
{
    make("one/two/three", 0.5f);
    const size_t plain = drawn().size();
    make("one/two/three", 0.5f, {{"locked", 1}});
    const std::vector<RecordedCall> calls = drawn();
    ASSERT_GT(calls.size(), plain);
    // The badge's disc: a fill round (100, 25) with radius 12.5.
    bool disc = false;
    for (size_t i = plain; i < calls.size(); ++i)
    {
        const auto b = calls[i].bounds;
        if (calls[i].kind == RecordedCall::Kind::fill && std::fabs(b[0] - 87.5f) < 0.1f &&
            std::fabs(b[2] - 112.5f) < 0.1f && std::fabs(b[1] - 12.5f) < 0.1f)
            disc = true;
    }
    EXPECT_TRUE(disc);
}

TEST_F(ItemChooserDrawing, NothingWithoutItsFontAndCollectionTextWithoutAMatch)
{
    make("one/two", 0.f, {{"font", "missing"}});
    EXPECT_TRUE(drawn().empty());

    make("", 0.f);
    std::vector<RecordedCall> calls = drawn();
    EXPECT_EQ(calls.size(), 2u) << "an empty list draws only its brackets";

    make("one/two", 0.f, {{"draw_background", 1}});
    theme.setProperty(Path("background"), Value({0.f, 0.f, 1.f, 1.f}));
    calls = drawn();
    ASSERT_FALSE(calls.empty());
    EXPECT_FLOAT_EQ(calls[0].paint.innerColor.b, 1.f);
    EXPECT_EQ(calls[0].kind, RecordedCall::Kind::fill);
}

// "img_" items draw the named SVG image fitted into the strip and scissored
// to the text area, in the "tint" colour (a colour or a theme colour's name)
// with the shape's own alpha; without "tint" in the shape's colour; with the
// image missing, as the label's text. At 100 pixels per grid unit the image
// (40 × 20) fits the strip less E/32 on each side: 31.25 high, 62.5 wide,
// centred on (100, 25).
TEST_F(ItemChooserDrawing, ImageItemsTakeTheTintAndKeepTheirAlpha)
{
    resources.svgImageSlot("wave") = std::make_unique<SVGImage>(
        parseSVG("<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
                 "<rect x='0' y='0' width='40' height='20' fill='#ff0000' fill-opacity='0.5'/></svg>"));
    const struct
    {
        const char* name;
        std::vector<NamedValue> tint;
        NVGcolor color;
    } cases[] = {
        {"a colour", {{"tint", Value({0.f, 1.f, 0.f, 1.f})}}, nvgRGBAf(0.f, 1.f, 0.f, 0.5f)},
        {"a theme colour's name", {{"tint", "ink"}}, nvgRGBAf(1.f, 1.f, 1.f, 0.5f)},
        {"a translucent tint", {{"tint", Value({0.f, 0.f, 1.f, 0.5f})}}, nvgRGBAf(0.f, 0.f, 1.f, 0.25f)},
        {"no tint", {}, nvgRGBAf(1.f, 0.f, 0.f, 0.5f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        make("img_wave/two/three", 0.f, c.tint);
        std::vector<RecordedCall> fills, texts;
        for (const RecordedCall& call : drawn())
        {
            if (call.kind == RecordedCall::Kind::fill) fills.push_back(call);
            if (call.kind == RecordedCall::Kind::triangles) texts.push_back(call);
        }
        ASSERT_EQ(fills.size(), 1u) << "the image's one shape";
        const RecordedCall& image = fills[0];
        for (int i = 0; i < 4; ++i) // the shape's alpha is stored in 1/255 steps
            EXPECT_NEAR(image.paint.innerColor.rgba[i], c.color.rgba[i], 3e-3f) << "channel " << i;
        EXPECT_NEAR(image.bounds[0], 68.75f, 0.05f);
        EXPECT_NEAR(image.bounds[2], 131.25f, 0.05f);
        EXPECT_NEAR(image.bounds[1], 9.375f, 0.05f);
        EXPECT_NEAR(image.bounds[3], 40.625f, 0.05f);
        EXPECT_NEAR(image.scissor.extent[0] * 2.f, 200.f - 2.f * 11.25f, 0.05f) << "the text area";
        EXPECT_EQ(texts.size(), 2u) << "the neighbours are text";
    }

    make("img_gone/two", 0.f, {{"tint", Value({0.f, 1.f, 0.f, 1.f})}});
    std::vector<RecordedCall> texts;
    for (const RecordedCall& call : drawn())
        if (call.kind == RecordedCall::Kind::triangles) texts.push_back(call);
    ASSERT_EQ(texts.size(), 3u) << "a missing image is drawn as its label";
    EXPECT_FLOAT_EQ(texts[1].paint.innerColor.a, 1.f);
    EXPECT_FLOAT_EQ(texts[1].paint.innerColor.g, 1.f) << "in the ink, not the tint";
    EXPECT_FLOAT_EQ(texts[1].paint.innerColor.r, 1.f);
}

// "tree" narrows the item column by a further 1/8 grid unit at each side:
// text is fitted into 177.5 − 25 pixels instead of 177.5 and images are
// scissored to that; an override text keeps the whole width between the
// brackets.
TEST_F(ItemChooserDrawing, TheTreeMarginNarrowsTheItemColumnOnly)
{
    resources.svgImageSlot("wave") = std::make_unique<SVGImage>(
        parseSVG("<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
                 "<rect x='0' y='0' width='40' height='20' fill='#ff0000'/></svg>"));
    const char* kLong = "a_label_far_too_long_for_the_chooser";
    auto textWidth = [](const std::vector<RecordedCall>& calls) {
        for (const RecordedCall& c : calls)
            if (c.kind == RecordedCall::Kind::triangles && c.paint.innerColor.a > 0.5f)
            {
                const auto b = c.vertexBounds();
                EXPECT_NEAR((b[0] + b[2]) / 2.f, 100.f, 3.f) << "centred";
                return b[2] - b[0];
            }
        ADD_FAILURE() << "no visible text";
        return 0.f;
    };
    // The fitted size is proportional to the width it is fitted to (in whole
    // font sizes); an override text is fitted to the plain width either way.
    float plainWidth = 0.f;
    for (const bool tree : {false, true})
    {
        SCOPED_TRACE(tree ? "tree" : "plain");
        const float area = 177.5f - (tree ? 25.f : 0.f);
        make((std::string(kLong) + "/img_wave").c_str(), 0.f, {{"tree", tree}});
        const float width = textWidth(drawn());
        if (!tree) plainWidth = width;
        EXPECT_NEAR(width / plainWidth, area / 177.5f, 0.04f);

        make((std::string(kLong) + "/img_wave").c_str(), 1.f, {{"tree", tree}});
        drawn();
        const std::vector<RecordedCall> image = rec.callsOf(RecordedCall::Kind::fill);
        ASSERT_EQ(image.size(), 1u);
        EXPECT_NEAR(image[0].scissor.extent[0] * 2.f, area, 0.05f);

        make("one/two", 0.f, {{"tree", tree}});
        chooser->handleMessage(Message(Path("do/override"), Value(Text(kLong))), nullptr);
        EXPECT_NEAR(textWidth(drawn()), plainWidth, 0.5f) << "the override text is not narrowed";
    }
}

// The learn-source list ("vertical_overflow", items added by messages, each
// carrying its own value): as many items as fit the widget's height show,
// fading towards the top and bottom; without it the window is two items, so
// only the current one shows at rest. The column is 2 units high here: 200
// pixels, 200 / 55 = 3.6 items.
TEST_F(ItemChooserDrawing, AnOverflowingColumnShowsTheNeighboursFading)
{
    const struct
    {
        bool overflow;
        std::vector<const char*> labels; // in the order they arrive
        std::vector<std::string> shown;  // every item laid out, top to bottom
        std::vector<float> alphas;
    } cases[] = {
        {true, {"cc74", "cc1", "cc7"}, {"cc1", "cc7", "cc74"}, {1.f / 9.f, 1.f, 1.f / 9.f}},
        {false, {"cc74", "cc1", "cc7"}, {"cc1", "cc7", "cc74"}, {0.f, 1.f, 0.f}},
        // Five items, the third current: half the window is 1.82 items, so
        // one neighbour each side, at (1 − 1 / 1.82)².
        {true, {"cc5", "cc1", "cc2", "cc4", "cc3"}, {"cc2", "cc3", "cc4"}, {0.2025f, 1.f, 0.2025f}},
    };
    const Path param("osc/learn/source");
    context.coordinates = GUICoordinates{kUnit, Vec2(1000.f, 1000.f), 1.f, Vec2(0.f, 0.f)};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.overflow ? "overflow, " : "window of two, ") << c.labels.size());
        chooser = std::make_unique<ItemChooser>(std::vector<NamedValue>{{"param", "osc/learn/source"},
                                                                        {"bounds", Value({1.f, 1.f, 2.f, 2.f})},
                                                                        {"item_height", 0.5f},
                                                                        {"send_values_from_list", 1},
                                                                        {"vertical_overflow", c.overflow}});
        chooser->params.addDescription(param, makeValueTree({{"real_default", 0.f}}));
        chooser->setupParams();
        chooser->resize(context);
        std::vector<float> values;
        for (size_t i = 0; i < c.labels.size(); ++i)
        {
            const float value = static_cast<float>(i + 1);
            chooser->handleMessage(Message(Path("do/add_item") + Path(c.labels[i]), Value(value)), nullptr);
            for (const Message& m : chooser->animate(210, context))
            {
                EXPECT_EQ(m.address, Path("set_param/osc/learn/source"));
                values.push_back(m.value.getFloatValue());
                EXPECT_EQ(m.flags, 3);
            }
        }
        ASSERT_EQ(values.size(), c.labels.size()) << "each added item sends its own value once";
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_FLOAT_EQ(values[i], static_cast<float>(i + 1));

        // The item added last is the current one.
        std::vector<RecordedCall> texts;
        for (const RecordedCall& call : drawn())
            if (call.kind == RecordedCall::Kind::triangles) texts.push_back(call);
        ASSERT_EQ(texts.size(), c.shown.size());
        float lastY = -1e9f;
        for (size_t i = 0; i < texts.size(); ++i)
        {
            EXPECT_NEAR(texts[i].paint.innerColor.a, c.alphas[i], 1e-3f) << c.shown[i];
            const auto b = texts[i].vertexBounds();
            const float y = (b[1] + b[3]) / 2.f;
            EXPECT_GT(y, lastY) << "top to bottom";
            if (i > 0)
            {
                EXPECT_NEAR(y - lastY, 55.f, 6.f) << "one pitch apart";
            }
            lastY = y;
        }
        EXPECT_EQ(shown(), c.shown[c.shown.size() / 2]);
    }
}

} // namespace
