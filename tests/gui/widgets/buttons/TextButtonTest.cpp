// TextButton and TextButton2: presses, releases and the messages they send,
// and the text they draw.
#include "gui/widgets/buttons/TextButton.h"
#include "gui/widgets/buttons/TextButton2.h"

#include <gtest/gtest.h>

#include "gui/framework/drawing/TextDrawing.h"
#include "tests/gui/widgets/WidgetTestRig.h"

using namespace kq;
using namespace kq::test;

namespace
{
using Strings = std::vector<std::string>;

// The widget sits at (1, 1), 2 × 1 units.
Value kBounds = Value({1.f, 1.f, 2.f, 1.f});

// Each step is one pointer event at (x, y), the addresses expected in reply, and the pressed and
// dirty states expected after it.
struct Step
{
    const char* type;
    float x, y;
    Strings replies;
    bool pressed;
    bool dirty;
};

// Dirty is cleared before every event, so each step's dirty flag reflects only what that one event
// changed.
template <class Button> void runSteps(Button& button, const std::vector<Step>& steps)
{
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const Step& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + " " + s.type);
        button.setDirty(false);
        EXPECT_EQ(addresses(send(button, s.type, s.x, s.y)), s.replies);
        EXPECT_EQ(button.pressed, s.pressed);
        EXPECT_EQ(button.dirty, s.dirty);
    }
}

TEST(TextButtonGesture, ReleaseInsideSendsTheAction)
{
    TextButton button{{"bounds", kBounds}, {"action", "files/save_as"}};
    // A drag that stays inside changes nothing visible, so it leaves dirty unset.
    runSteps(button, {{"down", 1.5f, 1.5f, {"ack"}, true, true},
                      {"drag", 2.9f, 1.9f, {}, true, false},
                      {"up", 2.9f, 1.9f, {"do/files/save_as"}, false, true}});
}

TEST(TextButtonGesture, ReleaseOutsideSendsNothing)
{
    // Dirty on the press and when the pointer leaves, not on the release.
    TextButton button{{"bounds", kBounds}, {"action", "files/save_as"}};
    // The press at (1, 1), the top left corner, counts as inside.
    runSteps(button, {{"down", 1.f, 1.f, {"ack"}, true, true},
                      {"drag", 3.f, 1.5f, {}, false, true}, // the right edge is outside
                      {"drag", 3.5f, 1.5f, {}, false, false},
                      {"up", 3.5f, 1.5f, {}, false, false}});
    // Back in before the release: the command goes out.
    runSteps(button, {{"down", 1.f, 1.f, {"ack"}, true, true},
                      {"drag", 1.f, 2.f, {}, false, true}, // the bottom edge is outside
                      {"drag", 1.f, 1.99f, {}, true, true},
                      {"up", 1.f, 1.99f, {"do/files/save_as"}, false, true}});
}

TEST(TextButtonGesture, WithoutActionSendsDoAlone)
{
    TextButton button{{"bounds", kBounds}};
    send(button, "down", 2, 1.5f);
    const MessageList replies = send(button, "up", 2, 1.5f);
    // With no action the address is bare "do", with an empty value and flags 0.
    ASSERT_EQ(addresses(replies), Strings{"do"});
    EXPECT_FALSE(replies[0].value);
    EXPECT_EQ(replies[0].flags, 0);
}

TEST(TextButtonGesture, DisabledSwallowsEveryEventWithOneAck)
{
    TextButton plain{{"bounds", kBounds}, {"action", "a"}, {"enabled", false}};
    TextButton2 two{{"bounds", kBounds}, {"action", "a"}, {"enabled", false}};
    // Every event type, including scroll, is tried both inside (x = 2) and outside (x = 5, past
    // the right edge at 3); each gets one "ack".
    for (const char* type : {"down", "drag", "up", "scroll"})
        for (float x : {2.f, 5.f})
        {
            EXPECT_EQ(addresses(send(plain, type, x, 1.5f)), Strings{"ack"}) << type << x;
            EXPECT_EQ(addresses(send(two, type, x, 1.5f)), Strings{"ack"}) << type << x;
        }
    EXPECT_FALSE(plain.pressed);
    EXPECT_FALSE(two.pressed);
}

TEST(TextButton2Gesture, PopupRequestInOrder)
{
    TextButton2 button{{"bounds", kBounds},
                       {"action", "never/sent"},
                       {"popup", "preset_tree_popup"},
                       {"target_offset", Value({0.5f, -0.25f})},
                       {"float_side", "left"},
                       {"editor_message", "do/update_collection/presets"}};
    EXPECT_EQ(addresses(send(button, "down", 1.5f, 1.5f)), Strings{"ack"});
    const MessageList replies = send(button, "up", 2.5f, 1.25f);
    ASSERT_EQ(addresses(replies),
              (Strings{"do/set_popup_widget", "do/set_popup_prop/modal_param",
                       "do/set_popup_prop/target_click_position", "do/set_popup_prop/target_bounds",
                       "do/set_popup_prop/float_side", "do/set_popup_prop/text_color",
                       "do/update_collection/presets", "do/request_popup"}));
    EXPECT_EQ(replies[0].value, Value("preset_tree_popup"));
    // modal_param is sent with an empty string.
    EXPECT_EQ(replies[1].value, Value(""));
    EXPECT_EQ(replies[2].value, Value({2.5f, 1.25f}));
    // target_bounds = (1 + 0.5, 1 − 0.25, 2, 1) = (1.5, 0.75, 2, 1).
    EXPECT_EQ(replies[3].value, Value({1.5f, 0.75f, 2.f, 1.f}));
    EXPECT_EQ(replies[4].value, Value("left"));
    // text_color carries the theme name "ink", not a colour.
    EXPECT_EQ(replies[5].value, Value("ink"));
    // The editor message is sent with an empty value.
    EXPECT_FALSE(replies[6].value);
    EXPECT_EQ(replies[7].value, Value(1));
    for (const Message& m : replies)
        EXPECT_EQ(m.flags, 0);
}

TEST(TextButton2Gesture, PopupRequestDefaults)
{
    // No offset, side "bottom", and an empty editor message still in its place.
    TextButton2 button{{"bounds", kBounds}, {"popup", "files_popup"}};
    send(button, "down", 1.5f, 1.5f);
    const MessageList replies = send(button, "up", 1.5f, 1.5f);
    ASSERT_EQ(replies.size(), 8u);
    // Without target_offset, target_bounds equals the bounds.
    EXPECT_EQ(replies[3].value, Value({1.f, 1.f, 2.f, 1.f}));
    EXPECT_EQ(replies[4].value, Value("bottom"));
    // Without editor_message its slot, reply 6, is still filled, but with an empty address.
    EXPECT_TRUE(replies[6].address.empty());
}

TEST(TextButton2Gesture, ActionWithoutPopupAndOnlyAfterItsOwnPress)
{
    // The action is sent only for a release that ends a press begun on this button.
    TextButton2 button{{"bounds", kBounds}, {"action", "view/about"}};
    // A drag and a release of a press that began elsewhere do nothing.
    runSteps(button, {{"drag", 1.5f, 1.5f, {}, false, false},
                      {"up", 1.5f, 1.5f, {}, false, false},
                      {"down", 1.5f, 1.5f, {"ack"}, true, true},
                      {"drag", 0.5f, 1.5f, {}, false, true},
                      {"drag", 1.5f, 1.5f, {}, true, true},
                      {"up", 1.5f, 1.5f, {"do/view/about"}, false, true},
                      {"up", 1.5f, 1.5f, {}, false, false}});
    EXPECT_FALSE(button.engaged);
}

class TextButtonDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GE(rig.font, 0);
        rig.theme = makeValueTree({{"ink", rgba(0.2f, 0.3f, 0.4f, 1.f)},
                                   {"mark", rgba(1, 0, 0, 1)},
                                   {"accent", rgba(0, 1, 0, 1)}});
    }
    // Clears the recording, draws text with the given font size, letter spacing, position and
    // alignment, and returns its glyph vertices to compare with the widget's own.
    std::vector<NVGvertex> reference(float size, float spacing, float x, float y, const char* text,
                                     int flags)
    {
        rig.rec.clear();
        nvgFontFaceId(rig.rec.vg(), rig.font);
        nvgFontSize(rig.rec.vg(), size);
        nvgTextLetterSpacing(rig.rec.vg(), spacing);
        drawText(rig.rec.vg(), x, y, text, flags);
        return rig.glyphVertices();
    }
    RecordingRig rig;
};

TEST_F(TextButtonDrawing, CentredTextLoweredWhilePressed)
{
    // 2 × 1 units at 64.5 pixels: 129 × 64 pixels, text 32 pixels, lowered by
    // 64 / 32 = 2 pixels.
    TextButton button{{"bounds", kBounds}, {"text", "Save"}, {"opacity", 0.5f}};
    // Width 2 × 64.5 = 129 gives centre x 64.5; the test uses a height of 64, giving centre y 32
    // and a text size of 32.
    rig.draw(button, 64.5f);
    EXPECT_TRUE(sameVertices(rig.glyphVertices(), reference(32.f, 0.f, 64.5f, 32.f, "Save",
                                                            NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE)));
    // The button is drawn again because reference() cleared the recording. Ink alpha 1 times
    // opacity 0.5 gives 0.5.
    rig.draw(button, 64.5f);
    const auto text = rig.rec.callsOf(RecordedCall::Kind::triangles);
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(colorNear(text[0].paint.innerColor, nvgRGBAf(0.2f, 0.3f, 0.4f, 0.5f)));

    // After the press the same text is drawn 2 pixels lower, at y = 34.
    send(button, "down", 1.5f, 1.5f);
    rig.draw(button, 64.5f);
    EXPECT_TRUE(sameVertices(rig.glyphVertices(), reference(32.f, 0.f, 64.5f, 34.f, "Save",
                                                            NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE)));
}

TEST_F(TextButtonDrawing, TwoLayersPlacedIndependently)
{
    // 2 × 1 units at 40 pixels: 80 × 40. Layer 2 only when layer 1 is empty.
    TextButton2 button{{"bounds", kBounds},       {"text2", "ROVOV"},
                       {"h_align2", "right"},     {"v_align2", "bottom"},
                       {"text_size2", 0.5f},      {"text_spacing2", 0.1f},
                       {"text_color2", "accent"}, {"text_offset2", Value({-0.25f})}};
    // Size 0.5 × 40 = 20. Right edge 80 plus offset −0.25 × 40 = 70, bottom edge at 40, colour
    // from the theme's "accent"; the reference uses 2 pixels of letter spacing.
    rig.draw(button, 40.f);
    const auto calls = rig.rec.callsOf(RecordedCall::Kind::triangles);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(colorNear(calls[0].paint.innerColor, nvgRGBAf(0, 1, 0, 1)));
    EXPECT_TRUE(sameVertices(calls[0].vertices, reference(20.f, 2.f, 70.f, 40.f, "ROVOV",
                                                          NVG_ALIGN_RIGHT | NVG_ALIGN_BOTTOM)));

    // Layer 1 at its defaults: top left, 0.25 units, ink, disabled at a quarter.
    button.setTextProperty(Path("text"), "2");
    button.setBoolProperty(Path("enabled"), false);
    rig.draw(button, 40.f);
    const auto both = rig.rec.callsOf(RecordedCall::Kind::triangles);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_TRUE(colorNear(both[0].paint.innerColor, nvgRGBAf(0.2f, 0.3f, 0.4f, 0.25f)));
    const std::vector<NVGvertex> first = both[0].vertices;
    EXPECT_TRUE(
        sameVertices(first, reference(10.f, 0.f, 0.f, 0.f, "2", NVG_ALIGN_LEFT | NVG_ALIGN_TOP)));

    // A layer whose font is missing is left out; the other stays.
    button.setTextProperty(Path("font2"), "missing");
    rig.draw(button, 40.f);
    EXPECT_EQ(rig.rec.callsOf(RecordedCall::Kind::triangles).size(), 1u);
}

} // namespace
