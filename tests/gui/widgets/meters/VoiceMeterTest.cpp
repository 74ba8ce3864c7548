// VoiceMeter and kq::VoiceDots: what they take from their signals, where their
// cells and dots fall, and the meter's colour ramp read back from pixels.
#include "gui/widgets/meters/VoiceDots.h"
#include "gui/widgets/meters/VoiceMeter.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tests/gui/widgets/WidgetTestRig.h"

using namespace kq;
using namespace kq::test;

namespace
{
// Wraps a list of floats as the float-array Value that processSignal takes.
Value samples(std::initializer_list<float> values)
{
    return Value(std::vector<float>(values));
}

// Runs setupParams before sending the voice count as a set_param message, so the count arrives
// after the meter's parameters exist.
void setVoices(VoiceMeter& meter, float voices)
{
    meter.setupParams();
    meter.handleMessage(Message(Path("set_param/input/voices"), Value(voices)), nullptr);
}

TEST(VoiceMeterSignal, TakesTheNewestChannels)
{
    VoiceMeter meter{{"param", "input/voices"}, {"signal_channels", 4}};
    // The -1 fill marks every level so the checks can tell which slots a signal wrote and which it
    // left alone.
    meter.levels.fill(-1.f);
    meter.setDirty(false);
    // Two frames of four channels: the second frame is the newest.
    meter.processSignal(samples({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f}),
                        Symbol("input_envs"));
    // With four channels, the eight samples form two frames; only the last four values, 0.5 to
    // 0.8, land in levels 0 to 3.
    EXPECT_TRUE(meter.dirty);
    EXPECT_EQ(meter.levels[0], 0.5f);
    EXPECT_EQ(meter.levels[3], 0.8f);
    EXPECT_EQ(meter.levels[4], -1.f) << "levels past the channels keep their values";

    // Shorter than the channel count: what there is.
    meter.processSignal(samples({0.9f, 1.f}), Symbol("input_envs"));
    // The two samples overwrite levels 0 and 1, and level 2 keeps the 0.7 from the frame before.
    EXPECT_EQ(meter.levels[0], 0.9f);
    EXPECT_EQ(meter.levels[1], 1.f);
    EXPECT_EQ(meter.levels[2], 0.7f);

    // The same levels again: nothing changes on screen, no redraw.
    meter.setDirty(false);
    // Repeating the stored levels leaves dirty false; changing level 1 from 1 to 0.5 sets it.
    meter.processSignal(samples({0.9f, 1.f}), Symbol("input_envs"));
    EXPECT_FALSE(meter.dirty);
    meter.processSignal(samples({0.9f, 0.5f}), Symbol("input_envs"));
    EXPECT_TRUE(meter.dirty);

    // No channels: nothing taken, no redraw.
    meter.setIntProperty(Path("signal_channels"), 0);
    meter.setDirty(false);
    meter.processSignal(samples({0.f}), Symbol("input_envs"));
    EXPECT_FALSE(meter.dirty);
    // Level 0 still holds the 0.9 from the earlier signal, so zero channels wrote nothing.
    EXPECT_EQ(meter.levels[0], 0.9f);

    // Not a float array, or empty: ignored.
    for (const Value& ignored : {Value(0.5f), Value("x"), Value(std::vector<float>())})
    {
        meter.setDirty(false);
        meter.processSignal(ignored, Symbol("input_envs"));
        EXPECT_FALSE(meter.dirty);
    }
}

// Counts of -3, 17 and 1000 all behave as 16 channels: of the 40 samples valued 0 to 39, the
// newest sixteen, 24 to 39, fill levels 0 to 15.
TEST(VoiceMeterSignal, ChannelCountsOutsideTheTableMeanSixteen)
{
    std::vector<float> frame(40);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<float>(i);
    for (int channels : {-3, 17, 1000})
    {
        VoiceMeter meter{{"signal_channels", channels}};
        meter.processSignal(Value(frame), Symbol("s"));
        EXPECT_EQ(meter.levels[0], 24.f) << channels;
        EXPECT_EQ(meter.levels[15], 39.f) << channels;
    }
}

// Each expected colour follows from the square root of the level: 0.0625 gives 0.25, half the way
// from rest to lit, so (0.6, 0.1, 0.1); 0.25 gives 0.5, the lit colour itself.
TEST(VoiceMeterColour, RampFromRestToLitToHalfWhite)
{
    const NVGcolor rest = nvgRGBAf(0.2f, 0.2f, 0.2f, 1.f);
    const NVGcolor lit = nvgRGBAf(1.f, 0.f, 0.f, 1.f);
    const NVGcolor white = nvgRGBAf(1.f, 1.f, 1.f, 1.f);
    // 0 reads as 0.0001: sqrt gives 0.01, 2 % of the way to the lit colour.
    EXPECT_TRUE(colorNear(VoiceMeter::cellColor(0.f, rest, lit, white),
                          nvgRGBAf(0.216f, 0.196f, 0.196f, 1.f)));
    // NaN reads the same as silence.
    EXPECT_TRUE(colorNear(VoiceMeter::cellColor(std::nanf(""), rest, lit, white),
                          nvgRGBAf(0.216f, 0.196f, 0.196f, 1.f)));
    EXPECT_TRUE(colorNear(VoiceMeter::cellColor(0.0625f, rest, lit, white),
                          nvgRGBAf(0.6f, 0.1f, 0.1f, 1.f)));
    EXPECT_TRUE(colorNear(VoiceMeter::cellColor(0.25f, rest, lit, white), lit));
    // Level 1 sits halfway from lit to white, and 7 gives that same colour, so levels past 1
    // change nothing further.
    EXPECT_TRUE(
        colorNear(VoiceMeter::cellColor(1.f, rest, lit, white), nvgRGBAf(1.f, 0.5f, 0.5f, 1.f)));
    EXPECT_TRUE(
        colorNear(VoiceMeter::cellColor(7.f, rest, lit, white), nvgRGBAf(1.f, 0.5f, 0.5f, 1.f)));
}

// The theme's panel_bg is the rest colour; a meter's color property may name a theme entry, as
// "lit" does, or give an rgba value directly.
class VoiceMeterDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.theme = makeValueTree({{"panel_bg", rgba(0.2f, 0.2f, 0.2f, 1.f)},
                                   {"mark", rgba(0.f, 0.f, 1.f, 0.8f)},
                                   {"lit", rgba(0.f, 1.f, 0.f, 1.f)}});
    }
    // Returns only the fill calls recorded by the rig's last draw.
    std::vector<RecordedCall> fills() const { return rig.rec.callsOf(RecordedCall::Kind::fill); }
    RecordingRig rig;
};

TEST_F(VoiceMeterDrawing, CentredCellsForTheVoiceCount)
{
    // 0.75 × 0.125 units at 64 pixels: 48 × 8. Three cells: c = 48 / 3.5,
    // width 13, gap 1, pitch 14, height 4; the row starts at 24 - 6.5 - 14.
    VoiceMeter meter{{"bounds", Value({0.f, 0.f, 0.75f, 0.125f})},
                     {"param", "input/voices"},
                     {"signal_channels", 8},
                     {"color", "lit"}};
    setVoices(meter, 3.f);
    meter.processSignal(samples({1, 1, 1, 1, 1, 1, 1, 1}), Symbol("input_envs"));
    rig.draw(meter, 64.f);
    ASSERT_EQ(fills().size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        const auto b = fills()[i].bounds;
        // Cell i spans 3.5 + 14·i to that plus 13; for i = 2, from 31.5 to 44.5.
        EXPECT_FLOAT_EQ(b[0], 3.5f + 14.f * i);
        EXPECT_FLOAT_EQ(b[2], 3.5f + 14.f * i + 13.f);
        // The 4-pixel cells sit centred in the 8-pixel height, from y 2 to 6.
        EXPECT_FLOAT_EQ(b[1], 2.f);
        EXPECT_FLOAT_EQ(b[3], 6.f);
    }
    // No voices, or no value at all: nothing.
    setVoices(meter, 0.f);
    EXPECT_TRUE(rig.draw(meter, 64.f).empty());
    // This meter never receives a voice count, so it draws no cells.
    VoiceMeter unset{{"bounds", Value({0.f, 0.f, 0.75f, 0.125f})}, {"param", "input/voices"}};
    EXPECT_TRUE(rig.draw(unset, 64.f).empty());
}

TEST_F(VoiceMeterDrawing, MoreVoicesThanLevelsStayInsideTheTable)
{
    // 20 voices, 16 levels: the cells past the table are at rest.
    VoiceMeter meter{
        {"bounds", Value({0.f, 0.f, 4.f, 0.25f})}, {"param", "input/voices"}, {"color", "lit"}};
    setVoices(meter, 20.f);
    // Setting all sixteen levels to 1 makes each table cell full colour; cells 16 to 19 have no
    // level and draw as if at 0.
    meter.levels.fill(1.f);
    rig.draw(meter, 64.f);
    ASSERT_EQ(fills().size(), 20u);
    const NVGcolor full = VoiceMeter::cellColor(1.f, nvgRGBAf(0.2f, 0.2f, 0.2f, 1),
                                                nvgRGBAf(0, 1, 0, 1), nvgRGBAf(1, 1, 1, 1));
    const NVGcolor rest = VoiceMeter::cellColor(0.f, nvgRGBAf(0.2f, 0.2f, 0.2f, 1),
                                                nvgRGBAf(0, 1, 0, 1), nvgRGBAf(1, 1, 1, 1));
    EXPECT_TRUE(colorNear(fills()[15].paint.innerColor, full));
    EXPECT_TRUE(colorNear(fills()[16].paint.innerColor, rest));
    EXPECT_TRUE(colorNear(fills()[19].paint.innerColor, rest));

    // A voice count beyond any width draws at most one cell per pixel; a NaN
    // count draws nothing.
    setVoices(meter, 1e9f);
    // Four units at 64 pixels make the meter 256 pixels wide, which sets this bound.
    EXPECT_LE(rig.draw(meter, 64.f).size(), 256u);
    setVoices(meter, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(rig.draw(meter, 64.f).empty());
}

TEST_F(VoiceMeterDrawing, DisabledDimsOnlyTheLitColour)
{
    VoiceMeter meter{{"bounds", Value({0.f, 0.f, 1.f, 0.25f})},
                     {"param", "input/voices"},
                     {"color", rgba(0, 1, 0, 1)},
                     {"enabled", false},
                     {"signal_channels", 2}};
    setVoices(meter, 2.f);
    meter.processSignal(samples({0.f, 0.25f}), Symbol("input_envs"));
    rig.draw(meter, 64.f);
    ASSERT_EQ(fills().size(), 2u);
    // Silence: 2 % of the way from the rest colour toward the dimmed lit colour.
    EXPECT_NEAR(fills()[0].paint.innerColor.a, 1.f + (0.25f - 1.f) * 0.02f, 1e-4);
    // Level 0.25 reaches the lit colour exactly, here green with its alpha dimmed from 1 to 0.25.
    EXPECT_TRUE(colorNear(fills()[1].paint.innerColor, nvgRGBAf(0, 1, 0, 0.25f)));
}

class VoiceMeterPixels : public PixelDrawingTest
{
protected:
    PropertyTree theme = makeValueTree({{"panel_bg", rgba(0.2f, 0.2f, 0.2f, 1.f)}});
};

TEST_F(VoiceMeterPixels, CellsShowTheRamp)
{
    // 3 × 0.5 units at 64 pixels: 192 × 32; three cells 54 wide with gaps of
    // 6, starting at x = 9, 4 pixels high from y = 14.
    VoiceMeter meter{{"bounds", Value({0.f, 0.f, 3.f, 0.5f})},
                     {"param", "input/voices"},
                     {"color", rgba(1.f, 0.f, 0.f, 1.f)},
                     {"signal_channels", 3}};
    setVoices(meter, 3.f);
    meter.processSignal(samples({0.f, 0.25f, 1.f}), Symbol("input_envs"));
    // Renders the meter over a black 192 × 32 image so the gaps and the space above the row read
    // as pure black.
    const PixelImage image = render("ramp", 192, 32, nvgRGBf(0, 0, 0),
                                    [&](NVGcontext* nvg)
                                    {
                                        DrawContext dc;
                                        dc.vg = nvg;
                                        dc.drawingProperties = &theme;
                                        dc.coordinates = gridOf(64.f);
                                        meter.draw(dc);
                                    });
    // The rest grey 0.2 moved 2 % toward red gives 0.216 and 0.196, about 55 and 50 out of 255.
    EXPECT_TRUE(pixelNear(image, 36, 16, {55, 50, 50, 255}, 2)) << "at rest";
    EXPECT_TRUE(pixelNear(image, 96, 16, {255, 0, 0, 255}, 2)) << "lit";
    // Halfway from red to white puts green and blue at 0.5, about 128.
    EXPECT_TRUE(pixelNear(image, 156, 16, {255, 128, 128, 255}, 2)) << "halfway to white";
    // Cell 0 covers x 9 to 63 and cell 1 starts at 69, so x 66 falls in the gap.
    EXPECT_TRUE(pixelNear(image, 66, 16, {0, 0, 0, 255}, 0)) << "gap";
    // Row y 12 lies above the cells, which start at y 14.
    EXPECT_TRUE(pixelNear(image, 96, 12, {0, 0, 0, 255}, 0)) << "above the row";
}

// An absent count gives 8; 0 rises to 1 and 12 falls to 8, so the count stays between 1 and 8.
TEST(VoiceDotsSetup, DotCountClamped)
{
    struct Case
    {
        int numDots; // -1: absent
        int expected;
    };
    for (const Case k : {Case{-1, 8}, Case{0, 1}, Case{1, 1}, Case{5, 5}, Case{12, 8}})
    {
        VoiceDots dots{{"signal_name", "voice_awake"}};
        if (k.numDots >= 0) dots.setIntProperty(Path("num_dots"), k.numDots);
        dots.setupParams();
        EXPECT_EQ(dots.numDots, k.expected) << k.numDots;
        // Setting up the dots registers no parameter under the signal's name.
        EXPECT_EQ(dots.params.findDescription(Path("voice_awake")), nullptr);
    }
}

TEST(VoiceDotsSignal, NewestElementsWakeDots)
{
    VoiceDots dots{{"num_dots", 3}};
    dots.setupParams();
    dots.setDirty(false);
    // With three dots only the last three values count, and of those 0.6 wakes a dot while 0 and
    // 0.5 do not.
    dots.processSignal(samples({1, 1, 1, 0.f, 0.6f, 0.5f}), Symbol("voice_awake"));
    EXPECT_TRUE(dots.dirty);
    // Entries past the dot count stay false in the eight-slot array.
    EXPECT_EQ(dots.awake, (std::array<bool, 8>{false, true, false}));

    dots.setDirty(false);
    dots.processSignal(samples({0.f, 0.6f, 0.5f}), Symbol("voice_awake"));
    EXPECT_FALSE(dots.dirty) << "no change, no redraw";
    // Unlike VoiceMeter, which takes whatever samples it gets, the dots drop a signal shorter than
    // their count.
    dots.processSignal(samples({1.f, 1.f}), Symbol("voice_awake"));
    EXPECT_FALSE(dots.dirty) << "shorter than the dot count: ignored";
    dots.processSignal(Value(1.f), Symbol("voice_awake"));
    EXPECT_FALSE(dots.dirty);

    // A count stored out of range is clamped where it is used.
    dots.numDots = 40;
    std::vector<float> many(40, 1.f);
    // The stored 40 is used as 8, so all eight dots wake from the newest eight ones.
    dots.processSignal(Value(many), Symbol("voice_awake"));
    EXPECT_EQ(dots.awake, (std::array<bool, 8>{true, true, true, true, true, true, true, true}));
    dots.numDots = -2;
    // After this one-sample signal every dot is asleep.
    dots.processSignal(samples({0.f}), Symbol("voice_awake"));
    EXPECT_EQ(dots.awake, (std::array<bool, 8>{}));
}

TEST(VoiceDotsDrawing, DotsSpreadAcrossAtFullOrHalfStrength)
{
    RecordingRig rig;
    rig.theme = makeValueTree({{"mark", rgba(0.f, 0.f, 0.f, 0.8f)}});
    // 2 × 0.25 units at 48 pixels: 96 × 12, four dots 24 apart, radius 1.
    VoiceDots dots{{"bounds", Value({0.f, 0.f, 2.f, 0.25f})}, {"num_dots", 4}, {"opacity", 0.5f}};
    dots.setupParams();
    dots.processSignal(samples({1, 0, 0, 1}), Symbol("voice_awake"));
    const auto calls = rig.draw(dots, 48.f);
    ASSERT_EQ(calls.size(), 4u);
    // Awake dots get the mark alpha 0.8 times the opacity 0.5, that is 0.4; sleeping dots get half
    // of it, 0.2.
    const float alphas[] = {0.4f, 0.2f, 0.2f, 0.4f};
    for (int i = 0; i < 4; ++i)
    {
        const auto b = calls[i].bounds;
        // The 96 pixels split into four 24-pixel slots, and each dot sits at its slot's centre, 12
        // + 24·i.
        EXPECT_NEAR((b[0] + b[2]) / 2, 12.f + 24.f * i, 1e-3);
        EXPECT_NEAR((b[1] + b[3]) / 2, 6.f, 1e-3);
        EXPECT_NEAR(b[2] - b[0], 2.f, 1e-3);
        EXPECT_NEAR(calls[i].paint.innerColor.a, alphas[i], 1e-5);
    }
}

} // namespace
