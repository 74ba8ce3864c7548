/*
 * Tracks a press that may open the parameter popup. begin arms the gesture and, for a plain press,
 * queues a delayed popup request. end reports whether the press was held long enough without
 * moving, and either opens the popup at once for a modifier click inside the widget or cancels the
 * pending request.
 */
#include "gui/widgets/kit/PopupHoldGesture.h"

#include "gui/widgets/kit/ParamPopupRequests.h"

namespace kq
{

void PopupHoldGesture::begin(const Widget& widget, MessageList& replies, const GUIEvent& event,
                             Vec2 position, const Text& popupName, const Path& paramPath,
                             const Rect& bounds)
{
    armed = true;
    moved = false;
    heldMs = 0.f;
    pressPosition = position;
    // Presses with these modifiers skip the delayed request; end opens their popup directly.
    if ((event.modifiers & (GUIEvent::kWindowsKey | kPopupClickModifiers)) != 0) return;
    sendPopupSetup(widget, replies, event, popupName, paramPath, bounds, Text("home"));
    sendRequestPopup(replies, false);
}

bool PopupHoldGesture::end(const Widget& widget, MessageList& replies, const GUIEvent& event,
                           bool inside, const Text& popupName, const Path& paramPath,
                           const Rect& bounds)
{
    const bool held = armed && !moved && heldMs >= kHoldMs;
    armed = false;
    if (isPopupClick(event) && inside)
    {
        sendPopupSetup(widget, replies, event, popupName, paramPath, bounds, Text("home"));
        sendRequestPopup(replies, true);
        return true;
    }
    sendCancelPopup(widget, replies);
    return held;
}

} // namespace kq
