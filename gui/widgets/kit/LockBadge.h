#pragma once

// The lock badge of a locked parameter widget: a disc with a padlock at the
// top middle of the widget. A press and release on it asks for the parameter
// popup on its "locks" page; the rest of a locked widget works as usual.
//
// Theme values (grid units unless said): "lock_badge_shadow" (0.125),
// "lock_badge_inset" (0, from the top edge), "lock_badge_height" (0.125, the
// largest radius), "lock_badge_press" (0.02, how far a pressed badge sinks),
// "lock_badge_color" (colour, (0.92, 0.92, 0.92, 1)), "mark" (the padlock),
// "inset_shadow" (the shadow, default the "mark" colour). [main-thread]

#include "nanovg.h"

#include "core/messages/Message.h"
#include "core/text/Text.h"
#include "core/values/Geometry.h"
#include "gui/framework/drawing/DrawContext.h"
#include "gui/framework/events/GUIEvent.h"
#include "gui/framework/widgets/Widget.h"

namespace kq
{

// The badge gesture of one widget: the press began on the badge, and the
// pointer is over it now.
struct LockBadgeState
{
    bool pressed{false};
    bool inside{false};
};

// Pixels in the widget's local drawing rectangle; radius <= 0: no badge (all 0).
struct LockBadgeGeometry
{
    Vec2 centre;
    float radius{0.f};
    float shadow{0.f};
};

// The padlock colour when the theme has no "mark".
NVGcolor defaultLockMarkColor();

// shadow = "lock_badge_shadow" × u, inset = "lock_badge_inset" × u, radius =
// min(min(height − inset, width) × 0.5 − shadow, "lock_badge_height" × u),
// centre = (x + width / 2, y + inset + shadow + radius); u is the context's
// pixels per grid unit.
LockBadgeGeometry lockBadgeGeometry(const DrawContext& dc, const Rect& rect);

// The badge over the widget's local drawing rectangle holds the position (grid
// units of the widget's view).
bool hitLockBadge(const DrawContext& dc, const Widget& widget, Vec2 position);

// Draws the badge over rect (pixels), sunk when pressed; nothing without one.
// Leaves the NanoVG state as it found it.
void drawLockBadge(const DrawContext& dc, const Rect& rect, bool pressed);

// The badge gesture, run first by a locked widget's gesture slot. A "down" on
// the badge appends "ack" (the view then routes the rest of the press here)
// and is consumed; while the press lasts, drags and the "up" are consumed, and
// an "up" over the badge appends the set-up for popupName on page "locks" and
// "do/request_popup" 1. True when the event is consumed.
bool handleLockedGesture(LockBadgeState& state, const Widget& widget, MessageList& replies,
                         const DrawContext& dc, const GUIEvent& event, const Text& popupName);

} // namespace kq
