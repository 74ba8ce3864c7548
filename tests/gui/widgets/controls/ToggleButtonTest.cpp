// ToggleButton: toggles, disabled answers, press-and-hold popup requests and
// the lock badge as messages in and out; its fills read back from pixels.
#include "gui/widgets/controls/ToggleButton.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/gui/widgets/WidgetTestRig.h"

using namespace kq;
using namespace kq::test;

namespace
{
using Strings = std::vector<std::string>;

// The addresses sent, in this order, just before each do/request_popup. The indices used below
// follow from this order: with an ack first, down[8] is start_page ("home"); without an ack, up[1]
// is set_popup_widget and up[7] is start_page.
const Strings kSetup{"set_prop/learn_param",
                     "do/set_popup_widget",
                     "do/set_popup_prop/indicator_color",
                     "do/set_popup_prop/modal_param",
                     "do/set_popup_prop/target_bounds",
                     "do/set_popup_prop/target_click_position",
                     "do/set_popup_prop/float_side",
                     "do/set_popup_prop/start_page"};

// Joins the lists end to end in the given order, so expected reply sequences can be built around
// kSetup.
Strings concat(std::initializer_list<Strings> parts)
{
    Strings all;
    for (const Strings& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A button at (1, 1), 1 × 1 units, on "osc/sync" whose range is 0..10, so
// normalized 1 is the real value 10.
std::unique_ptr<ToggleButton> makeButton(std::initializer_list<NamedValue> extra = {})
{
    // The 1 × 1 box spans 1 to 2 on both axes; in the drag test a point at x = 2 already counts as
    // outside.
    std::vector<NamedValue> properties{{"bounds", Value({1.f, 1.f, 1.f, 1.f})},
                                       {"param", "osc/sync"}};
    properties.insert(properties.end(), extra.begin(), extra.end());
    auto button = std::make_unique<ToggleButton>(properties);
    // Only the range is described, so normalized 0.5 is real 5 and normalized 1 is real 10.
    button->params.addDescription(Path("osc/sync"), makeValueTree({{"range", Value({0.f, 10.f})}}));
    return button;
}

float normalized(const ToggleButton& b)
{
    return b.params.getNormalizedValue(Path("osc/sync")).getFloatValue();
}

TEST(ToggleButtonGesture, ReleaseInsideFlipsAndSendsTheRealValueOnce)
{
    auto button = makeButton();
    // Half counts as off: the press turns it on.
    button->setParamFromNormalizedValue(Path("osc/sync"), Value(0.5f));
    // The press answers with an ack only and marks the button pressed; the value changes at
    // release.
    EXPECT_EQ(addresses(send(*button, "down", 1.5f, 1.5f)), Strings{"ack"});
    EXPECT_TRUE(button->pressed);
    MessageList replies = send(*button, "up", 1.5f, 1.5f);
    ASSERT_EQ(addresses(replies), Strings{"set_param/osc/sync"});
    // The real value goes out in a single message carrying flags 3.
    EXPECT_EQ(replies[0].value, Value(10.f));
    EXPECT_EQ(replies[0].flags, 3);
    EXPECT_EQ(normalized(*button), 1.f);
    EXPECT_FALSE(button->pressed);

    // The corner (1, 1) and the point (1.99, 1.99) are both inside, so this second press and
    // release flips the value back to 0.
    send(*button, "down", 1.f, 1.f);
    replies = send(*button, "up", 1.99f, 1.99f);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].value, Value(0.f));
    EXPECT_EQ(normalized(*button), 0.f);
}

TEST(ToggleButtonGesture, ReleaseOutsideAndDragsInAndOut)
{
    auto button = makeButton();
    struct Step
    {
        const char* type;
        float x, y;
        bool pressed;
        bool dirty;
    };
    // Each step lists the event, the point, and whether pressed and dirty should hold afterwards.
    const Step steps[] = {
        {"down", 1.5f, 1.5f, true, true},   {"drag", 2.f, 1.5f, false, true}, // right edge: outside
        {"drag", 2.5f, 1.5f, false, false}, {"drag", 1.9f, 1.5f, true, true},
        {"drag", 1.9f, 0.9f, false, true},  {"up", 1.9f, 0.9f, false, false},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(std::string(s.type) + " " + std::to_string(s.x) + ", " + std::to_string(s.y));
        // Cleared before each event, so dirty shows whether that event alone redrew. Leaving at x
        // = 2 redraws, staying outside at 2.5 does not, re-entering at 1.9 does, and moving to y =
        // 0.9, above the top, leaves again.
        button->setDirty(false);
        const MessageList replies = send(*button, s.type, s.x, s.y);
        EXPECT_EQ(button->pressed, s.pressed);
        EXPECT_EQ(button->dirty, s.dirty);
        // No step may send set_param, so the value is still 0 after the loop.
        for (const Message& m : replies)
            EXPECT_NE(m.address.first(), "set_param"_sym);
    }
    EXPECT_EQ(normalized(*button), 0.f);
}

TEST(ToggleButtonGesture, DisabledAnswersEveryEventWithOneAck)
{
    auto button = makeButton({{"enabled", false}, {"trigger_popup", 1}, {"locked", true}});
    // Disabled takes precedence over trigger_popup, locked and the control modifier: each event
    // type, inside at x = 1.5 and outside at x = 4, gets a lone ack and never presses.
    for (const char* type : {"down", "drag", "up", "scroll"})
        for (float x : {1.5f, 4.f})
        {
            EXPECT_EQ(addresses(send(*button, type, x, 1.5f, GUIEvent::kControl)), Strings{"ack"})
                << type << " " << x;
            EXPECT_FALSE(button->pressed);
        }
    EXPECT_FALSE(button->params.getNormalizedValue(Path("osc/sync")));
}

TEST(ToggleButtonHold, HeldLongEnoughOpensThePopupInsteadOfToggling)
{
    for (int held : {1999, 2000})
    {
        SCOPED_TRACE(held);
        auto button = makeButton({{"trigger_popup", 1}});
        const MessageList down = send(*button, "down", 1.5f, 1.5f);
        // With "trigger_popup", the press asks for the popup at once, with value 0 and start page
        // "home".
        EXPECT_EQ(addresses(down), concat({{"ack"}, kSetup, {"do/request_popup"}}));
        EXPECT_EQ(down.back().value, Value(0));
        EXPECT_EQ(down[8].value, Value("home"));
        // The two animate calls add up to the hold: 1000 + 999 = 1999 ms and 1001 + 999 = 2000 ms.
        // At 2000 ms the release only withdraws the request; at 1999 ms it withdraws and also
        // toggles.
        button->animate(held - 999, DrawContext{});
        button->animate(999, DrawContext{});
        const MessageList up = send(*button, "up", 1.5f, 1.5f);
        if (held >= 2000)
            EXPECT_EQ(addresses(up), Strings{"do/cancel_popup"});
        else
            EXPECT_EQ(addresses(up), (Strings{"do/cancel_popup", "set_param/osc/sync"}));
    }
}

TEST(ToggleButtonHold, MovingWithdrawsTheRequestOnceAndStillToggles)
{
    // At 10 pixels per unit the press is at pixel (15, 15).
    auto button = makeButton({{"trigger_popup", 1}});
    send(*button, "down", 1.5f, 1.5f);
    // 0.3 units is 3 pixels from the press at (15, 15).
    EXPECT_TRUE(send(*button, "drag", 1.8f, 1.5f).empty()) << "3 pixels: not yet";
    // Here the pointer is 3.1 pixels from the press point, past 3 pixels, and the request is
    // withdrawn.
    EXPECT_EQ(addresses(send(*button, "drag", 1.5f, 1.81f)), Strings{"do/cancel_popup"});
    EXPECT_TRUE(send(*button, "drag", 1.1f, 1.1f).empty()) << "once per press";
    // After the withdrawal, even 5000 ms of hold does not stop the release from toggling.
    button->animate(5000, DrawContext{});
    EXPECT_EQ(addresses(send(*button, "up", 1.1f, 1.1f)),
              (Strings{"do/cancel_popup", "set_param/osc/sync"}));
}

TEST(ToggleButtonHold, PopupClickAsksAtOnceOnRelease)
{
    auto button = makeButton({{"trigger_popup", 1}, {"popup", "other_popup"}});
    // A control click with "trigger_popup" only acks the press, then sends the whole request at
    // release, with value 1 where a hold sends 0. The value is left alone.
    EXPECT_EQ(addresses(send(*button, "down", 1.5f, 1.5f, GUIEvent::kControl)), Strings{"ack"});
    const MessageList up = send(*button, "up", 1.5f, 1.5f, GUIEvent::kControl);
    EXPECT_EQ(addresses(up), concat({kSetup, {"do/request_popup"}}));
    EXPECT_EQ(up[1].value, Value("other_popup"));
    EXPECT_EQ(up.back().value, Value(1));
    EXPECT_FALSE(button->params.getNormalizedValue(Path("osc/sync")));

    // Without "trigger_popup" a control click is an ordinary toggle.
    auto plain = makeButton();
    send(*plain, "down", 1.5f, 1.5f, GUIEvent::kControl);
    EXPECT_EQ(addresses(send(*plain, "up", 1.5f, 1.5f, GUIEvent::kControl)),
              Strings{"set_param/osc/sync"});
}

TEST(ToggleButtonLock, TheBadgeTakesItsOwnPressesOnly)
{
    // 1 × 1 unit at 80 pixels: the badge is a disc of radius 10 centred 20
    // pixels below the top middle, (1.5, 1.25) in grid units.
    auto button = makeButton({{"locked", true}});
    // On the badge the press is acked without pressing the button, and the release opens the popup
    // on the "locks" page.
    EXPECT_EQ(addresses(send(*button, "down", 1.5f, 1.25f, 0, 80.f)), Strings{"ack"});
    EXPECT_FALSE(button->pressed);
    const MessageList up = send(*button, "up", 1.5f, 1.25f, 0, 80.f);
    EXPECT_EQ(addresses(up), concat({kSetup, {"do/request_popup"}}));
    EXPECT_EQ(up[7].value, Value("locks"));
    EXPECT_FALSE(button->params.getNormalizedValue(Path("osc/sync")));

    // y = 1.8 is 64 pixels below the top, well outside the badge disc (20 ± 10 pixels), so this
    // press and release toggle as usual.
    EXPECT_EQ(addresses(send(*button, "down", 1.5f, 1.8f, 0, 80.f)), Strings{"ack"});
    EXPECT_EQ(addresses(send(*button, "up", 1.5f, 1.8f, 0, 80.f)), Strings{"set_param/osc/sync"});
}

TEST(ToggleButtonDrawing, ShadowRingsFollowTheSquaresSize)
{
    RecordingRig rig;
    rig.theme = makeValueTree({{"mark", rgba(0, 0, 0, 1)},
                               {"track", rgba(0.5f, 0.5f, 0.5f, 1)},
                               {"inset_shadow", rgba(0, 0, 1, 1)}});
    // 64 pixels per unit, "size" 0.5: a 32-pixel square, n = -4: four rings,
    // the outermost at 0.375 of the shadow colour.
    auto button = makeButton({{"size", 0.5f}});
    rig.draw(*button, 64.f);
    const auto strokes = rig.rec.callsOf(RecordedCall::Kind::stroke);
    ASSERT_EQ(strokes.size(), 5u) << "outline and four rings";
    // Each ring has a quarter of the previous alpha: 0.375, 0.09375, 0.0234, then 0.00586 for the
    // fourth, which is 0.375 × 0.015625.
    EXPECT_TRUE(colorNear(strokes[1].paint.innerColor, nvgRGBAf(0, 0, 1, 0.375f)));
    EXPECT_TRUE(colorNear(strokes[4].paint.innerColor, nvgRGBAf(0, 0, 1, 0.375f * 0.015625f)));
    // The square is centred: (16, 16) to (48, 48).
    const auto fills = rig.rec.callsOf(RecordedCall::Kind::fill);
    ASSERT_EQ(fills.size(), 1u);
    // A 32-pixel square centred in 64 pixels leaves 16 pixels on each side.
    EXPECT_EQ(fills[0].bounds, (std::array<float, 4>{16, 16, 48, 48}));

    // Too small for a ring (side × 0.15 below a pixel): the outline only.
    auto small = makeButton({{"size", 0.1f}});
    rig.draw(*small, 64.f);
    // Size 0.1 is 6.4 pixels a side, and 6.4 × 0.15 = 0.96.
    EXPECT_EQ(rig.rec.callsOf(RecordedCall::Kind::stroke).size(), 1u);
}

class ToggleButtonPixels : public PixelDrawingTest
{
protected:
    // Renders one button on a 64 × 64 white image at 64 pixels per unit with the fixture's theme.
    // The nanovg state is saved and restored around draw, so any transforms or styles it sets stay
    // inside that call.
    PixelImage drawButton(ToggleButton& button, const char* label)
    {
        return render(label, 64, 64, nvgRGBf(1, 1, 1),
                      [&](NVGcontext* nvg)
                      {
                          DrawContext dc;
                          dc.vg = nvg;
                          dc.drawingProperties = &theme;
                          dc.coordinates = gridOf(64.f);
                          nvgSave(nvg);
                          button.draw(dc);
                          nvgRestore(nvg);
                      });
    }
    // Named colours the button can look up; "red" is the name the "color" property uses in the
    // test below.
    PropertyTree theme = makeValueTree({{"mark", rgba(0, 0, 0, 1)},
                                        {"track", rgba(0.5f, 0.5f, 0.5f, 1)},
                                        {"red", rgba(1, 0, 0, 1)}});
};

TEST_F(ToggleButtonPixels, OnGradientOffTrackDisabledDimmed)
{
    // A 40-pixel square from 12 to 52; "color" red (at 0.75 alpha) at the
    // bottom, "color2" blue at the top.
    auto button = makeButton({{"size", 0.625f}, {"color", "red"}, {"color2", rgba(0, 0, 1, 1)}});
    PixelImage off = drawButton(*button, "off");
    // Off fills with the track colour, 0.5 grey, which is 128 in each channel. Row 12 is the
    // square's top edge, drawn in the black mark.
    EXPECT_TRUE(pixelNear(off, 32, 32, {128, 128, 128, 255}, 2));
    EXPECT_TRUE(pixelNear(off, 32, 12, {0, 0, 0, 255}, 40)) << "outline";

    button->setParamFromNormalizedValue(Path("osc/sync"), Value(1.f));
    const PixelImage on = drawButton(*button, "on");
    // The gradient at row y, over white: premultiplied blue (top) mixed
    // toward premultiplied red at 0.75 (bottom).
    auto gradient = [](int y)
    {
        // d runs from 0 at the top edge (row 12) to 1 at the bottom (row 52), taken at the pixel
        // centre. For row 32, d = 0.5125, which gives the pixel (131, 33, 157).
        const float d = (static_cast<float>(y) + 0.5f - 12.f) / 40.f;
        const float r = 0.75f * d, b = 1.f - d, a = 1.f - 0.25f * d;
        auto byte = [](float c) { return static_cast<uint8_t>(std::lround(c * 255.f)); };
        return RGBA{byte(r + 1.f - a), byte(1.f - a), byte(b + 1.f - a), 255};
    };
    for (int y : {20, 32, 46})
        EXPECT_TRUE(pixelNear(on, 32, y, gradient(y), 3)) << "row " << y;

    // Pressed: the mark at a fifth over the fill.
    button->pressed = true;
    const PixelImage pressed = drawButton(*button, "pressed");
    // The black mark laid over the fill lowers red plus blue at the centre.
    EXPECT_LT(pressed.at(32, 32).r + pressed.at(32, 32).b, on.at(32, 32).r + on.at(32, 32).b);

    // Disabled: the track fill as stored, whatever the value; the outline at a
    // quarter.
    button->setBoolProperty(Path("enabled"), false);
    const PixelImage disabled = drawButton(*button, "disabled");
    // The track grey again, although the value is still 1.
    EXPECT_TRUE(pixelNear(disabled, 32, 32, {128, 128, 128, 255}, 2));
    EXPECT_GT(disabled.at(32, 12).r, off.at(32, 12).r + 60) << "outline dimmed";
}

} // namespace
