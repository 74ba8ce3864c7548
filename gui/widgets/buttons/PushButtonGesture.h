#pragma once

// The press gesture and popup request shared by the buttons that show text
// layers or images (TextButton2, SVGButton): a press that began on the button
// and is released over it either asks the view for the button's "popup" or
// sends the "do" command named by its "action".

#include "core/messages/Message.h"
#include "gui/framework/events/GUIEvent.h"
#include "gui/framework/widgets/Widget.h"

namespace kq
{

// The reply to a release of a push button: "do" followed by the "action" path
// (at most 15 elements in all; "do" alone without an action), no value.
Message actionMessage(const PropertyTree& widgetProperties);

// Appends the popup request of a push button, all flags 0:
// "do/set_popup_widget" (the "popup" text), "do/set_popup_prop/modal_param"
// (an empty text), "do/set_popup_prop/target_click_position" (the release
// position), "do/set_popup_prop/target_bounds" ("bounds" moved by
// "target_offset"), "do/set_popup_prop/float_side" ("bottom" by default),
// "do/set_popup_prop/text_color" ("ink"), the message addressed by
// "editor_message" (empty when absent) and "do/request_popup" (int 1: now).
void appendButtonPopupRequest(const PropertyTree& widgetProperties, Vec2 releasePosition,
                              MessageList& replies);

// The gesture of a push button whose press is remembered in the widget's
// engaged flag: disabled buttons answer every event with "ack"; "down" presses
// (acknowledged when inside); "drag" follows the pointer only for a press that
// began here; an "up" inside after such a press makes the popup request when
// the widget has "popup", else the action. pressed is the button's lowered
// look; the widget is marked dirty when it changes.
MessageList pushButtonGesture(Widget& widget, bool& pressed, const GUIEvent& event);

} // namespace kq
