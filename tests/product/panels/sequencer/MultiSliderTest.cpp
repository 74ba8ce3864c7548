// The step-value sliders: pointer and wheel gestures as message sequences, the
// fills, the live-value signal, and counts outside 1 ... 16.
#include "product/panels/sequencer/MultiSlider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/widgets/WidgetGestureFixture.h"

namespace kq
{
namespace
{

using namespace test::gestures;

// The widget (0, 0, 2, 1) at 100 pixels per grid unit: slider i spans x from
// 0.125 i to 0.125 (i + 1); y = 1 - v points at value v.
constexpr float kSliderWidth = 0.125f;
// The centre x of a slider in grid units; for example, slider 2 gives 0.25 + 0.0625 = 0.3125.
float xOf(int slider)
{
    return kSliderWidth * static_cast<float>(slider) + kSliderWidth / 2.f;
}
// 100 pixels per grid unit, a 200 × 100 view, scale 1 and no offset.
const GUICoordinates kCoordinates{100.f, Vec2(200.f, 100.f), 1.f, Vec2(0.f, 0.f)};

// The standard 2 × 1, 16-slider widget on "seq/value", merged with the case's extra properties.
std::vector<NamedValue> sliderProperties(const std::vector<NamedValue>& extra = {})
{
    return test::withExtra({{"bounds", Value({0.f, 0.f, 2.f, 1.f})}, {"param", "seq/value"}, {"num_sliders", 16}},
                           extra);
}

// Step values as the engine describes them: 0 ... 1, default 0, every step
// set to start (real units) by an engine message.
void bind(MultiSlider& s, float start)
{
    for (int i = 0; i < 16; ++i)
    {
        const Path path(("seq/value" + std::to_string(i)).c_str());
        s.params.addDescription(path, makeValueTree({{"range", Value({0.f, 1.f})}, {"default", 0.f}}));
    }
    s.setupParams();
    // Every step is set to start with the processor-update flag, after setupParams.
    for (int i = 0; i < 16; ++i)
        s.handleMessage(Message(Path("set_param") + s.sliderPath(i), Value(start), Message::kProcessorUpdate),
                        nullptr);
}

// A wheel step placed at the centre of the given slider; the rest of the step is as scroll makes
// it.
Step scrollAt(int slider, float notches)
{
    Step s = scroll(notches);
    s.x = xOf(slider);
    return s;
}

// The expected text of a set_param line for one step. Across the cases, flag 1 opens a gesture, 0
// continues it and 2 closes it.
std::string sv(int step, const char* value, int flags)
{
    return setParam(("seq/value" + std::to_string(step)).c_str(), value, flags);
}

TEST(MultiSliderGestures, SequencesBecomeMessages)
{
    // Each case holds a name, extra widget properties, the start value, the steps and the expected
    // lines; the reverse_dial_scroll case adds one more settings list. In the first case, the
    // press at y 1 gives slider 2 the value 0. The jump to slider 6 at y 0 fills sliders 3, 4 and
    // 5 along the line with 0.25, 0.5 and 0.75.
    const Sequence cases[] = {
        {"a fast drag draws a line from the last slider to the pointer", {}, 0.5f,
         {down(xOf(2), 1.f), drag(xOf(6), 0.f), up(xOf(6), 0.f)},
         {sv(2, "0", 1), sv(3, "0.25", 0), sv(4, "0.5", 0), sv(5, "0.75", 0), sv(6, "1", 0), sv(6, "1", 2)}},
        {"a drag to the left runs the sliders downwards", {}, 0.5f,
         {down(xOf(6), 0.5f), drag(xOf(4), 0.f), drag(xOf(4), 0.25f), up(xOf(4), 0.25f)},
         {sv(6, "0.5", 1), sv(5, "0.75", 0), sv(4, "1", 0), sv(4, "0.75", 0), sv(4, "0.75", 2)}},
        {"beyond the edges: slider 0 or 15, value 0 below and 1 above", {}, 0.5f,
         {down(-1.f, 2.f), up(-1.f, 2.f), down(3.f, -1.f), up(3.f, -1.f)},
         {sv(0, "0", 1), sv(0, "0", 2), sv(15, "1", 1), sv(15, "1", 2)}},
        {"a drag without a press sends nothing", {}, 0.5f, {drag(xOf(3), 0.f), up(xOf(3), 0.f)}, {}},
        {"double-click release resets the slider under the pointer, then closes the dragged one", {}, 0.5f,
         {down(xOf(2), 0.25f), drag(xOf(3), 0.25f), up(xOf(5), 0.25f, GUIEvent::kDoubleClick)},
         {sv(2, "0.75", 1), sv(3, "0.75", 0), sv(5, "0", 0), sv(3, "0.75", 2)}},
        {"wheel: 0.01 a notch up, closed by the timer", {}, 0.5f, {scrollAt(4, 1.f), wait(100), scrollAt(4, 2.f), wait(600)},
         {sv(4, "0.51", 1), sv(4, "0.53", 0), sv(4, "0.53", 2)}},
        {"reverse_dial_scroll turns the wheel around", {}, 0.5f, {scrollAt(4, 1.f), wait(600)},
         {sv(4, "0.49", 1), sv(4, "0.49", 2)}, {{"reverse_dial_scroll", true}}},
        {"a step past 1 stores 1; a step at 1 sends nothing and does not postpone the end", {}, 0.995f,
         {scrollAt(4, 1.f), wait(300), scrollAt(4, 1.f), wait(250)}, {sv(4, "1", 1), sv(4, "1", 2)}},
        {"a press during a wheel gesture closes it before its own begin", {}, 0.5f,
         {scrollAt(4, 1.f), wait(100), down(xOf(2), 0.75f), wait(600), up(xOf(2), 0.75f)},
         {sv(4, "0.51", 1), sv(4, "0.51", 2), sv(2, "0.25", 1), sv(2, "0.25", 2)}},
        {"the wheel on another slider closes the previous slider's gesture", {}, 0.5f,
         {scrollAt(4, 1.f), scrollAt(5, -1.f), wait(600)},
         {sv(4, "0.51", 1), sv(4, "0.51", 2), sv(5, "0.49", 1), sv(5, "0.49", 2)}},
        {"the wheel inside a press belongs to the press", {}, 0.5f,
         {down(xOf(2), 0.5f), scrollAt(2, 1.f), wait(600), up(xOf(2), 0.5f)},
         {sv(2, "0.5", 1), sv(2, "0.51", 0), sv(2, "0.51", 2)}},
        {"trigger_popup: a press asks before its begin; 4 pixels of travel withdraw once", {{"trigger_popup", 1}},
         0.5f,
         {down(xOf(4), 0.5f), drag(xOf(4), 0.52f), drag(xOf(4), 0.54f), drag(xOf(4), 0.6f), up(xOf(4), 0.6f)},
         {"setup home", "do/request_popup i0", sv(4, "0.5", 1), sv(4, "0.48", 0), sv(4, "0.46", 0),
          "do/cancel_popup", sv(4, "0.4", 0), "do/cancel_popup", sv(4, "0.4", 2)}},
        {"trigger_popup: a ctrl press changes nothing; its release inside asks at once", {{"trigger_popup", 1}},
         0.5f, {down(xOf(4), 0.5f, 2), up(xOf(4), 0.5f, 2)}, {"setup home", "do/request_popup i1"}},
        {"trigger_popup: a ctrl press released outside withdraws", {{"trigger_popup", 1}}, 0.5f,
         {down(xOf(4), 0.5f, 2), up(3.f, 0.5f, 2)}, {"do/cancel_popup"}},
        {"trigger_popup: a ctrl press leaves a wheel gesture to its timer", {{"trigger_popup", 1}}, 0.5f,
         {scrollAt(4, 1.f), down(xOf(4), 0.5f, 2), up(xOf(4), 0.5f, 2), wait(600)},
         {sv(4, "0.51", 1), "setup home", "do/request_popup i1", sv(4, "0.51", 2)}},
    };
    // Each case gets a new slider, bound at that case's start value.
    expectSequences(cases, kCoordinates, [](const Sequence& c, const DrawContext&) {
        auto slider = std::make_unique<MultiSlider>(sliderProperties(c.properties));
        bind(*slider, c.start);
        return slider;
    });
}

// The popup set-up names the pressed slider and its rectangle.
TEST(MultiSliderGestures, PopupRequestTargetsThePressedSlider)
{
    MultiSlider slider(sliderProperties({{"trigger_popup", 1}}));
    bind(slider, 0.f);
    GUIEvent e;
    e.type = Symbol("down");
    e.position = Vec2(xOf(9), 0.5f);
    // A single press with trigger_popup set; the fourth and fifth messages carry the popup's
    // parameter and rectangle.
    const MessageList out = slider.processGUIEvent(kCoordinates, e, DrawContext{});
    ASSERT_GE(out.size(), 5u);
    EXPECT_EQ(out[3].address, Path("do/set_popup_prop/modal_param"));
    EXPECT_EQ(out[3].value, Value(Text("seq/value9")));
    // Slider 9's rectangle starts at 9 × 0.125 = 1.125 and is one slider wide and the full height.
    EXPECT_EQ(out[4].value, Value({9.f * kSliderWidth, 0.f, kSliderWidth, 1.f}));
}

TEST(MultiSliderGestures, WheelGestureEndsAboutHalfASecondAfterItsLastStep)
{
    test::FakeTimerClock clock;
    MultiSlider slider(sliderProperties());
    bind(slider, 0.5f);
    DrawContext context;
    EXPECT_EQ(runSteps(slider, clock, {scrollAt(7, 1.f), wait(100), scrollAt(7, 1.f), wait(100), scrollAt(7, 1.f)},
                       kCoordinates, context),
              (Lines{sv(7, "0.51", 1), sv(7, "0.52", 0), sv(7, "0.53", 0)}));
    // 480 ms after the last step, the gesture is still open; 60 ms later (540 ms in all) the end
    // message arrives.
    EXPECT_EQ(runSteps(slider, clock, {wait(480)}, kCoordinates, context), Lines{});
    EXPECT_EQ(runSteps(slider, clock, {wait(60)}, kCoordinates, context), Lines{sv(7, "0.53", 2)});
}

// Out-of-range counts become 1 ... 16; every gesture, signal and drawing then
// stays inside the step arrays (ASan watches the writes).
TEST(MultiSliderCounts, CountsOutsideTheRangeAreLimited)
{
    // Zero and negative counts become 1, and 40 becomes 16. NaN and a text value both give 1, and
    // 5 is kept.
    const struct
    {
        Value count;
        int expected;
    } cases[] = {{Value(0), 1}, {Value(-7), 1}, {Value(40), 16}, {Value(std::numeric_limits<float>::quiet_NaN()), 1},
                 {Value(Text("many")), 1}, {Value(5), 5}};
    for (const auto& c : cases)
    {
        test::FakeTimerClock clock;
        MultiSlider slider(sliderProperties());
        bind(slider, 0.5f);
        slider.handleMessage(Message(Path("set_prop/num_sliders"), c.count), nullptr);
        EXPECT_EQ(slider.sliderCount(), c.expected);
        // x 1.99 lies in the last of 16 sliders. For smaller counts, the first line shows the
        // press lands on the last slider that exists, at value 1 since y is 0.
        const float right = 1.99f;
        const Lines lines = runSteps(slider, clock,
                                     {down(right, 0.f), drag(-1.f, 1.f), up(-1.f, 1.f), scroll(1.f), wait(600)},
                                     kCoordinates, DrawContext{});
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), sv(c.expected - 1, "1", 1));
        // 40 floats are more than two frames for any count.
        std::vector<float> frames(40, 0.25f);
        slider.processSignal(Value(frames), Symbol("seq_values"));
        // A path beyond the count reports the rectangle of the last existing slider.
        EXPECT_EQ(slider.getBounds(Path("seq/value15")), slider.sliderRect(c.expected - 1));
        MessageList replies;
        slider.handleMessage(Message(Path("do/fill/saw")), &replies);
        EXPECT_EQ(replies.size(), c.expected == 16 ? 16u : 0u) << "fills need all sixteen sliders";
    }
}

TEST(MultiSliderParams, KnowsItsFamilyAndPlacesPopupsAtOneSlider)
{
    MultiSlider slider(sliderProperties());
    // The bare family name and the family followed by digits are known. A different prefix, a
    // different family, the parent path and a deeper path are not.
    for (const char* known : {"seq/value0", "seq/value12", "seq/value"})
        EXPECT_TRUE(slider.knowsParam(Path(known))) << known;
    for (const char* unknown : {"seq/values3", "seq/pulse3", "seq", "seq/value3/lock"})
        EXPECT_FALSE(slider.knowsParam(Path(unknown))) << unknown;
    EXPECT_EQ(slider.getBounds(Path("seq/value3")), Rect(0.375f, 0.f, 0.125f, 1.f));
    // An index past the end (99) gives slider 15's rectangle, and the bare family gives slider
    // 0's. A path outside the family gives the whole widget.
    EXPECT_EQ(slider.getBounds(Path("seq/value99")), Rect(1.875f, 0.f, 0.125f, 1.f));
    EXPECT_EQ(slider.getBounds(Path("seq/value")), Rect(0.f, 0.f, 0.125f, 1.f));
    EXPECT_EQ(slider.getBounds(Path("osc/ratio")), Rect(0.f, 0.f, 2.f, 1.f));
}

std::vector<float> values(const MultiSlider& s)
{
    std::vector<float> v;
    for (int i = 0; i < 16; ++i)
        v.push_back(s.sliderValue(i));
    return v;
}

// The holder owns the slider and the raw pointer is returned for convenience. Step i is set to i /
// 16.
MultiSlider* rampedSlider(std::unique_ptr<MultiSlider>& holder)
{
    holder = std::make_unique<MultiSlider>(sliderProperties());
    bind(*holder, 0.f);
    for (int i = 0; i < 16; ++i) // v[i] = i / 16
        holder->handleMessage(Message(Path("set_param") + holder->sliderPath(i), Value(static_cast<float>(i) / 16.f)),
                              nullptr);
    return holder.get();
}

TEST(MultiSliderFill, PatternsRewriteAllSixteenAsOneGesture)
{
    std::vector<float> square(16, 0.f), saw, x2, div2, invert, normalize, ramp;
    for (int j = 0; j < 16; ++j)
    {
        const float fj = static_cast<float>(j);
        // Worked expectations from the ramp v[j] = j / 16. Square is 0 for the first eight steps
        // and 1 for the rest. Saw is j / 15. x2 reads the ramp at double speed, wrapping at 16.
        // Invert is 1 − v. Normalize divides by the largest value, 15/16.
        if (j >= 8) square[static_cast<size_t>(j)] = 1.f;
        ramp.push_back(fj / 16.f);
        saw.push_back(fj / 15.f);
        x2.push_back(static_cast<float>((2 * j) % 16) / 16.f);
        invert.push_back(1.f - fj / 16.f);
        normalize.push_back(fj / 15.f); // the largest, 15/16, becomes 1
    }
    for (int j = 0; j < 16; ++j) // halves between the first eight, the last back to the first
        div2.push_back(j % 2 == 0 ? static_cast<float>(j / 2) / 16.f
                                  : j == 15 ? (7.f / 16.f + 0.f) / 2.f : (static_cast<float>(j) / 2.f) / 16.f);
    const struct
    {
        const char* pattern;
        std::vector<float> expected;
    } cases[] = {{"square", square}, {"saw", saw},         {"x2", x2},           {"div2", div2},
                 {"invert", invert}, {"normalize", normalize}, {"unknown", ramp}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pattern);
        std::unique_ptr<MultiSlider> holder;
        MultiSlider* s = rampedSlider(holder);
        MessageList replies;
        s->handleMessage(Message(Path("do/fill") + Path(c.pattern)), &replies);
        const std::vector<float> got = values(*s);
        for (size_t j = 0; j < 16; ++j)
            EXPECT_NEAR(got[j], c.expected[j], 1e-6f) << "step " << j;
        // An unknown pattern leaves the ramp as it was and sends no replies.
        if (std::string(c.pattern) == "unknown")
        {
            EXPECT_TRUE(replies.empty());
            continue;
        }
        ASSERT_EQ(replies.size(), 16u);
        for (int j = 0; j < 16; ++j)
        {
            const Message& m = replies[static_cast<size_t>(j)];
            EXPECT_EQ(m.address, Path("set_param") + s->sliderPath(j));
            EXPECT_NEAR(m.value.getFloatValue(), c.expected[static_cast<size_t>(j)], 1e-6f);
            // The sixteen replies form one gesture: begin on step 0, end on step 15 and 0 between.
            EXPECT_EQ(m.flags, j == 0 ? 1 : j == 15 ? 2 : 0);
        }
    }
}

TEST(MultiSliderFill, SineNormalizeOfZeroAndOtherHeads)
{
    MultiSlider s(sliderProperties());
    bind(s, 0.f);
    MessageList replies;
    s.handleMessage(Message(Path("do/fill/normalize")), &replies);
    EXPECT_EQ(replies.size(), 16u) << "all zero: unchanged, still sixteen messages";
    EXPECT_EQ(values(s), std::vector<float>(16, 0.f));

    // The expected sine values are 0.5 at step 0, 0 at step 4, 0.5 at step 8 and 1 at step 12,
    // i.e. 0.5 − 0.5 sin(2π j / 16).
    s.handleMessage(Message(Path("do/fill/sine")), nullptr); // no reply list: values only
    EXPECT_NEAR(s.sliderValue(0), 0.5f, 1e-6f);
    EXPECT_NEAR(s.sliderValue(4), 0.f, 1e-6f);
    EXPECT_NEAR(s.sliderValue(8), 0.5f, 1e-6f);
    EXPECT_NEAR(s.sliderValue(12), 1.f, 1e-6f);

    const std::vector<float> before = values(s);
    replies.clear();
    // Addresses with no pattern, or not under do/fill, change no value and send no reply.
    for (const char* address : {"do/fill", "do/sine", "view/fill/sine", "set_prop"})
        s.handleMessage(Message(Path(address)), &replies);
    EXPECT_TRUE(replies.empty());
    EXPECT_EQ(values(s), before);
}

TEST(MultiSliderFill, RandomRepeatsFromConstructionAndMovesOn)
{
    // Two new sliders give the same first random fill, so the generator starts from a fixed state
    // at construction.
    MultiSlider a(sliderProperties()), b(sliderProperties());
    bind(a, 0.f);
    bind(b, 0.f);
    a.handleMessage(Message(Path("do/fill/random")), nullptr);
    b.handleMessage(Message(Path("do/fill/random")), nullptr);
    const std::vector<float> first = values(a);
    EXPECT_EQ(first, values(b));
    int zeros = 0;
    for (float v : first)
    {
        EXPECT_GE(v, 0.f);
        EXPECT_LT(v, 1.f);
        zeros += v == 0.f;
    }
    // Across 16 steps, between 4 and 12 of the values are exactly 0.
    EXPECT_GE(zeros, 4);
    EXPECT_LE(zeros, 12);
    a.handleMessage(Message(Path("do/fill/random")), nullptr);
    EXPECT_NE(values(a), first) << "the generator carries over to the next fill";
}

TEST(MultiSliderSignal, BandsFromTheFramesOfOneDelivery)
{
    MultiSlider s(sliderProperties({{"signal_name", "seq_values"}}));
    bind(s, 0.f);
    ASSERT_TRUE(s.hasSignal);
    // 53 floats: three full frames and 5 extra values. Only whole frames are read.
    std::vector<float> frames(16 * 3 + 5, 0.f); // three frames and a partial one
    for (int i = 0; i < 16; ++i)
    {
        frames[static_cast<size_t>(i)] = 0.5f;
        frames[static_cast<size_t>(16 + i)] = i == 2 ? 2.f : 0.25f; // beyond the range: 1
        frames[static_cast<size_t>(32 + i)] = 0.75f;
    }
    frames[16 * 3] = 0.f; // the partial frame is not read
    s.dirty = false;
    s.processSignal(Value(frames), Symbol("seq_values"));
    EXPECT_TRUE(s.dirty);
    EXPECT_FLOAT_EQ(s.signalLow[0], 0.25f);
    // Slider 0 takes 0.5, 0.25 and 0.75 across the frames: low 0.25, high 0.75 and last 0.75.
    // Slider 2's 2 is limited to 1.
    EXPECT_FLOAT_EQ(s.signalHigh[0], 0.75f);
    EXPECT_FLOAT_EQ(s.signalLast[0], 0.75f);
    EXPECT_FLOAT_EQ(s.signalHigh[2], 1.f);

    s.dirty = false;
    s.processSignal(Value(frames), Symbol("seq_values"));
    EXPECT_FALSE(s.dirty) << "an unchanged delivery";
    // Fewer than 16 floats are ignored, and signalLast keeps its value.
    s.processSignal(Value(std::vector<float>(15, 0.9f)), Symbol("seq_values"));
    EXPECT_FALSE(s.dirty) << "shorter than one frame";
    EXPECT_FLOAT_EQ(s.signalLast[0], 0.75f);

    PropertyTree theme = makeValueTree({{"anim_lfos", false}, {"anim_signals", true}});
    DrawContext context;
    context.drawingProperties = &theme;
    // After animate with anim_lfos off, a new delivery still updates signalLast but does not set
    // dirty.
    s.animate(16, context);
    s.dirty = false;
    s.processSignal(Value(std::vector<float>(16, 0.1f)), Symbol("seq_values"));
    EXPECT_FALSE(s.dirty) << "without LFO animation a change does not redraw by itself";
    EXPECT_FLOAT_EQ(s.signalLast[0], 0.1f);
}

} // namespace
} // namespace kq
