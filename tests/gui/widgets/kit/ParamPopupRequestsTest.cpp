/*
 * Checks how a parameter widget asks for its popup. requestParamPopup appends eight set-up
 * messages, all with flags 0, which expectSetup walks in order. The caller then appends
 * do/request_popup through sendRequestPopup or do/cancel_popup through sendCancelPopup.
 * PopupHoldGesture drives these calls from a press: begin arms it and records the press position,
 * advance adds held time only while armed, and end disarms it, sending either the set-up plus
 * request 1 or a single cancel. Each hold case uses a fresh gesture, so no armed state or held
 * time carries between cases.
 */
#include "gui/widgets/kit/ParamPopupRequests.h"

#include <gtest/gtest.h>

#include "gui/widgets/kit/PopupHoldGesture.h"

namespace kq
{
namespace
{

GUIEvent event(const char* type, float x, float y, int modifiers = 0)
{
    GUIEvent e;
    e.type = Symbol(type);
    e.position = Vec2(x, y);
    e.modifiers = modifiers;
    return e;
}

// The eight set-up messages, in order, for a widget at "bounds" with "param".
void expectSetup(const MessageList& m, size_t at, const char* param, const Value& indicator,
                 const Rect& bounds, Vec2 click, const char* side, const char* page,
                 const char* popup = "param_popup")
{
    // Guards the pointer arithmetic below, so a short list fails here instead of reading past its
    // end.
    ASSERT_GE(m.size(), at + 8);
    const Message* s = m.data() + at;
    EXPECT_EQ(s[0].address, Path("set_prop/learn_param"));
    EXPECT_EQ(s[0].value, Value(param));
    EXPECT_EQ(s[1].address, Path("do/set_popup_widget"));
    EXPECT_EQ(s[1].value, Value(popup));
    EXPECT_EQ(s[2].address, Path("do/set_popup_prop/indicator_color"));
    EXPECT_EQ(s[2].value, indicator);
    EXPECT_EQ(s[3].address, Path("do/set_popup_prop/modal_param"));
    EXPECT_EQ(s[3].value, Value(param));
    EXPECT_EQ(s[4].address, Path("do/set_popup_prop/target_bounds"));
    EXPECT_EQ(s[4].value, Value({bounds.x(), bounds.y(), bounds.width(), bounds.height()}));
    EXPECT_EQ(s[5].address, Path("do/set_popup_prop/target_click_position"));
    EXPECT_EQ(s[5].value, Value({click.x(), click.y()}));
    EXPECT_EQ(s[6].address, Path("do/set_popup_prop/float_side"));
    EXPECT_EQ(s[6].value, Value(side));
    EXPECT_EQ(s[7].address, Path("do/set_popup_prop/start_page"));
    EXPECT_EQ(s[7].value, Value(page));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(s[i].flags, 0);
}

TEST(ParamPopupRequests, SetupSequenceWithDefaultsAndWithOwnProperties)
{
    Widget plain({{"bounds", Value({1.f, 2.f, 0.5f, 0.75f})}, {"param", "osc1/pitch"}});
    MessageList m;
    // Without its own properties the widget gets a grey indicator array, float side bottom, popup
    // param_popup and start_page home. The click is the event's grid position.
    requestParamPopup(plain, m, event("down", 1.25f, 2.5f));
    ASSERT_EQ(m.size(), 8u); // the caller appends the request
    expectSetup(m, 0, "osc1/pitch", Value({0.8f, 0.8f, 0.8f, 1.f}), Rect(1.f, 2.f, 0.5f, 0.75f),
                Vec2(1.25f, 2.5f), "bottom", "home");

    // A theme colour name travels unchanged; a colour array likewise.
    Widget named({{"bounds", Value({0.f, 0.f, 1.f, 1.f})},
                  {"param", "delay/time"},
                  {"indicator", "delay_indicator_color"},
                  {"float_side", "left"},
                  {"popup", "settings_popup"}});
    m.clear();
    // An up event sets up the popup the same way a down does.
    requestParamPopup(named, m, event("up", 0.5f, 0.5f));
    expectSetup(m, 0, "delay/time", Value("delay_indicator_color"), Rect(0.f, 0.f, 1.f, 1.f),
                Vec2(0.5f, 0.5f), "left", "home", "settings_popup");

    m.clear();
    // true sends 1 and false sends 0. In the hold test, begin sends 0 at the press and end sends 1
    // at the release.
    sendRequestPopup(m, true);
    sendRequestPopup(m, false);
    sendCancelPopup(plain, m);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].address, Path("do/request_popup"));
    EXPECT_EQ(m[0].value, Value(1));
    EXPECT_EQ(m[1].value, Value(0));
    EXPECT_EQ(m[2].address, Path("do/cancel_popup"));
    // The cancel message carries no value.
    EXPECT_FALSE(m[2].value);
}

// Press-and-hold: what begin and end send and answer for each kind of press.
struct HoldCase
{
    const char* name;
    int downModifiers;
    int upModifiers;
    float heldMs;
    bool moved;
    bool inside;
    bool setupAtDown;     // 8 set-up messages and request 0
    bool setupAtUp;       // 8 set-up messages and request 1
    // What end returns: true only for a completed hold or a modifier click released inside.
    bool endResult;
};

TEST(PopupHoldGesture, PressHoldAndModifierClicks)
{
    // Modifier 8 at the press alone sends nothing at down and a cancel at up. Modifiers 2 and 32
    // defer the set-up to an up inside, while 0 and 1 set up at down. Holds of 1999 and 2000 ms
    // bracket the threshold, which end counts as reached at exactly 2000.
    const HoldCase cases[] = {
        {"plain click", 0, 0, 100.f, false, true, true, false, false},
        {"held 1999 ms", 0, 0, 1999.f, false, true, true, false, false},
        {"held 2000 ms", 0, 0, 2000.f, false, true, true, false, true},
        {"held but moved", 0, 0, 3000.f, true, true, true, false, false},
        {"right button inside", 2, 2, 10.f, false, true, false, true, true},
        {"right button outside", 2, 2, 10.f, false, false, false, false, false},
        {"bit 32 click inside", 32, 32, 10.f, false, true, false, true, true},
        {"windows key press", 8, 0, 10.f, false, true, false, false, false},
        {"shift press", 1, 1, 10.f, false, true, true, false, false},
    };
    const Widget w({{"bounds", Value({1.f, 1.f, 1.f, 1.f})}, {"param", "a/b"}});
    for (const HoldCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        PopupHoldGesture hold;
        MessageList down;
        // pressPosition is taken from the Vec2 argument (40, 40), not from the event's position
        // (1.5, 1.5).
        hold.begin(w, down, event("down", 1.5f, 1.5f, c.downModifiers), Vec2(40.f, 40.f), Text("param_popup"),
                   Path("a/b"), Rect(1.f, 1.f, 1.f, 1.f));
        EXPECT_TRUE(hold.armed);
        EXPECT_EQ(hold.pressPosition, Vec2(40.f, 40.f));
        if (c.setupAtDown)
        {
            ASSERT_EQ(down.size(), 9u);
            expectSetup(down, 0, "a/b", Value({0.8f, 0.8f, 0.8f, 1.f}), Rect(1.f, 1.f, 1.f, 1.f),
                        Vec2(1.5f, 1.5f), "bottom", "home");
            EXPECT_EQ(down[8].address, Path("do/request_popup"));
            EXPECT_EQ(down[8].value, Value(0));
        }
        else
        {
            EXPECT_TRUE(down.empty());
        }
        hold.advance(c.heldMs);
        // moved is set directly here; end reads it, and a moved hold returns false however long it
        // was held.
        hold.moved = c.moved;
        MessageList up;
        const bool result = hold.end(w, up, event("up", 1.5f, 1.5f, c.upModifiers), c.inside,
                                     Text("param_popup"), Path("a/b"), Rect(1.f, 1.f, 1.f, 1.f));
        EXPECT_EQ(result, c.endResult);
        EXPECT_FALSE(hold.armed);
        if (c.setupAtUp)
        {
            ASSERT_EQ(up.size(), 9u);
            EXPECT_EQ(up[7].value, Value("home"));
            EXPECT_EQ(up[8].address, Path("do/request_popup"));
            EXPECT_EQ(up[8].value, Value(1));
        }
        else
        {
            // Every case without set-up at up ends in one cancel, even those that already sent the
            // set-up and request 0 at the press.
            ASSERT_EQ(up.size(), 1u);
            EXPECT_EQ(up[0].address, Path("do/cancel_popup"));
        }
        hold.advance(500.f); // disarmed: no time counts
        // heldMs still holds only the time advanced while the gesture was armed.
        EXPECT_EQ(hold.heldMs, c.heldMs);
    }
}

} // namespace
} // namespace kq
