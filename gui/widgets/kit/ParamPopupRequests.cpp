/*
 * Builds the messages a parameter widget sends to set up, request and cancel a parameter popup.
 * sendPopupSetup appends eight messages in a fixed order. The other functions fill its arguments
 * from the widget's own "popup", "param" and "bounds", or append the one-message request or
 * cancel.
 */
#include "gui/widgets/kit/ParamPopupRequests.h"

namespace kq
{

Value defaultIndicatorColor()
{
    return Value({0.8f, 0.8f, 0.8f, 1.f});
}

void sendPopupSetup(const Widget& widget, MessageList& replies, const GUIEvent& event,
                    const Text& popupName, const Path& paramPath, const Rect& bounds,
                    const Text& startPage)
{
    // The same slash-joined text goes to both "learn_param" and "modal_param".
    const Text pathText = paramPath.toText('/');
    const Value& indicator = widget.valueAt("indicator");
    replies.push_back(Message(Path("set_prop/learn_param"), Value(pathText)));
    replies.push_back(Message(Path("do/set_popup_widget"), Value(popupName)));
    replies.push_back(Message(Path("do/set_popup_prop/indicator_color"),
                              indicator ? indicator : defaultIndicatorColor()));
    replies.push_back(Message(Path("do/set_popup_prop/modal_param"), Value(pathText)));
    replies.push_back(Message(Path("do/set_popup_prop/target_bounds"),
                              Value({bounds.x(), bounds.y(), bounds.width(), bounds.height()})));
    replies.push_back(Message(Path("do/set_popup_prop/target_click_position"),
                              Value({event.position.x(), event.position.y()})));
    replies.push_back(Message(Path("do/set_popup_prop/float_side"),
                              Value(widget.textAtOrDefault(Path("float_side"), Text("bottom")))));
    replies.push_back(Message(Path("do/set_popup_prop/start_page"), Value(startPage)));
}

void setUpParamPopup(const Widget& widget, MessageList& replies, const GUIEvent& event,
                     const Text& popupName, const Text& startPage)
{
    sendPopupSetup(widget, replies, event, popupName, widget.getParamPath(),
                   Widget::getBoundsProperty(widget), startPage);
}

Text popupNameOf(const Widget& widget)
{
    return widget.textAtOrDefault(Path("popup"), Text(kDefaultParamPopup));
}

void requestParamPopup(const Widget& widget, MessageList& replies, const GUIEvent& event)
{
    // This always starts on "home"; the lock badge calls setUpParamPopup directly for the "locks"
    // page.
    setUpParamPopup(widget, replies, event, popupNameOf(widget), Text("home"));
}

void sendRequestPopup(MessageList& replies, bool openNow)
{
    // The flag is sent as an int, 1 or 0, not as a bool.
    replies.push_back(Message(Path("do/request_popup"), Value(openNow ? 1 : 0)));
}

void sendCancelPopup(const Widget&, MessageList& replies)
{
    replies.push_back(Message(Path("do/cancel_popup")));
}

} // namespace kq
