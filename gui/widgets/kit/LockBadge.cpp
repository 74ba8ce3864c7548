/*
 * Sizes, hit-tests, draws and runs the press gesture of the padlock badge on a locked parameter
 * widget. lockBadgeGeometry gives the badge's circle to both hitLockBadge and drawLockBadge, so
 * they agree on where it is. handleLockedGesture keeps the pressed and inside flags in the
 * caller's LockBadgeState across down, drag and up events.
 */
#include "gui/widgets/kit/LockBadge.h"

#include <algorithm>
#include <cmath>

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/framework/drawing/ShapeDrawing.h"
#include "gui/widgets/kit/ParamPopupRequests.h"
#include "gui/widgets/kit/ThemeValues.h"

namespace kq
{


NVGcolor defaultLockMarkColor()
{
    return nvgRGBAf(0.f, 0.f, 0.f, 1.f);
}

LockBadgeGeometry lockBadgeGeometry(const DrawContext& dc, const Rect& rect)
{
    const float u = dc.coordinates.pixelsPerGridUnit;
    const float shadow = themeFloat(dc, "lock_badge_shadow", 0.125f) * u;
    const float inset = themeFloat(dc, "lock_badge_inset", 0.f) * u;
    // Example: u 8, rect 40 by 30, no inset: shadow 1, half the smaller side less the shadow is
    // 14, capped by 0.125 × 8 = 1, so the radius is 1.
    const float radius = std::min(std::min(rect.height() - inset, rect.width()) * 0.5f - shadow,
                                  themeFloat(dc, "lock_badge_height", 0.125f) * u);
    LockBadgeGeometry g;
    // The negated test also turns away a NaN radius.
    if (!(radius > 0.f)) return g;
    g.radius = radius;
    g.shadow = shadow;
    g.centre = Vec2(rect.x() + rect.width() * 0.5f, rect.y() + inset + shadow + radius);
    return g;
}

bool hitLockBadge(const DrawContext& dc, const Widget& widget, Vec2 position)
{
    const LockBadgeGeometry g = lockBadgeGeometry(dc, getLocalPixelBounds(dc, widget));
    if (!(g.radius > 0.f)) return false;
    const float u = dc.coordinates.pixelsPerGridUnit;
    const Rect bounds = Widget::getBoundsProperty(widget);
    // The widget's origin is subtracted from the event position and the result scaled by u, so it
    // can be compared with the geometry's local pixels.
    const float dx = (position.x() - bounds.x()) * u - g.centre.x();
    const float dy = (position.y() - bounds.y()) * u - g.centre.y();
    return std::sqrt(dx * dx + dy * dy) <= g.radius;
}

void drawLockBadge(const DrawContext& dc, const Rect& rect, bool pressed)
{
    NVGcontext* vg = dc.vg;
    if (!vg) return;
    const LockBadgeGeometry g = lockBadgeGeometry(dc, rect);
    if (!(g.radius > 0.f)) return;
    const float r = g.radius;
    float s = g.shadow;
    const float cx = g.centre.x();
    float cy = g.centre.y();
    if (pressed)
    {
        // The sink is capped by the shadow, so s never goes negative; the shadow shrinks by as
        // much as the disc drops.
        const float p = std::min(s, themeFloat(dc, "lock_badge_press", 0.02f) * dc.coordinates.pixelsPerGridUnit);
        cy += p;
        s -= p;
    }
    const NVGcolor mark = themeColor(dc, "mark", defaultLockMarkColor());
    const NVGcolor shadowColor = themeColor(dc, "inset_shadow", mark);
    const NVGcolor badge = themeColor(dc, "lock_badge_color", nvgRGBAf(0.92f, 0.92f, 0.92f, 1.f));

    nvgSave(vg);
    // Sizes are truncated to whole pixels, with a shadow of at least 1.
    drawShadow(vg, Rect(cx - r, cy - r, 2.f * r, 2.f * r), std::max(1, static_cast<int>(s)),
               static_cast<int>(r), shadowColor, 0.25f);

    nvgBeginPath(vg);
    nvgCircle(vg, cx, cy, r);
    nvgFillColor(vg, badge);
    nvgFill(vg);

    nvgBeginPath(vg);
    nvgRoundedRect(vg, cx - 0.5f * r, cy - 0.175f * r, r, 0.875f * r, 0.15f * r);
    nvgFillColor(vg, mark);
    nvgFill(vg);

    nvgBeginPath(vg);
    nvgMoveTo(vg, cx - 0.25f * r, cy);
    nvgLineTo(vg, cx - 0.25f * r, cy - 0.45f * r);
    // The shackle runs up the left side, over a half-circle arc from angle π to 0, then down the
    // right side.
    nvgArc(vg, cx, cy - 0.45f * r, 0.25f * r, NVG_PI, 0.f, NVG_CW);
    nvgLineTo(vg, cx + 0.25f * r, cy);
    nvgStrokeWidth(vg, 0.2f * r);
    nvgStrokeColor(vg, mark);
    nvgStroke(vg);
    nvgRestore(vg);
}

bool handleLockedGesture(LockBadgeState& state, const Widget& widget, MessageList& replies,
                         const DrawContext& dc, const GUIEvent& event, const Text& popupName)
{
    static const Symbol down("down"), drag("drag"), up("up");
    if (event.type == down)
    {
        const bool hit = hitLockBadge(dc, widget, event.position);
        state.pressed = state.inside = hit;
        // The "ack" reply claims the rest of the press for this widget.
        if (hit) replies.push_back(Message(Path("ack")));
        return hit;
    }
    // Without a press that began on the badge, every other event falls through to the widget's own
    // handling.
    if (!state.pressed) return false;
    if (event.type == drag)
    {
        state.inside = hitLockBadge(dc, widget, event.position);
        return true;
    }
    if (event.type == up)
    {
        state.pressed = state.inside = false;
        if (hitLockBadge(dc, widget, event.position))
        {
            setUpParamPopup(widget, replies, event, popupName, Text("locks"));
            sendRequestPopup(replies, true);
        }
        return true;
    }
    return false;
}

} // namespace kq
