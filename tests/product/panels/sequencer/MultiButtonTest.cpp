// The step buttons: presses and drags over the gate, accent and tie families
// as message sequences, and counts outside 1 ... 16.
#include "product/panels/sequencer/MultiButton.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/support/widgets/WidgetGestureFixture.h"
#include "tests/support/drawing/RecordingNanoVG.h"

namespace kq
{
namespace
{

using namespace test::gestures;

// The widget (0, 0, 2, 0.125): button i spans x from 0.125 i to 0.125 (i + 1).
float xOf(int step)
{
    // Returns the centre of a step; for example, step 3 gives 0.375 + 0.0625 = 0.4375.
    return 0.125f * static_cast<float>(step) + 0.0625f;
}
// kY = 0.06 is just under the middle of the 0.125-high widget, so presses land on the buttons.
constexpr float kY = 0.06f;
constexpr int kShift = GUIEvent::kShift, kCtrl = GUIEvent::kControl;
// The view scale is 100 pixels per unit over 200 × 12.5 pixels, which matches the widget's 2 ×
// 0.125 bounds exactly.
const GUICoordinates kCoordinates{100.f, Vec2(200.f, 12.5f), 1.f, Vec2(0.f, 0.f)};
const char* const kFamilies[3] = {"seq/pulse", "seq/pulse_accent", "seq/pulse_tie"};

// Registers a 0…1 range for all 48 parameters, runs setupParams, then seeds every step with start.
// The seed values are flagged kProcessorUpdate, so they arrive as engine updates rather than
// gestures.
std::unique_ptr<MultiButton> makeButtons(float start, std::vector<NamedValue> extra = {})
{
    auto b = std::make_unique<MultiButton>(test::withExtra({{"bounds", Value({0.f, 0.f, 2.f, 0.125f})},
                                                            {"param", kFamilies[0]},
                                                            {"accent_param", kFamilies[1]},
                                                            {"tie_param", kFamilies[2]},
                                                            {"num_buttons", 16}},
                                                           extra));
    for (const char* family : kFamilies)
        for (int i = 0; i < 16; ++i)
            b->params.addDescription(Path((std::string(family) + std::to_string(i)).c_str()),
                                     makeValueTree({{"range", Value({0.f, 1.f})}}));
    b->setupParams();
    for (const char* family : kFamilies)
        for (int i = 0; i < 16; ++i)
            b->handleMessage(Message(Path("set_param") + Path((std::string(family) + std::to_string(i)).c_str()),
                                     Value(start), Message::kProcessorUpdate),
                             nullptr);
    return b;
}

// Each helper formats the line that a step's parameter change produces. The flags the cases pass
// are 1 on press, 0 for each drag step, and 2 on release.
std::string gate(int step, const char* value, int flags)
{
    return setParam(("seq/pulse" + std::to_string(step)).c_str(), value, flags);
}
std::string accent(int step, const char* value, int flags)
{
    return setParam(("seq/pulse_accent" + std::to_string(step)).c_str(), value, flags);
}
std::string tie(int step, const char* value, int flags)
{
    return setParam(("seq/pulse_tie" + std::to_string(step)).c_str(), value, flags);
}

TEST(MultiButtonGestures, SequencesBecomeMessages)
{
    // Each case runs its steps against a fresh widget seeded with start and compares the emitted
    // lines in order. In the drag case, moving 2→6 fills steps 3…6, and going back to 4 repeats 6
    // before 5 and 4.
    const struct
    {
        const char* name;
        float start;
        std::vector<Step> steps;
        Lines expected;
    } cases[] = {
        {"shift toggles the accent", 0.f, {down(xOf(5), kY, kShift), up(xOf(5), kY, kShift)},
         {accent(5, "1", 1), accent(5, "1", 2)}},
        {"ctrl (or the right button) toggles the tie, with shift too", 0.f,
         {down(xOf(5), kY, kCtrl), up(xOf(5), kY, kCtrl), down(xOf(5), kY, kCtrl | kShift), up(xOf(5), kY)},
         {tie(5, "1", 1), tie(5, "1", 2), tie(5, "0", 1), tie(5, "0", 2)}},
        {"a drag paints every step it crosses, the last one again", 0.f,
         {down(xOf(2), kY), drag(xOf(6), kY), drag(xOf(4), kY), up(xOf(4), kY)},
         {gate(2, "1", 1), gate(2, "1", 0), gate(3, "1", 0), gate(4, "1", 0), gate(5, "1", 0), gate(6, "1", 0),
          gate(6, "1", 0), gate(5, "1", 0), gate(4, "1", 0), gate(4, "1", 2)}},
        {"a press on a lit step paints off", 1.f, {down(xOf(3), kY), drag(xOf(4), kY), up(xOf(4), kY)},
         {gate(3, "0", 1), gate(3, "0", 0), gate(4, "0", 0), gate(4, "0", 2)}},
        {"exactly 0.5 is off", 0.5f, {down(xOf(3), kY), up(xOf(3), kY)}, {gate(3, "1", 1), gate(3, "1", 2)}},
        {"moving inside one step sends nothing", 0.f, {down(xOf(2), kY), drag(xOf(2) + 0.05f, 1.f), up(xOf(2), kY)},
         {gate(2, "1", 1), gate(2, "1", 2)}},
        {"without a press drags and releases send nothing", 0.f, {drag(xOf(2), kY), up(xOf(2), kY)}, {}},
        {"beyond the edges: the first or the last step", 0.f,
         {down(-1.f, kY), up(-1.f, kY), down(3.f, kY), up(3.f, kY)},
         {gate(0, "1", 1), gate(0, "1", 2), gate(15, "1", 1), gate(15, "1", 2)}},
        {"a press while a gesture is open closes it first", 0.f,
         {down(xOf(2), kY), down(xOf(4), kY, kShift), up(xOf(4), kY)},
         {gate(2, "1", 1), gate(2, "1", 2), accent(4, "1", 1), accent(4, "1", 2)}},
        {"the wheel does nothing", 0.f, {scroll(1.f)}, {}},
    };
    // The factory ignores the draw context and builds the widget from the case's start value
    // alone.
    expectSequences(cases, kCoordinates, [](const auto& c, const DrawContext&) { return makeButtons(c.start); });
}

TEST(MultiButtonGestures, AFamilyChangesAloneAndEngineValuesShow)
{
    // A shift press and release should set only the accent family at step 5.
    auto b = makeButtons(0.f);
    test::FakeTimerClock clock;
    runSteps(*b, clock, {down(xOf(5), kY, kShift), up(xOf(5), kY, kShift)}, kCoordinates, DrawContext{});
    EXPECT_TRUE(b->isOn(MultiButton::kAccent, 5));
    EXPECT_FALSE(b->isOn(MultiButton::kGate, 5));
    EXPECT_FALSE(b->isOn(MultiButton::kTie, 5));
    // An engine value of 0.75 on a tie counts as on, while the exactly-0.5 case above counts as
    // off.
    b->handleMessage(Message(Path("set_param/seq/pulse_tie7"), Value(0.75f), Message::kProcessorUpdate), nullptr);
    EXPECT_TRUE(b->isOn(MultiButton::kTie, 7));
}

TEST(MultiButtonParams, KnowsTheThreeFamilies)
{
    auto b = makeButtons(0.f);
    // The bare family name "seq/pulse_tie" is also known, besides its numbered steps.
    for (const char* known : {"seq/pulse0", "seq/pulse_accent15", "seq/pulse_tie3", "seq/pulse_tie"})
        EXPECT_TRUE(b->knowsParam(Path(known))) << known;
    for (const char* unknown : {"seq/pulse_gate1", "seq/value1", "seq/pulse1/lock"})
        EXPECT_FALSE(b->knowsParam(Path(unknown))) << unknown;
    // Only the gate family is configured here, so an accent press has no family to write to.
    MultiButton bare({{"param", "seq/pulse"}});
    EXPECT_FALSE(bare.knowsParam(Path("7"))) << "an absent family knows nothing";
    test::FakeTimerClock clock;
    EXPECT_EQ(runSteps(bare, clock, {down(0.1f, kY, kShift), up(0.1f, kY, kShift)}, kCoordinates, DrawContext{}),
              Lines{}) << "a press on an absent family does nothing";
}

// Out-of-range counts become 1 ... 16; gestures and drawing then stay inside
// the step arrays (ASan watches).
TEST(MultiButtonCounts, CountsOutsideTheRangeAreLimited)
{
    // Zero, negatives, NaN and text all fall back to 1 button, 99 is capped to 16, and 4 stays 4.
    const struct
    {
        Value count;
        int expected;
    } cases[] = {{Value(0), 1},   {Value(-3), 1}, {Value(99), 16}, {Value(std::numeric_limits<float>::quiet_NaN()), 1},
                 {Value(Text("x")), 1}, {Value(4), 4}};
    for (const auto& c : cases)
    {
        auto b = makeButtons(0.f);
        b->handleMessage(Message(Path("set_prop/num_buttons"), c.count), nullptr);
        EXPECT_EQ(b->buttonCount(), c.expected);
        test::FakeTimerClock clock;
        const Lines lines =
            runSteps(*b, clock, {down(1.99f, kY), drag(-1.f, kY), up(-1.f, kY)}, kCoordinates, DrawContext{});
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), gate(c.expected - 1, "1", 1));
        EXPECT_EQ(lines.back(), gate(0, "1", 2));
        test::RecordingNanoVG rec;
        // Drawing at another scale must still record calls, with no out-of-range step access.
        b->draw(rec.drawContext(GUICoordinates{64.f, Vec2(128.f, 8.f), 1.f, Vec2(0.f, 0.f)}));
        EXPECT_FALSE(rec.calls().empty());
    }
}

} // namespace
} // namespace kq
