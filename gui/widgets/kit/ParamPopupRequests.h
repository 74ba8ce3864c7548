#pragma once

// How a widget asks the product view's popup controller for a parameter popup:
// eight set-up messages naming the popup, its target and first page, then the
// caller's "do/request_popup" (int 0: open after the press-and-hold delay the
// controller runs; int 1: open now), or "do/cancel_popup" to withdraw a
// pending request. [main-thread]

#include "core/messages/Message.h"
#include "core/text/Path.h"
#include "core/text/Text.h"
#include "core/values/Geometry.h"
#include "gui/framework/events/GUIEvent.h"
#include "gui/framework/widgets/Widget.h"

namespace kq
{

// The popup name a widget without "popup" asks for.
inline constexpr const char* kDefaultParamPopup = "param_popup";
// The indicator colour sent for a widget without "indicator": (0.8, 0.8, 0.8, 1).
Value defaultIndicatorColor();

// Appends, all with flags 0: "set_prop/learn_param" (the path as text),
// "do/set_popup_widget" (popup name), "do/set_popup_prop/indicator_color" (the
// widget's "indicator" as stored, or the default colour),
// "do/set_popup_prop/modal_param" (the path as text),
// "do/set_popup_prop/target_bounds" (the bounds), ".../target_click_position"
// (the event's position), ".../float_side" ("float_side", default "bottom")
// and ".../start_page" (the page).
void sendPopupSetup(const Widget& widget, MessageList& replies, const GUIEvent& event,
                    const Text& popupName, const Path& paramPath, const Rect& bounds,
                    const Text& startPage);

// sendPopupSetup with the widget's own "bounds" and "param".
void setUpParamPopup(const Widget& widget, MessageList& replies, const GUIEvent& event,
                     const Text& popupName, const Text& startPage);

// setUpParamPopup for the widget's "popup" (default "param_popup") on page
// "home"; the caller appends the request.
void requestParamPopup(const Widget& widget, MessageList& replies, const GUIEvent& event);

// The widget's "popup" text, default "param_popup".
Text popupNameOf(const Widget& widget);

// Appends "do/request_popup" with int 0 (after the hold delay) or 1 (now).
void sendRequestPopup(MessageList& replies, bool openNow);

// Appends "do/cancel_popup".
void sendCancelPopup(const Widget& widget, MessageList& replies);

// Modifier bits of a click that asks for the popup at once: bit 2 (control,
// also the right button) or bit 32.
inline constexpr int kPopupClickModifiers = 0x22;
inline bool isPopupClick(const GUIEvent& event)
{
    return (event.modifiers & kPopupClickModifiers) != 0;
}

} // namespace kq
