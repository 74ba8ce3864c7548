/*
 * Drives a LinearSlider on "delay/mix" through gesture sequences and checks the messages it sends
 * back. It then checks its parameter bookkeeping, its signal handling and how a view gives it the
 * mouse capture. The gesture table goes to expectSequences together with kCoordinates and
 * makeSlider, so a slider can be built from each case's properties and start value. The other
 * tests build sliders directly and set them up by hand: addDescription before setupParams, then
 * messages or signals.
 */
#include "gui/widgets/controls/LinearSlider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/widgets/WidgetGestureFixture.h"

namespace kq
{
namespace
{

using namespace test::gestures;
using Case = Sequence; // start: the real value, delivered as a "set_param" message

// The slider (0, 0, 2, 0.5) at 100 pixels per grid unit shows "delay/mix" over
// 0..10 (default 5): x = 0.2 grid units is 10 % of its width.
const GUICoordinates kCoordinates{100.f, Vec2(200.f, 50.f), 1.f, Vec2(0.f, 0.f)};

// Merges the case's properties with the fixed bounds and param, describes "delay/mix" as 0..10,
// runs setupParams, then delivers c.start as a processor update. With this range a press at x =
// 0.6 is 30 % of the 2-unit width and gives the real value 3, which is the first reply of the
// first case.
std::unique_ptr<LinearSlider> makeSlider(const Case& c, const DrawContext& context)
{
    auto slider = std::make_unique<LinearSlider>(
        test::withExtra({{"bounds", Value({0.f, 0.f, 2.f, 0.5f})}, {"param", "delay/mix"}}, c.properties));
    slider->params.addDescription(Path("delay/mix"), makeValueTree({{"range", Value({0.f, 10.f})}}));
    slider->setupParams();
    slider->handleMessage(Message(Path("set_param/delay/mix"), Value(c.start), Message::kProcessorUpdate),
                          nullptr);
    slider->animate(16, context); // takes the theme's scroll direction, as every frame does
    return slider;
}

// Every expected message in the table is a set_param for "delay/mix" with the value as text. As
// the cases show, flag 1 marks the first message of a gesture, 0 those in between and 2 the last.
std::string sp(const char* value, int flags)
{
    return setParam("delay/mix", value, flags);
}

TEST(LinearSliderGestures, SequencesBecomeMessages)
{
    // Detents in real units; on the 0..10 range they sit at normalized 0, 0.5 and 1.
    const Value detents3 = Value({0.f, 5.f, 10.f});
    // Thirteen notches at 0.02 each move 0.26 normalized, from the start value 5 (0.5) to 0.76,
    // real 7.6, which the case expects snapped to 10. The 400 ms wait lets the run end and send
    // its closing message.
    std::vector<Step> thirteenNotches(13, scroll(1.f));
    thirteenNotches.push_back(wait(400));
    // Each case gives a name, extra properties, the start value, the steps and the expected
    // replies, plus an optional last list used by the reverse_dial_scroll case. Shift makes a 10 %
    // drag worth 0.1, so 3 becomes 3.1. A plain notch adds 0.4 real (0.04 normalized), and
    // reversed it gives 5 − 0.4 = 4.6. A press at 0.5 is 2.5, equally far from the detents 0 and
    // 5, and takes 0. In the popup cases y moves 0.06 units (6 pixels), which withdraws the
    // request, or 0.05 units (5 pixels), which keeps it.
    const Case cases[] = {
        {"press at 30 %, drag to 40 %", {}, 0.f,
         {down(0.6f, 0.25f), drag(0.8f, 0.25f), up(0.8f, 0.25f)}, {sp("3", 1), sp("4", 0), sp("4", 2)}},
        {"shift drags a tenth", {}, 0.f,
         {down(0.6f, 0.25f, 1), drag(0.8f, 0.25f, 1), up(0.8f, 0.25f, 1)},
         {sp("3", 1), sp("3.1", 0), sp("3.1", 2)}},
        {"press beyond the ends clamps", {}, 5.f,
         {down(2.5f, 0.25f), up(2.5f, 0.25f), down(-1.f, 0.25f), up(-1.f, 0.25f)},
         {sp("10", 1), sp("10", 2), sp("0", 1), sp("0", 2)}},
        {"a drag that does not move x sends nothing", {}, 0.f,
         {down(0.6f, 0.25f), drag(0.6f, 0.45f), up(0.6f, 0.45f)}, {sp("3", 1), sp("3", 2)}},
        {"detents: a press snaps to the nearest", {{"detents", detents3}}, 0.f,
         {down(0.6f, 0.25f), up(0.6f, 0.25f)}, {sp("5", 1), sp("5", 2)}},
        {"detents: equal distances take the lower", {{"detents", detents3}}, 10.f,
         {down(0.5f, 0.25f), up(0.5f, 0.25f)}, {sp("0", 1), sp("0", 2)}},
        {"detents: a quarter of the width moves half a gap up", {{"detents", detents3}}, 0.f,
         {down(1.f, 0.25f), drag(1.5f, 0.25f), up(1.5f, 0.25f)}, {sp("5", 1), sp("10", 0), sp("10", 2)}},
        {"double click's second release sets the default", {}, 9.f,
         {down(1.8f, 0.25f), up(1.8f, 0.25f), down(1.8f, 0.25f, 8), up(1.8f, 0.25f, 8)},
         {sp("9", 1), sp("9", 2), sp("9", 1), sp("5", 2)}},
        {"wheel: 1, 0, then 2 about 250 ms after the last notch", {}, 0.f,
         {scroll(1.f), wait(50), scroll(1.f), wait(240), wait(60)}, {sp("0.4", 1), sp("0.8", 0), sp("0.8", 2)}},
        {"wheel with shift moves 0.004", {}, 0.f, {scroll(1.f, 1), wait(400)}, {sp("0.04", 1), sp("0.04", 2)}},
        {"reverse_dial_scroll", {}, 5.f, {scroll(1.f), wait(400)}, {sp("4.6", 1), sp("4.6", 2)},
         {{"reverse_dial_scroll", true}}},
        {"wheel with detents: 0.02 a notch, snapped", {{"detents", detents3}}, 5.f, thirteenNotches,
         {sp("10", 1), sp("10", 2)}},
        {"a press ends the wheel run first and cancels its end", {}, 0.f,
         {scroll(1.f), wait(100), down(0.6f, 0.25f), wait(400), up(0.6f, 0.25f)},
         {sp("0.4", 1), sp("0.4", 2), sp("3", 1), sp("3", 2)}},
        {"trigger_popup: press asks, drag of 6 pixels withdraws", {{"trigger_popup", 1}}, 0.f,
         {down(0.6f, 0.2f), drag(0.6f, 0.26f), up(0.6f, 0.26f)},
         {"setup home", "do/request_popup i0", sp("3", 1), "do/cancel_popup", sp("3", 2), "do/cancel_popup"}},
        {"trigger_popup: a drag of 5 pixels keeps the request", {{"trigger_popup", 1}}, 0.f,
         {down(0.6f, 0.2f), drag(0.6f, 0.25f), up(0.6f, 0.25f)},
         {"setup home", "do/request_popup i0", sp("3", 1), sp("3", 2), "do/cancel_popup"}},
        {"trigger_popup: ctrl click asks at release", {{"trigger_popup", 1}}, 2.f,
         {down(0.6f, 0.25f, 2), up(0.6f, 0.25f, 2)}, {"setup home", "do/request_popup i1"}},
        {"locked: the badge opens the locks page", {{"locked", true}}, 2.f,
         {down(1.f, 0.25f), up(1.f, 0.25f)}, {"ack", "setup locks", "do/request_popup i1"}},
        {"locked: beside the badge the slider works", {{"locked", true}}, 2.f,
         {down(0.6f, 0.25f), up(0.6f, 0.25f)}, {sp("3", 1), sp("3", 2)}},
        {"disabled: nothing", {{"enabled", false}}, 2.f,
         {down(0.6f, 0.25f), drag(1.f, 0.25f), up(1.f, 0.25f), scroll(1.f), wait(400)}, {}},
    };
    expectSequences(cases, kCoordinates, makeSlider);
}

// Both "param" and "scope_voices_param" count as known paths, while a prefix of one does not.
TEST(LinearSliderParams, MessagesSetUpAndKnowsParam)
{
    LinearSlider slider({{"param", "delay/mix"}, {"scope_voices_param", "input/voices"},
                         {"signal_name_2", "delay/scope"}, {"scope_voices", 17.f}});
    EXPECT_TRUE(slider.knowsParam(Path("delay/mix")));
    EXPECT_TRUE(slider.knowsParam(Path("input/voices")));
    EXPECT_FALSE(slider.knowsParam(Path("delay")));
    slider.params.addDescription(Path("delay/mix"), makeValueTree({{"range", Value({0.f, 10.f})}}));
    slider.setupParams();
    EXPECT_EQ(slider.scopeVoices, 0); // 17 is out of range

    // A set_param of 2 on the 0..10 range sets workingValue to the normalized 0.2, while a
    // set_param on the voices path is only stored in params.
    slider.handleMessage(Message(Path("set_param/delay/mix"), Value(2.f)), nullptr);
    EXPECT_FLOAT_EQ(slider.workingValue, 0.2f);
    slider.handleMessage(Message(Path("set_param/input/voices"), Value(6.f)), nullptr);
    EXPECT_FLOAT_EQ(slider.workingValue, 0.2f); // the voice count leaves it alone
    EXPECT_EQ(slider.params.getRealValue(Path("input/voices")), Value(6.f));
    // Cleared first so the check below sees only what set_prop does.
    slider.dirty = false;
    slider.handleMessage(Message(Path("set_prop/scope_voices"), Value(16.f)), nullptr);
    EXPECT_TRUE(slider.dirty);
    // The new scope_voices value is read back after setupParams runs again; 16 is accepted where
    // 17 was not.
    slider.setupParams();
    EXPECT_EQ(slider.scopeVoices, 16);
}

TEST(LinearSliderSignals, MainSignalHistoryAndScopeFrames)
{
    LinearSlider slider({{"param", "delay/mix"}, {"signal_name", "delay/mix_mod"},
                         {"signal_name_2", "delay/scope"}, {"scope_voices", 2.f}});
    slider.params.addDescription(Path("delay/mix"), makeValueTree({{"range", Value({0.f, 10.f})}}));
    slider.setupParams();

    // 70 samples, 0, 0.1 … 6.9. The history keeps the newest 64 (samples 6 to 69), each divided by
    // the 10-unit range, so 0.6 becomes 0.06 and 6.9 becomes 0.69.
    std::vector<float> values(70);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i) / 10.f;
    slider.dirty = false;
    slider.processSignal(Value(values), Symbol("delay/mix_mod"));
    EXPECT_EQ(slider.signalCount, 64);
    EXPECT_FLOAT_EQ(slider.signalHistory[0], 0.06f); // the newest 64 of 70, normalized
    EXPECT_FLOAT_EQ(slider.signalHistory[63], 0.69f);
    EXPECT_FLOAT_EQ(slider.signalValue, 0.69f);
    EXPECT_TRUE(slider.dirty);

    slider.dirty = false;
    // 6.9005 differs from the last value by 0.0005 real (0.00005 normalized), so the widget stays
    // clean while signalCount drops to this one sample.
    slider.processSignal(Value({6.9005f}), Symbol("delay/mix_mod")); // within 1e-4
    EXPECT_EQ(slider.signalCount, 1);
    EXPECT_FALSE(slider.dirty);
    // An empty vector and a signal under another name both leave signalCount at 1.
    slider.processSignal(Value(std::vector<float>{}), Symbol("delay/mix_mod"));
    slider.processSignal(Value({1.f}), Symbol("other/signal"));
    EXPECT_EQ(slider.signalCount, 1);

    // Five samples under the signal_name_2 name go to the scope, with scope_voices set to 2.
    slider.processSignal(Value({1.f, 2.f, 3.f, 4.f, 5.f}), Symbol("delay/scope"));
    EXPECT_TRUE(slider.scope.ready());
    EXPECT_EQ(slider.scope.lowAvailable(1), 1u);
    EXPECT_FLOAT_EQ(slider.scope.lastLow(1), 0.3f);
    EXPECT_EQ(slider.signalCount, 1); // a scope signal is not the main signal
}

// With "trigger_popup" set, a press at (1.5, 1.2), inside the bounds from (1, 1) to (3, 1.5), has
// a reply, which the helper requires before the view gives the slider the capture.
TEST(LinearSliderInView, TakesTheCaptureOnlyWithANonEmptyDownReply)
{
    OneWidgetView v;
    LinearSlider* slider = v.view.addWidget<LinearSlider>(
        Path("slider"), {{"bounds", Value({1.f, 1.f, 2.f, 0.5f})}, {"param", "delay/mix"}, {"trigger_popup", 1}});
    ASSERT_NE(slider, nullptr);
    v.expectCaptureOnlyWithADownReply(slider, Vec2(1.5f, 1.2f));
}

} // namespace
} // namespace kq
