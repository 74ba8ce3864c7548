#pragma once

// How every popup takes pointer events, by its life-cycle state: while it
// moves (for a popup that moves) it takes everything; a "down" outside its
// content box is left to the controller; while it opens or closes it takes
// everything else; only when "open" do events reach its children, with
// positions relative to the content box's corner, and the children's
// messages then go through the popup's own handleMessage. [main-thread]

#include "core/messages/Message.h"
#include "core/values/Geometry.h"
#include "gui/framework/drawing/DrawContext.h"
#include "gui/framework/events/GUIEvent.h"

namespace kq
{

class View;
class PopupLifeCycle;

// The box's inside: x in [left, left + w), y in [top, top + h).
bool popupBoxContains(const Rect& box, Vec2 p);

// The popup's answer to the event (positions in grid units of its parent).
// In "open": inside the box, or while a child holds the capture, the children
// answer ("ack" when none does); outside, a "scroll" gets nothing and any
// other event "ack". The children's addresses have "*" replaced by the
// target path when the popup rewrites them (see PopupLifeCycle; when none is
// left to send, the answer is "ack": the event was taken), and every
// message is handled by popup.handleMessage with one reply list, which is
// returned.
MessageList routePopupEvent(View& popup, PopupLifeCycle& life, const GUICoordinates& coordinates,
                            GUIEvent event, const DrawContext& context);

} // namespace kq
