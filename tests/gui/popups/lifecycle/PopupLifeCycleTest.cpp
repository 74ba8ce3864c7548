/*
 * Checks the popup state machine PopupLifeCycle: how setState guards and enters each state, and
 * how animate advances clocks, drawing flags, bounds, pages and queued notices. TestPopup joins a
 * View, the shared hooks and a small tree of pages and buttons, and records each layout and
 * entered state. Rig owns a WidgetTree holding one popup, plus a theme and a draw context at 80
 * pixels per unit. Tests call place before any state request, because the entry actions read the
 * target and content bounds it sets. They then step time in milliseconds and inspect the machine's
 * fields and the widgets' properties.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gui/framework/popups/Springs.h"
#include "gui/framework/widgets/View.h"
#include "gui/framework/widgets/WidgetTree.h"
#include "gui/popups/lifecycle/PopupLifeCycle.h"

using namespace kq;

namespace
{

// A child that answers each animation step with the message named by its
// "emit" property, when it has one.
class Child : public Widget
{
public:
    // Child lets tests see which children animate reaches and how their message addresses come
    // out.
    explicit Child(const std::vector<NamedValue>& properties) : Widget(properties) {}
    MessageList animate(int, DrawContext) override
    {
        MessageList out;
        const Text emit = textAt(Path("emit"));
        // An empty "emit" sends nothing; otherwise one message carries the value 1.
        if (emit.lengthInBytes() > 0) out.push_back(Message(pathFromText(emit), Value(1.f), 0));
        return out;
    }
};

// A popup made of the machine, the shared hooks and a few children: a title
// with a back button, pages "menu/home" (with a button per page) and
// "menu/lfo", "menu/learn", and a flash panel. It records its layouts.
class TestPopup : public View, public PopupLifeCycleHooks
{
public:
    TestPopup(WidgetTree* node, const PopupLifeCycleConfig& config)
        : View(node, {{"state", "closed"}}), life(*this, *this, config)
    {
        // The buttons' bounds feed the slide vector and the flash panel's start, and the flash
        // panel starts disabled; "menu/lfo/rate" holds a "*" parameter path.
        addWidget<View>(Path("title"), {{"z", -2}});
        addWidget<Child>(Path("title/back"), {{"action", "back"}});
        addWidget<View>(Path("menu"), {});
        addWidget<View>(Path("menu/home"), {});
        addWidget<Child>(Path("menu/home/lfo_button"),
                         {{"action", "lfo"}, {"bounds", Value({0.125f, 0.25f, 1.f, 0.875f})}});
        addWidget<Child>(Path("menu/home/learn_button"),
                         {{"action", "learn"}, {"bounds", Value({1.125f, 0.25f, 1.f, 0.875f})}});
        addWidget<View>(Path("menu/lfo"), {});
        addWidget<Child>(Path("menu/lfo/rate"), {{"param", "*/lfo/rate"}});
        addWidget<View>(Path("menu/learn"), {});
        addWidget<Child>(Path("flash_panel"), {{"enabled", 0}});
    }

    // Each content rect given for layout is kept, so tests can compare the last one with where the
    // box should rest.
    void layoutContent(const Rect& content) override
    {
        layouts.push_back(content);
    }
    // Only states with entry actions land here; an unknown state leaves the list empty.
    void enteredState(PopupState state) override { entered.push_back(state); }

    // Paths are looked up under shownNode, so "menu/lfo" names a child of the popup.
    Widget* at(const char* path) { return WidgetTree::widgetAt(shownNode, Path(path)); }
    std::string stateText() const { return textAt(Path("state")).toString(); }

    PopupLifeCycle life;
    std::vector<Rect> layouts;
    std::vector<PopupState> entered;
};

// A widget tree holding one popup at "popup".
struct Rig
{
    // The tree node owns the popup and Rig keeps a raw pointer to it; the theme is only pointed
    // at, so tests can change it after construction and the next step sees it.
    explicit Rig(const PopupLifeCycleConfig& config = PopupLifeCycleConfig::paramPopup())
    {
        root = std::make_unique<WidgetTree>();
        WidgetTree& node = root->add(Path("popup"), nullptr);
        auto p = std::make_unique<TestPopup>(&node, config);
        popup = p.get();
        node.getValue() = std::move(p);
        context.drawingProperties = &theme;
        context.coordinates.pixelsPerGridUnit = 80.f;
    }

    // Places the popup as the controller does: a target 0.5 square at (1, 2)
    // and the content 2.25 square to its right, unless given.
    void place(Rect target = Rect(1.f, 2.f, 0.5f, 0.5f),
               Rect content = Rect(3.f, 1.f, 2.25f, 2.25f))
    {
        PopupLifeCycle& l = popup->life;
        l.targetBounds = target;
        // The target point is the target's centre, (1.25, 2.25) for the default square.
        l.targetPoint = target.center();
        l.contentBounds = content;
    }

    // One animate call advances the machine by ms in a single step, whatever ms is.
    MessageList step(int ms) { return popup->life.animate(ms, context); }
    // Steps of 16 ms until the total reaches ms; the messages concatenated.
    MessageList run(int ms)
    {
        MessageList all;
        // Whole 16 ms steps until t reaches ms, so the total may pass ms: run(160) makes 10 steps,
        // and run(349) makes 22 steps, 352 ms.
        for (int t = 0; t < ms; t += 16)
            for (Message& m : step(16))
                all.push_back(std::move(m));
        return all;
    }
    // Requests go through setState, so its guards and entry actions apply.
    void set(const char* state) { popup->life.setState(Symbol(state)); }
    PopupState state() const { return popup->life.state(); }

    std::unique_ptr<WidgetTree> root;
    TestPopup* popup = nullptr;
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

Rect shifted(const Rect& r, float dx, float dy)
{
    return Rect(r.x() + dx, r.y() + dy, r.width(), r.height());
}

Rect boundsOf(const Widget& w) { return Widget::getBoundsProperty(w); }

// The four components are compared one by one through operator[].
void expectRectNear(const Rect& a, const Rect& b, float tolerance = 1e-4f)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

// Brings a placed popup to rest in "open".
void openAtRest(Rig& rig)
{
    // 125 steps of 16 ms give any opening, spring or eased, time to settle; the ASSERT returns
    // from this helper only, so callers go on after a failure.
    rig.set("opening");
    rig.run(2000);
    ASSERT_EQ(rig.state(), PopupState::kOpen);
    // Opening leaves its notices for the next step, so this step keeps them out of the messages a
    // test collects later.
    rig.step(16); // the settle notices, if any, leave here
}

} // namespace

// The setter's guards: which requests are taken from which state.
TEST(PopupLifeCycle, GuardsTable)
{
    // clockRestarts tells whether the request was taken, in which case the state clock starts from
    // the new state's value.
    struct Case
    {
        const char* from;
        const char* request;
        const char* result;
        bool clockRestarts;
    };
    const Case cases[] = {
        {"closed", "closing", "closed", false},  {"closed", "cancel", "closed", false},
        {"cancel", "closing", "cancel", false},  {"cancel", "cancel", "cancel", false},
        {"open", "open", "open", false},         {"closed", "open", "open", true},
        {"closed", "pre_open", "pre_open", true}, {"pre_open", "cancel", "cancel", true},
        {"open", "closing", "closing", true},     {"closed", "wobble", "wobble", true},
        {"wobble", "closed", "closed", true},
    };
    for (const Case& c : cases)
    {
        Rig rig;
        rig.place();
        // Writing the property directly sets the starting state without running its entry actions.
        rig.popup->setTextProperty(Path("state"), Text(c.from));
        // 77 is a value no entry sets, so an unchanged clock shows that the request was refused.
        rig.popup->life.stateClock = 77;
        rig.set(c.request);
        EXPECT_EQ(rig.popup->stateText(), c.result) << c.from << " + " << c.request;
        // A taken request starts "open" at 250, "closed" at -1 and every other state listed,
        // including an unknown one, at 0.
        const int expectedClock = std::string(c.result) == "open"   ? 250
                                  : std::string(c.result) == "closed" ? -1
                                                                      : 0;
        EXPECT_EQ(rig.popup->life.stateClock, c.clockRestarts ? expectedClock : 77)
            << c.from << " + " << c.request;
    }
}

TEST(PopupLifeCycle, UnknownStateIsStoredWithoutEntryActionsAndOnlyMarksDirty)
{
    Rig rig;
    rig.place();
    // "wobble" is no known state, yet the guards table shows it is stored.
    rig.set("wobble");
    EXPECT_TRUE(rig.popup->entered.empty());
    // dirty is cleared first so that the step below must set it again.
    rig.popup->dirty = false;
    EXPECT_TRUE(rig.step(5000).empty());
    EXPECT_EQ(rig.popup->stateText(), "wobble");
    EXPECT_TRUE(rig.popup->dirty);
}

TEST(PopupLifeCycle, PreOpenPaintsOnlyTheRingRoundTheTargetAndOpensAfter2000ms)
{
    // Pre-open shows only the hold ring, at full opacity, with bounds grown by 0.25 on each side
    // of the target: (1, 2, 0.5, 0.5) becomes (0.75, 1.75, 1, 1).
    Rig rig;
    rig.place();
    rig.set("pre_open");
    PopupLifeCycle& l = rig.popup->life;
    EXPECT_EQ(rig.popup->valueAt("visible").getIntValue(), 1);
    expectRectNear(boundsOf(*rig.popup), Rect(0.75f, 1.75f, 1.f, 1.f));
    EXPECT_TRUE(l.showHoldRing);
    EXPECT_FALSE(l.showTargetDot || l.showPointer || l.showContent);
    EXPECT_FLOAT_EQ(l.opacity, 1.f);

    rig.step(1000);
    // 1000 ms is half of the 2000 ms hold.
    EXPECT_FLOAT_EQ(l.ringPhase, 0.5f);
    rig.step(1000);
    EXPECT_EQ(rig.state(), PopupState::kPreOpen) << "2000 ms is not past the hold";
    // At exactly 2000 ms the phase is back at 0, not 1, and the state only moves on once the clock
    // passes 2000.
    EXPECT_FLOAT_EQ(l.ringPhase, 0.f);
    rig.step(1);
    EXPECT_EQ(rig.state(), PopupState::kOpening);
}

TEST(PopupLifeCycle, CancelPaintsNothingAndClosesAfter250msWithOneNotice)
{
    // Cancelling halfway through the hold: nothing is painted, the close comes 1 ms after 250 ms,
    // and no notice is sent before the following step.
    Rig rig;
    rig.place();
    rig.set("pre_open");
    rig.step(500);
    rig.set("cancel");
    PopupLifeCycle& l = rig.popup->life;
    EXPECT_FALSE(l.showHoldRing || l.showTargetDot || l.showPointer || l.showContent);
    EXPECT_TRUE(rig.step(250).empty());
    EXPECT_EQ(rig.state(), PopupState::kCancel);
    EXPECT_TRUE(rig.step(1).empty()) << "the notice leaves with the next step";
    EXPECT_EQ(rig.state(), PopupState::kClosed);
    // Across 1000 ms more, the closed notice comes exactly once.
    EXPECT_EQ(addresses(rig.run(1000)), std::vector<std::string>{"do/popup_closed"});
}

TEST(PopupLifeCycle, OpeningEntrySetsBoundsLayersAndPushesHomeAndStartPage)
{
    // "lfo" is a page name; the opening resolves it under "menu" and stacks it over "menu/home".
    Rig rig;
    rig.place();
    rig.popup->setTextProperty(Path("start_page"), Text("lfo"));
    rig.set("opening");
    PopupLifeCycle& l = rig.popup->life;
    // Target point (1.25, 2.25), content centre (4.125, 2.125).
    const Vec2 expectedOffset(1.25f - 4.125f, 2.25f - 2.125f);
    // openOffset runs from the content's centre to the target point: (1.25 - 4.125, 2.25 - 2.125)
    // = (-2.875, 0.125).
    EXPECT_NEAR(l.openOffset.x(), expectedOffset.x(), 1e-5f);
    EXPECT_NEAR(l.openOffset.y(), expectedOffset.y(), 1e-5f);
    const float travel = std::sqrt(expectedOffset.x() * expectedOffset.x() +
                                   expectedOffset.y() * expectedOffset.y());
    // The bounds take the spring's overshoot on this travel plus 0.25 on each side, so the box can
    // swing past its rest without leaving the bounds.
    const float margin = springOvershoot(0.9f) * travel + 0.25f;
    // Union of target {1, 2, .5, .5} and content {3, 1, 2.25, 2.25}: {1, 1, 4.25, 2.25}.
    expectRectNear(boundsOf(*rig.popup),
                   Rect(1.f - margin, 1.f - margin, 4.25f + 2 * margin, 2.25f + 2 * margin));
    EXPECT_TRUE(l.showHoldRing && l.showTargetDot && l.showPointer && l.showContent);
    // Every layer is shown at once, but the opening starts fully transparent.
    EXPECT_FLOAT_EQ(l.opacity, 0.f);
    ASSERT_EQ(l.pageStack.size(), 2u);
    EXPECT_EQ(l.pageStack[0], Path("menu/home"));
    EXPECT_EQ(l.pageStack[1], Path("menu/lfo"));
    EXPECT_EQ(l.fromPage, Path("menu/lfo"));
    EXPECT_EQ(rig.popup->at("menu/lfo")->valueAt("visible").getIntValue(), 1);
    EXPECT_EQ(rig.popup->at("menu/home")->valueAt("visible").getIntValue(), 0);
    EXPECT_EQ(rig.popup->at("title/back")->valueAt("enabled").getIntValue(), 1);
}

TEST(PopupLifeCycle, OpeningFromTheCentreIsOpenAtTheFirstStepAfter250ms)
{
    // A target centred on the content gives a zero offset, so only the 250 ms fade and scale
    // govern when the opening ends.
    Rig rig;
    rig.place(Rect(3.625f, 1.625f, 1.f, 1.f)); // centred on the content
    rig.set("opening");
    rig.step(125);
    EXPECT_NEAR(rig.popup->life.opacity, 0.75f, 1e-6f); // easeOut(0.5)
    EXPECT_NEAR(rig.popup->life.scale, 0.75f, 1e-6f);
    rig.step(125);
    EXPECT_EQ(rig.state(), PopupState::kOpening) << "250 ms is not past the opening";
    rig.step(1);
    EXPECT_EQ(rig.state(), PopupState::kOpen);
    // The open state starts its clock at 250, as the guards table also shows.
    EXPECT_EQ(rig.popup->life.stateClock, 250);
}

TEST(PopupLifeCycle, SpringOpeningWaitsForTheSpringToSettle)
{
    // The parameter popup's opening runs on a spring, so it lasts longer than 250 ms for a long
    // travel.
    Rig rig;
    rig.place(); // travel of about 2.88 units
    rig.set("opening");
    PopupLifeCycle& l = rig.popup->life;
    const float travel = std::sqrt(l.openOffset.x() * l.openOffset.x() +
                                   l.openOffset.y() * l.openOffset.y());
    // e^(-18 t) × travel < 1/64 from t = ln(64 travel) / 18.
    const int settleMs = static_cast<int>(std::ceil(std::log(64.f * travel) / 18.f * 1000.f));
    ASSERT_GT(settleMs, 250);
    int t = 0;
    // 1 ms steps find the first step at which the opening ends; 2000 caps the loop should it never
    // settle.
    while (rig.state() == PopupState::kOpening && t < 2000)
    {
        rig.step(1);
        ++t;
    }
    EXPECT_NEAR(t, settleMs, 1);
    // Zero tolerance: on settling, the content is set exactly to its bounds and laid out there.
    expectRectNear(l.contentRect, l.contentBounds, 0.f);
    expectRectNear(rig.popup->layouts.back(), l.contentBounds, 0.f);
}

TEST(PopupLifeCycle, EasedOpeningIsOpenAfter250msWhateverTheDistance)
{
    // The message popup eases instead; a target far away at (40, 40) must still give a 250 ms
    // opening.
    Rig rig(PopupLifeCycleConfig::messagePopup());
    rig.place(Rect(40.f, 40.f, 0.5f, 0.5f));
    rig.set("opening");
    PopupLifeCycle& l = rig.popup->life;
    // The eased opening keeps full scale and shows no hold ring.
    EXPECT_FLOAT_EQ(l.scale, 1.f);
    EXPECT_FALSE(l.showHoldRing);
    rig.step(125);
    // The box has covered easeOut(0.5) = 3/4 of the way.
    EXPECT_NEAR(l.contentRect.x(), 3.f + l.openOffset.x() * 0.25f, 1e-4f);
    // 251 ms in total passes the 250 ms opening.
    rig.step(126);
    EXPECT_EQ(rig.state(), PopupState::kOpen);
    expectRectNear(l.contentRect, l.contentBounds, 1e-5f);
    EXPECT_TRUE(l.pageStack.empty()) << "the message popup stacks no pages";
    EXPECT_EQ(rig.popup->at("menu/home")->valueAt("visible").getIntValue(), 1);
}

TEST(PopupLifeCycle, ClosingFadesGrowsAndDriftsFor125msThenClosesWithOneNotice)
{
    // Closing from rest: 125 ms of fading to zero, growing to scale 1.25 and drifting, then one
    // closed notice on the step after the close.
    Rig rig;
    rig.place();
    openAtRest(rig);
    rig.popup->setBoolProperty(Path("number_entry"), true);
    rig.set("closing");
    PopupLifeCycle& l = rig.popup->life;
    // The drift is a quarter of the vector from the target point to the content's centre, (4.125 -
    // 1.25) × 0.25 on x.
    EXPECT_NEAR(l.closeDrift.x(), (4.125f - 1.25f) * 0.25f, 1e-5f);
    rig.step(125);
    EXPECT_EQ(rig.state(), PopupState::kClosing);
    EXPECT_NEAR(l.opacity, 0.f, 1e-6f);
    EXPECT_NEAR(l.scale, 1.25f, 1e-6f);
    EXPECT_NEAR(l.contentRect.x(), 3.f + l.closeDrift.x(), 1e-5f);
    EXPECT_TRUE(rig.step(1).empty());
    EXPECT_EQ(rig.state(), PopupState::kClosed);
    // Closing clears "number_entry", zeroes the popup's bounds and hides every layer.
    EXPECT_EQ(rig.popup->valueAt("number_entry").getIntValue(), 0);
    expectRectNear(boundsOf(*rig.popup), Rect(0.f, 0.f, 0.f, 0.f), 0.f);
    EXPECT_FALSE(l.showHoldRing || l.showTargetDot || l.showPointer || l.showContent);
    rig.popup->dirty = false;
    EXPECT_EQ(addresses(rig.step(16)), std::vector<std::string>{"do/popup_closed"});
    // Once closed, a step delivers the notice but does not mark the popup for redrawing.
    EXPECT_FALSE(rig.popup->dirty) << "a closed popup is not redrawn";
    EXPECT_TRUE(rig.step(16).empty());
}

TEST(PopupLifeCycle, OpenStraightFromClosedShowsOnlyTheContent)
{
    // Jumping from closed straight to open skips the pointer, the dot and the ring.
    Rig rig;
    rig.place();
    rig.set("open");
    PopupLifeCycle& l = rig.popup->life;
    EXPECT_TRUE(l.showContent);
    EXPECT_FALSE(l.showPointer || l.showTargetDot || l.showHoldRing);
}

TEST(PopupLifeCycle, BounceClockWrapsAt4000AndBouncesOnlyWhenTheThemeAsks)
{
    Rig rig;
    rig.place();
    openAtRest(rig);
    PopupLifeCycle& l = rig.popup->life;
    l.bounceClock = 3990;
    rig.step(16);
    // 3990 + 16 = 4006 wraps to 6.
    EXPECT_EQ(l.bounceClock, 6);

    // Without "bounce_popups" the ring's phase still follows the clock.
    l.bounceClock = 484;
    rig.step(16); // x = 500 / 4000, p = 0.25
    EXPECT_FLOAT_EQ(l.ringPhase, 0.25f);
    EXPECT_EQ(l.bounceOffset, Vec2(0.f, 0.f));
    EXPECT_EQ(l.bounceAngle, 0.f);

    // The theme is read through the context's pointer on each step, so this takes effect on the
    // next step.
    rig.theme.setBoolProperty(Path("bounce_popups"), true);
    l.bounceClock = 484;
    rig.step(16);
    EXPECT_FLOAT_EQ(l.bounceOffset.y(), 0.25f); // (2p - 1)²
    // (|frac(x + 0.5) - 0.5| - 0.25) / 32: a triangle between -1/128 and 1/128.
    EXPECT_FLOAT_EQ(l.bounceAngle, -0.125f / 32.f);
    l.bounceClock = 984;
    rig.step(16); // x = 0.25, p = 0.5: the top of the hop, the rock passing 0
    EXPECT_FLOAT_EQ(l.bounceOffset.y(), 0.f);
    EXPECT_FLOAT_EQ(l.bounceAngle, 0.f);
    l.bounceClock = 1984;
    rig.step(16); // x = 0.5, p = 0: the bottom of the hop, the rock at its end
    EXPECT_FLOAT_EQ(l.bounceOffset.y(), 1.f);
    EXPECT_FLOAT_EQ(l.bounceAngle, 1.f / 128.f);
}

TEST(PopupLifeCycle, MessagePopupBouncesOnItsStateClock)
{
    // The message popup drives its bounce from stateClock, which wraps at 4000 in the same way,
    // and bounceClock is left at 0.
    Rig rig(PopupLifeCycleConfig::messagePopup());
    rig.place();
    rig.set("open");
    rig.theme.setBoolProperty(Path("bounce_popups"), true);
    rig.popup->life.stateClock = 3990;
    rig.step(16);
    EXPECT_EQ(rig.popup->life.stateClock, 6);
    EXPECT_EQ(rig.popup->life.bounceClock, 0) << "no clock of its own";
}

TEST(PopupLifeCycle, TiltTargetFollowsTheFloatSideAndTheMoveDirection)
{
    // tilt is the expected tiltTarget after a move by dx across and 2 down: left gives +0.05 and
    // right -0.05 for a move to the right; bottom follows the sign of dx and gives 0 for no
    // sideways move; top has the opposite sign to bottom.
    struct Case
    {
        const char* side;
        float dx;
        float tilt;
    };
    const Case cases[] = {{"left", 3.f, 0.05f},  {"right", 3.f, -0.05f}, {"bottom", 3.f, 0.05f},
                          {"bottom", -3.f, -0.05f}, {"bottom", 0.f, 0.f}, {"top", 3.f, -0.05f}};
    for (const Case& c : cases)
    {
        Rig rig;
        rig.place();
        openAtRest(rig);
        PopupLifeCycle& l = rig.popup->life;
        l.floatSide = Symbol(c.side);
        l.moveTargetBounds = shifted(l.targetBounds, c.dx, 2.f);
        l.moveContentBounds = shifted(l.contentBounds, c.dx, 2.f);
        rig.set("moving");
        EXPECT_FLOAT_EQ(l.tiltTarget, c.tilt) << c.side << " " << c.dx;
    }
}

TEST(PopupLifeCycle, MoveGlidesThenSettlesAndNotifiesOnce)
{
    // A move from rest: a 125 ms glide of the pointer along an arc, then a settle in which input
    // is taken, then one moved notice.
    Rig rig;
    rig.place();
    openAtRest(rig);
    PopupLifeCycle& l = rig.popup->life;
    l.moveTargetBounds = Rect(5.f, 6.f, 0.5f, 0.5f);
    l.moveContentBounds = Rect(7.f, 5.f, 2.25f, 2.25f);
    l.moveFloatSide = Symbol("right");
    rig.set("moving");
    EXPECT_EQ(l.glideDuration, 125);
    // The new side comes from moveFloatSide; the side before the move, bottom here, becomes the
    // previous one and the blend between them restarts at 0.
    EXPECT_EQ(l.floatSide, Symbol("right"));
    EXPECT_EQ(l.previousFloatSide, Symbol("bottom"));
    EXPECT_FLOAT_EQ(l.sideBlend, 0.f);
    // The new target is written to the "target_bounds" property as soon as the move starts.
    EXPECT_EQ(rig.popup->valueAt("target_bounds").getFloatVector(),
              (std::vector<float>{5.f, 6.f, 0.5f, 0.5f}));
    // d = (4, 4): the arc is |d| / 4 + |d.y| / 2 deep.
    EXPECT_NEAR(l.glideArc.y(), std::sqrt(32.f) * 0.25f + 2.f, 1e-5f);
    // The old box keeps its centre at the new size while the pointer glides.
    rig.step(62);
    // Both boxes are 2.25 square, so keeping the old centre at the new size leaves the rect as it
    // was.
    expectRectNear(l.contentRect, Rect(3.f, 1.f, 2.25f, 2.25f), 1e-5f);
    EXPECT_GT(l.targetPoint.y(), 1.f) << "below the straight line through the arc";
    // Input waits until the glide ends.
    EXPECT_FALSE(l.isReadyForInput());
    rig.step(63);
    EXPECT_EQ(l.movePhase, 1);
    // When the glide ends the pointer is exactly on the new target's centre, and the tilt clock
    // starts from 0.
    EXPECT_EQ(l.targetPoint, Vec2(5.25f, 6.25f));
    EXPECT_EQ(l.tiltClock, 0);
    EXPECT_TRUE(l.isReadyForInput()) << "ready while it settles";
    MessageList notices = rig.run(2000);
    EXPECT_EQ(rig.state(), PopupState::kOpen);
    EXPECT_EQ(addresses(notices), std::vector<std::string>{"do/popup_moved"});
    expectRectNear(l.contentRect, l.moveContentBounds, 0.f);
    EXPECT_EQ(l.tilt, 0.f);
    // At rest the popup's bounds are the union of target and content grown by 0.25, with no spring
    // margin.
    expectRectNear(boundsOf(*rig.popup),
                   grow(rectUnion(l.targetBounds, l.contentBounds), 0.25f), 0.f);
}

TEST(PopupLifeCycle, SecondMoveWhileMovingGlidesQuicklyAndKeepsTheTiltTarget)
{
    // A second move request 50 ms into a move restarts the clock, halves the glide to 62 ms and
    // keeps the first tilt target, though the side and direction have changed.
    Rig rig;
    rig.place();
    openAtRest(rig);
    PopupLifeCycle& l = rig.popup->life;
    l.moveTargetBounds = Rect(5.f, 2.f, 0.5f, 0.5f);
    l.moveContentBounds = Rect(7.f, 1.f, 2.25f, 2.25f);
    rig.set("moving");
    const float tiltTarget = l.tiltTarget;
    ASSERT_NE(tiltTarget, 0.f);
    rig.step(50);
    l.floatSide = Symbol("left");
    l.moveTargetBounds = Rect(0.f, 2.f, 0.5f, 0.5f);
    rig.set("moving");
    EXPECT_EQ(rig.state(), PopupState::kMoving);
    EXPECT_EQ(l.stateClock, 0);
    EXPECT_EQ(l.glideDuration, 62);
    EXPECT_TRUE(l.quickMove);
    EXPECT_EQ(l.tiltTarget, tiltTarget);
    EXPECT_TRUE(rig.step(16).empty()) << "a restarted move sends nothing";
}

TEST(PopupLifeCycle, ClosingWhileMovingJumpsToTheDestination)
{
    // Closing 30 ms into a move jumps straight to the move's destination, finishes the side blend,
    // stops the tilt clock at -1, and the close then runs as usual.
    Rig rig;
    rig.place();
    openAtRest(rig);
    PopupLifeCycle& l = rig.popup->life;
    l.moveTargetBounds = Rect(5.f, 6.f, 0.5f, 0.5f);
    l.moveContentBounds = Rect(7.f, 5.f, 2.25f, 2.25f);
    rig.set("moving");
    rig.step(30);
    rig.set("closing");
    EXPECT_EQ(l.targetPoint, Vec2(5.25f, 6.25f));
    expectRectNear(l.contentRect, l.moveContentBounds, 0.f);
    expectRectNear(rig.popup->layouts.back(), l.moveContentBounds, 0.f);
    EXPECT_EQ(l.sideBlend, 1.f);
    EXPECT_EQ(l.tiltClock, -1);
    // 160 ms covers the 125 ms close, the step that closes and the step that delivers the notice.
    EXPECT_EQ(addresses(rig.run(160)), std::vector<std::string>{"do/popup_closed"});
    EXPECT_EQ(rig.state(), PopupState::kClosed);
}

// Notices wait in order: a close right after a move has settled (before the
// next frame) keeps "do/popup_moved".
TEST(PopupLifeCycle, NoticesAreQueuedNotReplaced)
{
    Rig rig;
    rig.place();
    openAtRest(rig);
    PopupLifeCycle& l = rig.popup->life;
    l.moveTargetBounds = Rect(5.f, 2.f, 0.5f, 0.5f);
    l.moveContentBounds = Rect(7.f, 1.f, 2.25f, 2.25f);
    rig.set("moving");
    rig.step(200);
    // setState is called twice with no step between them; each notice joins the queue rather than
    // replacing the other.
    rig.set("open");   // queues "do/popup_moved"
    rig.set("closed"); // queues "do/popup_closed"
    // The machine does not report itself ready for input while notices wait to be sent.
    EXPECT_FALSE(l.isReadyForInput()) << "notices waiting";
    EXPECT_EQ(addresses(rig.step(16)),
              (std::vector<std::string>{"do/popup_moved", "do/popup_closed"}));
    EXPECT_TRUE(rig.step(16).empty());
}

TEST(PopupLifeCycle, PageSlideRunsOutThenInAndBackAgain)
{
    // Forward slide: 83 ms out of the home page, then 250 ms into the lfo page; backward slide to
    // home; then a back request with nothing to go back to.
    Rig rig;
    rig.place(Rect(1.f, 2.f, 0.5f, 0.5f), Rect(3.f, 1.f, 2.25f, 2.25f));
    openAtRest(rig);
    PopupLifeCycle& l = rig.popup->life;
    TestPopup& p = *rig.popup;
    l.goToPage(Path("lfo"));
    EXPECT_TRUE(l.slideForward);
    // The lfo button's centre (0.625, 0.6875) minus half the content size.
    EXPECT_FLOAT_EQ(l.slideVector.x(), 0.625f - 1.125f);
    EXPECT_FLOAT_EQ(l.slideVector.y(), 0.6875f - 1.125f);
    EXPECT_FALSE(l.isReadyForInput());
    rig.step(40);
    // a is the fraction of the 83 ms out phase that has passed.
    const float a = 40.f / 83.f;
    // The leaving page grows as 1 / (1 - 0.75 a) while its children fade as 1 - a.
    EXPECT_FLOAT_EQ(p.at("menu/home")->valueAt("scale").getFloatValue(), 1.f / (1.f - 0.75f * a));
    EXPECT_FLOAT_EQ(p.at("menu/home/lfo_button")->valueAt("opacity").getFloatValue(), 1.f - a);
    EXPECT_EQ(p.at("menu/lfo")->valueAt("visible").getIntValue(), 0);
    rig.step(43);
    // At 83 ms the pages swap and the back button is enabled, since a page now lies under lfo.
    EXPECT_EQ(p.at("menu/lfo")->valueAt("visible").getIntValue(), 1);
    EXPECT_EQ(p.at("menu/home")->valueAt("visible").getIntValue(), 0);
    EXPECT_EQ(p.at("title/back")->valueAt("enabled").getIntValue(), 1);
    rig.step(125); // c = 0.5, h = 1/8
    EXPECT_FLOAT_EQ(p.at("menu/lfo")->valueAt("scale").getFloatValue(), 1.f / (1.f + 0.75f / 8.f));
    EXPECT_FLOAT_EQ(p.at("menu/lfo/rate")->valueAt("opacity").getFloatValue(), 0.5f);
    // fromPage changes only when the in phase ends, 83 + 250 ms after the start.
    EXPECT_EQ(l.fromPage, Path("menu/home"));
    rig.step(125);
    EXPECT_EQ(l.fromPage, Path("menu/lfo"));
    EXPECT_TRUE(l.isReadyForInput());
    EXPECT_EQ(l.pageStack.size(), 2u);

    // "out" pops one page and slides backwards through the same two phases.
    l.goToPage(Path("out"));
    EXPECT_FALSE(l.slideForward);
    EXPECT_EQ(l.pageStack.size(), 1u);
    rig.run(83 + 250 + 16);
    EXPECT_EQ(l.fromPage, Path("menu/home"));
    EXPECT_EQ(p.at("menu/home")->valueAt("visible").getIntValue(), 1);
    EXPECT_FLOAT_EQ(p.at("menu/home")->valueAt("scale").getFloatValue(), 1.f);
    // With only home stacked, back is disabled again.
    EXPECT_EQ(p.at("title/back")->valueAt("enabled").getIntValue(), 0);

    // "out" with one page stacked starts nothing.
    l.goToPage(Path("out"));
    // With one page stacked, "out" neither starts the "menu_page" animation nor pops anything.
    EXPECT_EQ(l.animations.find("menu_page")->running, false);
    EXPECT_EQ(l.pageStack.size(), 1u);
}

TEST(PopupLifeCycle, ReopeningStacksHomeOverTheOldPages)
{
    // Reopening pushes home over whatever pages were left stacked from the last time the popup was
    // open; the stack is not cleared.
    Rig rig;
    rig.place();
    openAtRest(rig);
    PopupLifeCycle& l = rig.popup->life;
    l.goToPage(Path("lfo"));
    rig.run(400);
    rig.set("closing");
    rig.run(200);
    rig.set("opening");
    ASSERT_EQ(l.pageStack.size(), 3u);
    EXPECT_EQ(l.pageStack[0], Path("menu/home"));
    EXPECT_EQ(l.pageStack[1], Path("menu/lfo"));
    EXPECT_EQ(l.pageStack[2], Path("menu/home"));
}

TEST(PopupLifeCycle, GoToPageBeforeAnyOpeningSlidesFromNoPage)
{
    // A page request with no page shown yet still ends on that page.
    Rig rig;
    rig.place();
    rig.popup->life.goToPage(Path("lfo"));
    rig.run(400);
    EXPECT_EQ(rig.popup->life.fromPage, Path("menu/lfo"));
}

TEST(PopupLifeCycle, FlashGrowsAndFadesThePanelOverTheWidget)
{
    // The flash panel is placed over the named widget, grows and fades for 250 ms, then is
    // disabled; an unknown path leaves it off.
    Rig rig;
    rig.place();
    openAtRest(rig);
    PopupLifeCycle& l = rig.popup->life;
    Widget& panel = *rig.popup->at("flash_panel");
    l.flashWidget(Path("menu/home/learn_button"));
    EXPECT_EQ(panel.valueAt("enabled").getIntValue(), 1);
    expectRectNear(boundsOf(panel), Rect(1.125f, 0.25f, 1.f, 0.875f), 0.f);
    rig.step(125);
    // At 125 ms, halfway, each side has grown by a quarter of the widget's height times one half:
    // 0.875 × 0.25 × 0.5.
    const float grown = 0.875f * 0.25f * 0.5f;
    expectRectNear(boundsOf(panel),
                   Rect(1.125f - grown, 0.25f - grown, 1.f + 2 * grown, 0.875f + 2 * grown));
    // The panel's alpha at halfway is 0.125.
    EXPECT_FLOAT_EQ(panel.valueAt("color").getFloatVector()[3], 0.125f);
    rig.step(125);
    EXPECT_EQ(panel.valueAt("enabled").getIntValue(), 0);
    EXPECT_EQ(rig.state(), PopupState::kOpen);

    l.flashWidget(Path("menu/home/nothing_here"));
    EXPECT_EQ(panel.valueAt("enabled").getIntValue(), 0);
}

TEST(PopupLifeCycle, FilesPopupClosesWhenItsFlashEnds)
{
    // The files popup opens within 300 ms and starts closing when a 250 ms flash ends.
    Rig rig(PopupLifeCycleConfig::filesPopup());
    rig.place();
    rig.set("opening");
    rig.run(300);
    ASSERT_EQ(rig.state(), PopupState::kOpen);
    rig.popup->life.flashWidget(Path("menu/home/lfo_button"));
    rig.step(250);
    EXPECT_EQ(rig.state(), PopupState::kClosing);
}

TEST(PopupLifeCycle, StarPathsTakeTheTargetAndAreDroppedWithoutOne)
{
    // Every node on the way to both children is made visible, and then both children emit on each
    // step.
    Rig rig;
    rig.place();
    openAtRest(rig);
    Widget& rate = *rig.popup->at("menu/lfo/rate");
    rate.setCStringProperty(Path("emit"), "set_param/*/lfo/rate");
    rig.popup->at("title/back")->setCStringProperty(Path("emit"), "do/back");
    rig.popup->setBoolProperty(Path("visible"), true);
    rig.popup->at("menu")->setBoolProperty(Path("visible"), true);
    rig.popup->at("menu/lfo")->setBoolProperty(Path("visible"), true);
    rig.popup->at("title")->setBoolProperty(Path("visible"), true);
    rig.popup->at("title/back")->setBoolProperty(Path("visible"), true);
    rate.setBoolProperty(Path("visible"), true);

    // No target: the "*" path would become lfo/rate, so it is not sent.
    EXPECT_EQ(addresses(rig.step(16)), std::vector<std::string>{"do/back"});
    rig.popup->life.targetPath = Path("osc/index");
    std::vector<std::string> sent = addresses(rig.step(16));
    // Children's messages come in the tree's key order, not in the order of the expected list, so
    // both lists are sorted.
    std::sort(sent.begin(), sent.end()); // children come in the tree's key order
    EXPECT_EQ(sent, (std::vector<std::string>{"do/back", "set_param/osc/index/lfo/rate"}));

    MessageList long_;
    long_.push_back(Message(Path("set_param/*/a/b/c/d/e/f/g/h/i/j/k/l")));
    // set_param, the star and twelve names make 14 elements; the four-element target makes it 17,
    // cut to 15.
    PopupLifeCycle::rewriteStarPaths(long_, Path("x/y/z/w"));
    EXPECT_EQ(long_[0].address.size(), 15u) << "cut to 15 elements";
}

TEST(PopupLifeCycle, PreviousBoundsCopiesTheBoundsOfTheStep)
{
    // Each step first copies "bounds" into "previous_bounds", so it holds what the last step began
    // with.
    Rig rig;
    rig.place();
    rig.set("opening");
    const std::vector<float> before = rig.popup->valueAt("bounds").getFloatVector();
    rig.step(16);
    EXPECT_EQ(rig.popup->valueAt("previous_bounds").getFloatVector(), before);
}

TEST(PopupLifeCycle, CancelOfTheFilesPopupFadesItsDot)
{
    // The files popup grows its pre-open bounds by 0.75, to (0.25, 1.25, 2, 2), and starts at
    // opacity 0; its cancel shows the target dot and its opacity is 0.6 after 100 ms.
    Rig rig(PopupLifeCycleConfig::filesPopup());
    rig.place();
    rig.set("pre_open");
    expectRectNear(boundsOf(*rig.popup), Rect(0.25f, 1.25f, 2.f, 2.f));
    EXPECT_EQ(rig.popup->life.opacity, 0.f);
    rig.set("cancel");
    EXPECT_TRUE(rig.popup->life.showTargetDot);
    rig.step(100);
    EXPECT_FLOAT_EQ(rig.popup->life.opacity, 0.6f);
}
