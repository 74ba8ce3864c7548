/*
 * Checks the dial's pointer, wheel and timer behaviour as whole gesture tables, then its parameter
 * set-up and signal handling. Each case builds a fresh dial through makeDial, runs its steps and
 * compares the rendered messages. In those messages, set_param lines end in f1 at a gesture's
 * start, f0 during it and f2 at its end. The expected numbers assume an arc that starts at 135°
 * and sweeps 225° clockwise, so the top (270°) reads 0.6 and angles from 0° to 135° fall in the
 * gap. At 100 pixels per grid unit the dial is a 100-pixel square.
 */
#include "gui/widgets/controls/Dial.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/widgets/WidgetGestureFixture.h"

namespace kq
{
namespace
{

using namespace test::gestures;
using Case = Sequence; // start: the normalized value

// The dial (0, 0, 1, 1) at 100 pixels per grid unit shows "osc/level" over
// 0..10 (default 0.5 normalized); its centre is (0.5, 0.5).
const GUICoordinates kCoordinates{100.f, Vec2(100.f, 100.f), 1.f, Vec2(0.f, 0.f)};

// Builds one case's dial from the fixed bounds and param merged with the case's extra properties.
// It adds a 0..10 range description and calls setupParams before setting the normalized start, so
// a start of 0.2 is reported as "2". The draw context is not used.
std::unique_ptr<Dial> makeDial(const Case& c, const DrawContext&)
{
    auto dial = std::make_unique<Dial>(
        test::withExtra({{"bounds", Value({0.f, 0.f, 1.f, 1.f})}, {"param", "osc/level"}}, c.properties));
    const Path p("osc/level");
    // Without this description the parameter has no range, and normalized values could not be
    // shown as 0..10.
    dial->params.addDescription(p, makeValueTree({{"range", Value({0.f, 10.f})}}));
    dial->setupParams();
    // The start is normalized: 0.95 becomes 9.5 and 0.3 becomes 3.
    dial->params.setFromNormalizedValue(p, Value(c.start));
    return dial;
}

// Shorthand for an expected set_param line on this dial's parameter, flags 1, 0 or 2 for start,
// continue and end.
std::string sp(const char* value, int flags)
{
    return setParam("osc/level", value, flags);
}

TEST(DialGestures, SequencesBecomeMessages)
{
    // In the 0..10 range these sit at normalized 0, 0.5 and 1, so one detent gap is half the
    // range.
    const Value detents3 = Value({0.f, 5.f, 10.f});
    // From a start of 3, the nearest of these is 2.5, the next above is 5 and the next below is 0,
    // as the two wheel-detent cases expect.
    const Value quarterDetents = Value({0.f, 2.5f, 5.f});
    // Each case holds a name, extra properties, normalized start, steps, expected lines and,
    // optionally, drawing properties such as reverse_dial_scroll. Worked numbers: a 100-pixel drag
    // is half the range (y 0.5 to −0.5 gives 5), shift divides drags by ten, a wheel notch moves
    // 0.1 normalized (0.01 with shift), and a 4-pixel drag moves 0.02, shown as 0.2. Modifier 1 is
    // shift, 2 a right click, and 8 the second click of a double click.
    const Case cases[] = {
        {"press above the centre sets 0.6", {}, 0.f,
         {down(0.5f, 0.1f), up(0.5f, 0.1f)}, {sp("6", 1), sp("6", 2)}},
        {"press below the centre (the arc's gap) keeps the value", {}, 0.2f,
         {down(0.5f, 0.9f), up(0.5f, 0.9f)}, {sp("2", 1), sp("2", 2)}},
        {"press 0.04 from the centre keeps the value", {}, 0.2f,
         {down(0.54f, 0.5f), up(0.54f, 0.5f)}, {sp("2", 1), sp("2", 2)}},
        {"press exactly at a1 (v would be 1) keeps the value", {}, 0.2f,
         {down(0.9f, 0.5f), up(0.9f, 0.5f)}, {sp("2", 1), sp("2", 2)}},
        {"press outside the size keeps the value", {{"size", 0.3f}}, 0.2f,
         {down(0.5f, 0.1f), up(0.5f, 0.1f)}, {sp("2", 1), sp("2", 2)}},
        {"detents snap a click", {{"detents", detents3}}, 0.f,
         {down(0.5f, 0.1f), up(0.5f, 0.1f)}, {sp("5", 1), sp("5", 2)}},
        {"200 pixels up sweep the range", {}, 0.f,
         {down(0.5f, 0.5f), drag(0.5f, -0.5f), drag(0.5f, -1.5f), drag(0.5f, -2.5f), up(0.5f, -2.5f)},
         {sp("0", 1), sp("5", 0), sp("10", 0), sp("10", 2)}},
        {"shift: 200 pixels move a tenth", {}, 0.f,
         {down(0.5f, 0.5f, 1), drag(0.5f, -1.5f, 1), up(0.5f, -1.5f, 1)},
         {sp("0", 1), sp("1", 0), sp("1", 2)}},
        {"downward drag lowers and clamps at 0", {}, 0.3f,
         {down(0.5f, 0.5f), drag(0.5f, 1.5f), drag(0.5f, 3.5f), up(0.5f, 3.5f)},
         {sp("3", 1), sp("0", 0), sp("0", 2)}},
        {"detent drag: 100 pixels cross one gap", {{"detents", detents3}}, 0.f,
         {down(0.5f, 0.5f), drag(0.5f, -0.5f), up(0.5f, -0.5f)},
         {sp("0", 1), sp("5", 0), sp("5", 2)}},
        {"detent drag: 49 pixels stay on the first", {{"detents", detents3}}, 0.f,
         {down(0.5f, 0.5f), drag(0.5f, 0.01f), up(0.5f, 0.01f)}, {sp("0", 1), sp("0", 2)}},
        {"detents with shift move freely", {{"detents", detents3}}, 0.f,
         {down(0.5f, 0.5f, 1), drag(0.5f, -0.5f, 1), up(0.5f, -0.5f, 1)},
         {sp("0", 1), sp("0.5", 0), sp("0.5", 2)}},
        {"an empty detent list behaves as none", {{"detents", Value(std::vector<float>{})}}, 0.f,
         {down(0.5f, 0.5f), drag(0.5f, -0.5f), up(0.5f, -0.5f), scroll(1.f), wait(300)},
         {sp("0", 1), sp("5", 0), sp("5", 2), sp("6", 1), sp("6", 2)}},
        {"double click resets to the default", {}, 0.9f,
         {down(0.5f, 0.5f), up(0.5f, 0.5f), down(0.5f, 0.5f, 8), up(0.5f, 0.5f, 8)},
         {sp("9", 1), sp("9", 2), sp("9", 1), sp("5", 2)}},
        {"wheel run: 1, 0, 0, then 2 about 125 ms after the last notch", {}, 0.f,
         {scroll(1.f), wait(50), scroll(1.f), wait(50), scroll(1.f), wait(130), wait(20)},
         {sp("1", 1), sp("2", 0), sp("3", 0), sp("3", 2)}},
        {"a press 60 ms after the last notch ends the run first", {}, 0.f,
         {scroll(1.f), wait(50), scroll(1.f), wait(60), down(0.5f, 0.5f), wait(400), up(0.5f, 0.5f)},
         {sp("1", 1), sp("2", 0), sp("2", 2), sp("2", 1), sp("2", 2)}},
        {"the run continues after the interrupting press", {}, 0.f,
         {scroll(1.f), down(0.5f, 0.5f), up(0.5f, 0.5f), scroll(1.f), wait(300)},
         {sp("1", 1), sp("1", 2), sp("1", 1), sp("1", 2), sp("2", 1), sp("2", 2)}},
        {"wheel clamps and sends nothing at the end", {}, 0.95f,
         {scroll(1.f), scroll(1.f), wait(300)}, {sp("10", 1), sp("10", 2)}},
        {"reverse_dial_scroll turns the wheel round", {}, 0.5f,
         {scroll(1.f), wait(300)}, {sp("4", 1), sp("4", 2)}, {{"reverse_dial_scroll", true}}},
        {"shift wheel moves a hundredth", {}, 0.5f,
         {scroll(1.f, 1), wait(300)}, {sp("5.1", 1), sp("5.1", 2)}},
        {"wheel detents: up from 0.3 to the one past the nearest", {{"detents", quarterDetents}}, 0.3f,
         {scroll(1.f), wait(300)}, {sp("5", 1), sp("5", 2)}},
        {"wheel detents: down from 0.3 to the one before the nearest", {{"detents", quarterDetents}}, 0.3f,
         {scroll(-1.f), wait(300)}, {sp("0", 1), sp("0", 2)}},
        {"precise wheel detents need 10 pixels", {{"detents", quarterDetents}}, 0.f,
         {scroll(6.f, 0, true), scroll(6.f, 0, true), wait(300)}, {sp("2.5", 1), sp("2.5", 2)}},
        {"trigger_popup: press asks, drag withdraws, release withdraws", {{"trigger_popup", 1}}, 0.f,
         {down(0.5f, 0.5f), drag(0.5f, 0.46f), up(0.5f, 0.46f)},
         {"setup home", "do/request_popup i0", sp("0", 1), sp("0.2", 0), "do/cancel_popup", sp("0.2", 2),
          "do/cancel_popup"}},
        {"trigger_popup: a drag of 3 pixels keeps the request", {{"trigger_popup", 1}}, 0.f,
         {down(0.5f, 0.5f), drag(0.5f, 0.47f), up(0.5f, 0.47f)},
         {"setup home", "do/request_popup i0", sp("0", 1), sp("0.15", 0), sp("0.15", 2), "do/cancel_popup"}},
        {"trigger_popup: right click inside opens at release", {{"trigger_popup", 1}}, 0.3f,
         {down(0.5f, 0.5f, 2), up(0.5f, 0.5f, 2)}, {"setup home", "do/request_popup i1"}},
        {"trigger_popup: right click released outside withdraws", {{"trigger_popup", 1}}, 0.3f,
         {down(0.5f, 0.5f, 2), up(1.5f, 0.5f, 2)}, {"do/cancel_popup"}},
        {"without trigger_popup a right click is a press", {}, 0.3f,
         {down(0.5f, 0.5f, 2), up(0.5f, 0.5f, 2)}, {sp("3", 1), sp("3", 2)}},
        {"locked: the badge takes its press and opens the locks page", {{"locked", true}}, 0.3f,
         {down(0.5f, 0.2f), drag(0.5f, 0.f), up(0.5f, 0.2f)}, {"ack", "setup locks", "do/request_popup i1"}},
        {"locked: a press beside the badge is a press", {{"locked", true}}, 0.3f,
         {down(0.5f, 0.9f), up(0.5f, 0.9f)}, {sp("3", 1), sp("3", 2)}},
        {"disabled: nothing", {{"enabled", false}}, 0.3f,
         {down(0.5f, 0.1f), drag(0.5f, -1.f), up(0.5f, -1.f), scroll(1.f), wait(300)}, {}},
    };
    // Every case runs against its own dial from makeDial, so no state carries from one case to the
    // next.
    expectSequences(cases, kCoordinates, makeDial);
}

// The view gives the pointer to the dial only when its answer to "down" is
// not empty: a right click on a popup dial takes nothing, a plain press does.
TEST(DialInView, TakesTheCaptureOnlyWithANonEmptyDownReply)
{
    OneWidgetView v;
    Dial* dial = v.view.addWidget<Dial>(Path("dial"), {{"bounds", Value({1.f, 1.f, 1.f, 1.f})},
                                                       {"param", "osc/level"},
                                                       {"trigger_popup", 1}});
    // Everything below dereferences the dial, so a refused widget must stop the test here.
    ASSERT_NE(dial, nullptr);
    // The range is added after the view owns the dial and is then applied by setupParams, in the
    // same order as makeDial.
    dial->params.addDescription(Path("osc/level"), makeValueTree({{"range", Value({0.f, 10.f})}}));
    dial->setupParams();
    // The point is the centre of bounds (1, 1, 1, 1). trigger_popup is set so that a right click
    // there answers down with nothing.
    v.expectCaptureOnlyWithADownReply(dial, Vec2(1.5f, 1.5f));
    // Outside the dial: still routed to it.
    const MessageList up = v.send("up", Vec2(3.5f, 3.5f));
    // The release lands outside the dial yet still reaches it: two messages, the first ending the
    // gesture with flag 2. The capture is gone afterwards.
    ASSERT_EQ(up.size(), 2u);
    EXPECT_EQ(up[0].flags, 2);
    EXPECT_EQ(v.view.getCaptured(), nullptr);
}

TEST(DialParams, KnowsParamAndScopeVoicesAndSetsUpFromTheDescription)
{
    // The detents 2 and 0 are given unsorted. Once the description makes the parameter a
    // three-item list, they are read as item indices and come out as normalized 0 and 1 in
    // ascending order.
    Dial dial({{"param", "osc/shape"},
               {"scope_voices_param", "input/voices"},
               {"detents", Value({2.f, 0.f})},
               {"signal_name_2", "osc/scope"},
               {"scope_voices", 9.f}});
    EXPECT_TRUE(dial.knowsParam(Path("osc/shape")));
    EXPECT_TRUE(dial.knowsParam(Path("input/voices")));
    // Matching is on whole paths: a prefix of a known parameter is not itself known.
    EXPECT_FALSE(dial.knowsParam(Path("input")));
    dial.params.addDescription(Path("osc/shape"),
                               makeValueTree({{"units", "list"}, {"listitems", "saw/square/sine"}}));
    dial.setupParams();
    EXPECT_EQ(dial.scopeVoices, 0); // 9 is out of range
    // The scope signal counts as present because signal_name_2 is set, even while scopeVoices is
    // 0.
    EXPECT_TRUE(dial.hasScopeSignal);
    ASSERT_EQ(dial.listItems.size(), 3u);
    EXPECT_EQ(dial.listItems[2], Text("sine"));
    EXPECT_EQ(dial.detents.values(), (std::vector<float>{0.f, 1.f})); // items 0 and 2 of 3
    // A new scope_voices takes effect only once setupParams runs again.
    dial.setProperty(Path("scope_voices"), Value(4.f));
    dial.setupParams();
    EXPECT_EQ(dial.scopeVoices, 4);
}

TEST(DialSignals, ScopeFramesMainSignalAndOffCases)
{
    Dial dial({{"param", "f/cutoff"}, {"signal_name", "f/cutoff"}, {"signal_name_2", "f/scope"}, {"scope_voices", 2.f}});
    dial.params.addDescription(Path("f/cutoff"), makeValueTree({{"range", Value({0.f, 10.f})}}));
    dial.setupParams();
    const Symbol scopeName("f/scope"), mainName("f/cutoff");

    dial.dirty = false;
    dial.processSignal(Value({1.f, 2.f, 3.f, 4.f, 5.f}), scopeName); // 5 floats, 2 voices: one frame
    EXPECT_TRUE(dial.scope.ready());
    EXPECT_TRUE(dial.dirty);
    EXPECT_EQ(dial.scope.lowAvailable(0), 1u);
    // The reading of 0.4 is a raw 4 normalized through the 0..10 range.
    EXPECT_FLOAT_EQ(dial.scope.lastHigh(1), 0.4f);

    dial.dirty = false;
    dial.processSignal(Value({5.f}), mainName);
    // The main signal is stored normalized: 5 in 0..10 gives 0.5, and the change marks the dial
    // dirty.
    EXPECT_FLOAT_EQ(dial.signalValue, 0.5f);
    EXPECT_TRUE(dial.dirty);
    dial.dirty = false;
    dial.processSignal(Value({5.0005f}), mainName); // within 1e-4 normalized
    EXPECT_FALSE(dial.dirty);
    dial.processSignal(Value(7.f), mainName);       // not a float array
    dial.processSignal(Value(std::vector<float>{}), mainName);
    // Neither the plain float nor the empty array replaced the stored 0.5.
    EXPECT_FLOAT_EQ(dial.signalValue, 0.5f);

    // "anim_lfos" off: the value is kept but the dial is not redrawn for it.
    PropertyTree theme = makeValueTree({{"anim_lfos", false}});
    DrawContext context;
    context.drawingProperties = &theme;
    // The dial only learns that anim_lfos is off through this animate call with the theme.
    dial.animate(16, context);
    dial.dirty = false;
    dial.processSignal(Value({8.f}), mainName);
    EXPECT_FLOAT_EQ(dial.signalValue, 0.8f);
    EXPECT_FALSE(dial.dirty);

    // Without a valid "scope_voices" a scope signal changes nothing, and is
    // not taken for the main signal either.
    Dial off({{"param", "f/cutoff"}, {"signal_name_2", "f/scope"}, {"scope_voices", 0.f}});
    // This dial has no range description, and scope_voices 0 leaves it without a scope.
    off.setupParams();
    off.processSignal(Value({1.f, 2.f}), scopeName);
    EXPECT_FALSE(off.scope.ready());
    // signalValue stays 0, so the scope's floats were not read as the main signal.
    EXPECT_EQ(off.signalValue, 0.f);
}

} // namespace
} // namespace kq
