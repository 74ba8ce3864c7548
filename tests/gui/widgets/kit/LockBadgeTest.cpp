/*
 * Checks the lock badge helpers from LockBadge.h. lockBadgeGeometry sizes and places a disc from
 * the context's pixel scale and optional theme, and hitLockBadge tests grid points against that
 * disc. handleLockedGesture consumes presses that start on the badge and turns a release there
 * into popup messages, and drawLockBadge emits fills and strokes that RecordingNanoVG records. The
 * gesture test keeps one LockBadgeState across three press sequences, so each sequence relies on
 * the previous release having cleared pressed and inside.
 */
#include "gui/widgets/kit/LockBadge.h"

#include <gtest/gtest.h>

#include "tests/support/drawing/RecordingNanoVG.h"

namespace kq
{
namespace
{

using test::RecordedCall;
using test::RecordingNanoVG;

// The position is given in grid units, the same space as the widget's bounds; hit tests compare it
// in pixels at the context's scale.
GUIEvent event(const char* type, float x, float y)
{
    GUIEvent e;
    e.type = Symbol(type);
    e.position = Vec2(x, y);
    return e;
}

// Only the scale and the theme are set; passing no theme is how these tests get the default theme
// values.
DrawContext contextAt(float pixelsPerUnit, PropertyTree* theme = nullptr)
{
    DrawContext dc;
    dc.coordinates.pixelsPerGridUnit = pixelsPerUnit;
    dc.drawingProperties = theme;
    return dc;
}

TEST(LockBadge, GeometryFollowsTheThemeAndVanishesWhenTooSmall)
{
    // 1 × 0.5 grid units at 80 pixels per unit, default theme values.
    LockBadgeGeometry g = lockBadgeGeometry(contextAt(80.f), Rect(0.f, 0.f, 80.f, 40.f));
    EXPECT_FLOAT_EQ(g.shadow, 10.f);
    EXPECT_FLOAT_EQ(g.radius, 10.f); // min(min(40, 80) × 0.5 − 10, 10)
    EXPECT_EQ(g.centre, Vec2(40.f, 20.f));

    // The 0.1 inset is 8 pixels at this scale and comes off the 40 pixel height before halving.
    // The centre's y of 24 is inset plus shadow plus radius, so this theme lifts the badge from
    // the middle to just under the inset.
    PropertyTree theme = makeValueTree({{"lock_badge_inset", 0.1f}, {"lock_badge_height", 1.f}});
    g = lockBadgeGeometry(contextAt(80.f, &theme), Rect(0.f, 0.f, 80.f, 40.f));
    EXPECT_FLOAT_EQ(g.radius, 6.f); // (40 − 8) × 0.5 − 10
    EXPECT_EQ(g.centre, Vec2(40.f, 8.f + 10.f + 6.f));

    // A widget 20 pixels high leaves 10 − 10 = 0: no badge at all.
    g = lockBadgeGeometry(contextAt(80.f), Rect(0.f, 0.f, 80.f, 20.f));
    // A zero radius comes with a zero centre; the same 80 × 20 rectangle is why drawLockBadge
    // draws nothing at the end of the drawing test.
    EXPECT_EQ(g.radius, 0.f);
    EXPECT_EQ(g.centre, Vec2(0.f, 0.f));
}

TEST(LockBadge, GestureTakesOnlyPressesOnTheBadge)
{
    // Bounds (2, 3, 1, 0.5) at 80 px/unit: badge centre (40, 20) px = grid (2.5, 3.25), radius 10 px.
    const Widget w({{"bounds", Value({2.f, 3.f, 1.f, 0.5f})}, {"param", "lfo/rate"}, {"locked", true}});
    const DrawContext dc = contextAt(80.f);
    EXPECT_TRUE(hitLockBadge(dc, w, Vec2(2.5f, 3.25f)));
    EXPECT_TRUE(hitLockBadge(dc, w, Vec2(2.5f + 0.12f, 3.25f)));  // 9.6 px
    EXPECT_FALSE(hitLockBadge(dc, w, Vec2(2.5f + 0.13f, 3.25f))); // 10.4 px

    // One state serves all three sequences below; each one starts only after the previous up has
    // cleared it.
    LockBadgeState state;
    MessageList m;
    // Press and release on the badge: "ack", then the "locks" set-up and request 1.
    EXPECT_TRUE(handleLockedGesture(state, w, m, dc, event("down", 2.5f, 3.25f), Text("param_popup")));
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].address, Path("ack"));
    EXPECT_TRUE(state.pressed && state.inside);
    // (2.9, 3.4) is 32 by 12 pixels from the centre, outside the 10 pixel radius: the drag is
    // still consumed and pressed is kept, but inside is dropped.
    EXPECT_TRUE(handleLockedGesture(state, w, m, dc, event("drag", 2.9f, 3.4f), Text("param_popup")));
    EXPECT_TRUE(state.pressed);
    EXPECT_FALSE(state.inside);
    // This point is 4 pixels above the centre, so it is inside again and a release here counts.
    EXPECT_TRUE(handleLockedGesture(state, w, m, dc, event("drag", 2.5f, 3.2f), Text("param_popup")));
    EXPECT_TRUE(state.inside);
    // A scroll is not taken, even in the middle of a press.
    EXPECT_FALSE(handleLockedGesture(state, w, m, dc, event("scroll", 2.5f, 3.2f), Text("param_popup")));
    EXPECT_TRUE(handleLockedGesture(state, w, m, dc, event("up", 2.5f, 3.2f), Text("param_popup")));
    EXPECT_FALSE(state.pressed || state.inside);
    // The ten messages are the press's ack, then eight set-up messages from the release, then the
    // request. m[1] to m[8] follow the order ParamPopupRequestsTest checks, but with start_page
    // set to locks.
    ASSERT_EQ(m.size(), 10u);
    EXPECT_EQ(m[1].address, Path("set_prop/learn_param"));
    EXPECT_EQ(m[1].value, Value("lfo/rate"));
    EXPECT_EQ(m[8].address, Path("do/set_popup_prop/start_page"));
    EXPECT_EQ(m[8].value, Value("locks"));
    EXPECT_EQ(m[9].address, Path("do/request_popup"));
    EXPECT_EQ(m[9].value, Value(1));

    // Released away from the badge: consumed, nothing sent.
    m.clear();
    EXPECT_TRUE(handleLockedGesture(state, w, m, dc, event("down", 2.5f, 3.25f), Text("param_popup")));
    // (2.95, 3.45) is 36 by 16 pixels off centre, outside the radius.
    EXPECT_TRUE(handleLockedGesture(state, w, m, dc, event("up", 2.95f, 3.45f), Text("param_popup")));
    ASSERT_EQ(m.size(), 1u); // the "ack" of the press only

    // A press elsewhere is the widget's own, and so is the rest of that press.
    m.clear();
    // This point is 32 by 12 pixels off centre, so the press is not taken and pressed stays false.
    // The drag and up that follow therefore pass through too, even though they land on the badge.
    EXPECT_FALSE(handleLockedGesture(state, w, m, dc, event("down", 2.1f, 3.4f), Text("param_popup")));
    EXPECT_FALSE(handleLockedGesture(state, w, m, dc, event("drag", 2.5f, 3.25f), Text("param_popup")));
    EXPECT_FALSE(handleLockedGesture(state, w, m, dc, event("up", 2.5f, 3.25f), Text("param_popup")));
    EXPECT_TRUE(m.empty());
}

// Compares the four channels, each within 1e-3.
bool sameColor(const NVGcolor& a, const NVGcolor& b)
{
    return std::abs(a.r - b.r) < 1e-3f && std::abs(a.g - b.g) < 1e-3f && std::abs(a.b - b.b) < 1e-3f &&
           std::abs(a.a - b.a) < 1e-3f;
}

TEST(LockBadge, DrawsDiscLockAndShackleAndSinksWhenPressed)
{
    RecordingNanoVG rec;
    PropertyTree theme = makeValueTree({{"mark", Value({0.1f, 0.2f, 0.3f, 1.f})},
                                        {"lock_badge_color", Value({0.9f, 0.8f, 0.7f, 1.f})}});
    DrawContext dc = rec.drawContext(GUICoordinates{80.f, Vec2(800.f, 800.f), 1.f, Vec2(0.f, 0.f)}, &theme);
    const Rect rect(0.f, 0.f, 80.f, 40.f);

    for (bool pressed : {false, true})
    {
        SCOPED_TRACE(pressed ? "pressed" : "raised");
        // Cleared on each pass so the counts and indices below see only this pass's calls.
        rec.clear();
        drawLockBadge(dc, rect, pressed);
        const auto fills = rec.callsOf(RecordedCall::Kind::fill);
        const auto strokes = rec.callsOf(RecordedCall::Kind::stroke);
        // Fills come in order: the disc in lock_badge_color, then the lock body in mark.
        ASSERT_EQ(fills.size(), 2u);
        // The disc: radius 10 about (40, 20), lowered by min(10, 0.02 × 80) = 1.6 when pressed.
        const float cy = pressed ? 21.6f : 20.f;
        EXPECT_TRUE(sameColor(fills[0].paint.innerColor, nvgRGBAf(0.9f, 0.8f, 0.7f, 1.f)));
        EXPECT_NEAR(fills[0].bounds[0], 30.f, 0.5f);
        EXPECT_NEAR(fills[0].bounds[2], 50.f, 0.5f);
        EXPECT_NEAR(fills[0].bounds[1], cy - 10.f, 0.5f);
        EXPECT_NEAR(fills[0].bounds[3], cy + 10.f, 0.5f);
        // The lock body in "mark": (cx − 5, cy − 1.75, 10 × 8.75).
        EXPECT_TRUE(sameColor(fills[1].paint.innerColor, nvgRGBAf(0.1f, 0.2f, 0.3f, 1.f)));
        // 35 is the centre's 40 minus 5. The bottom, cy + 7, is the top at cy − 1.75 plus the 8.75
        // height.
        EXPECT_NEAR(fills[1].bounds[0], 35.f, 0.1f);
        EXPECT_NEAR(fills[1].bounds[1], cy - 1.75f, 0.1f);
        EXPECT_NEAR(fills[1].bounds[3], cy + 7.f, 0.1f);
        // Shadow rings first, the shackle last, 2 px wide in "mark", rising to cy − 7.
        ASSERT_GE(strokes.size(), 2u);
        // The shackle is taken from the back because the number of shadow rings before it changes
        // with the press.
        const RecordedCall& shackle = strokes.back();
        EXPECT_TRUE(sameColor(shackle.paint.innerColor, nvgRGBAf(0.1f, 0.2f, 0.3f, 1.f)));
        EXPECT_NEAR(shackle.strokeWidth, 2.f, 0.01f);
        const auto b = shackle.vertexBounds();
        // The top is the shackle's rise to cy − 7 plus half of the 2 pixel stroke width.
        EXPECT_NEAR(b[1], cy - 7.f - 1.f, 0.3f);
        EXPECT_NEAR(b[3], cy, 0.3f);
        // Shadow: max(1, whole part of (10 − press)) rings, the inset_shadow default being "mark".
        const size_t rings = strokes.size() - 1;
        // This is only an upper bound: at most 10 − 0 = 10 rings when raised, and the whole part
        // of 10 − 1.6 = 8 when pressed.
        EXPECT_LE(rings, pressed ? 8u : 10u);
        // The first ring's colour is compared as mark with its alpha replaced by 1, so the RGB and
        // the 0.25 alpha are checked separately.
        EXPECT_TRUE(sameColor(nvgRGBAf(strokes[0].paint.innerColor.r, strokes[0].paint.innerColor.g,
                                       strokes[0].paint.innerColor.b, 1.f),
                              nvgRGBAf(0.1f, 0.2f, 0.3f, 1.f)));
        EXPECT_NEAR(strokes[0].paint.innerColor.a, 0.25f, 0.01f);
    }

    rec.clear();
    drawLockBadge(dc, Rect(0.f, 0.f, 80.f, 20.f), false); // no room: nothing
    EXPECT_TRUE(rec.calls().empty());
}

} // namespace
} // namespace kq
