/*
 * Builds the replies of the push buttons: the action command, the popup request sequence, and the
 * press gesture that chooses between them. pushButtonGesture keeps the press in two places. The
 * widget's engaged flag records that the press began here. The caller's pressed flag records the
 * lowered look. A release acts only when the press began on the widget and the pointer is over it
 * at release.
 */
#include "gui/widgets/buttons/PushButtonGesture.h"

#include "gui/widgets/decor/WidgetReaders.h"

namespace kq
{

namespace
{
// Reads a text property as a path. Any other type, including an absent property, gives an empty
// path, so callers still build a message.
Path pathOfTextProperty(const PropertyTree& properties, const char* key)
{
    const Value& v = properties.valueAt(key);
    if (v.getType() != Value::kText) return Path();
    return pathFromText(v.getTextValue());
}
} // namespace

Message actionMessage(const PropertyTree& widgetProperties)
{
    return Message(Path("do") + pathOfTextProperty(widgetProperties, "action"));
}

void appendButtonPopupRequest(const PropertyTree& widgetProperties, Vec2 releasePosition,
                              MessageList& replies)
{
    const Rect bounds = Widget::getBoundsProperty(widgetProperties);
    const Vec2 offset = getVec2Property(widgetProperties, Path("target_offset"));
    replies.push_back(
        Message(Path("do/set_popup_widget"), Value(widgetProperties.textAt(Path("popup")))));
    replies.push_back(Message(Path("do/set_popup_prop/modal_param"), Value(Text())));
    replies.push_back(Message(Path("do/set_popup_prop/target_click_position"),
                              Value({releasePosition.x(), releasePosition.y()})));
    replies.push_back(Message(Path("do/set_popup_prop/target_bounds"),
                              Value({bounds.x() + offset.x(), bounds.y() + offset.y(),
                                     bounds.width(), bounds.height()})));
    replies.push_back(
        Message(Path("do/set_popup_prop/float_side"),
                Value(widgetProperties.textAtOrDefault(Path("float_side"), Text("bottom")))));
    replies.push_back(Message(Path("do/set_popup_prop/text_color"), Value("ink")));
    // This message carries no value. When editor_message is missing, its address is the empty
    // path.
    replies.push_back(Message(pathOfTextProperty(widgetProperties, "editor_message")));
    replies.push_back(Message(Path("do/request_popup"), Value(1)));
}

MessageList pushButtonGesture(Widget& widget, bool& pressed, const GUIEvent& event)
{
    MessageList replies;
    if (!widget.boolAt(Path("enabled"), true))
    {
        replies.push_back(Message(Path("ack")));
        return replies;
    }
    const bool inside = isInsideBounds(widget, event.position);
    const bool wasPressed = pressed;
    // Only down, up and drag change state. Any other event type returns no replies and leaves the
    // look unchanged.
    if (event.type == "down"_sym)
    {
        pressed = true;
        widget.engaged = true;
        if (inside) replies.push_back(Message(Path("ack")));
    }
    else if (event.type == "up"_sym)
    {
        pressed = false;
        if (widget.engaged && inside)
        {
            if (widget.valueAt("popup"))
                appendButtonPopupRequest(widget, event.position, replies);
            else
                replies.push_back(actionMessage(widget));
        }
        // Cleared on every up, inside or not, so a later drag cannot lower a button whose press
        // has ended.
        widget.engaged = false;
    }
    else if (event.type == "drag"_sym)
    {
        if (widget.engaged) pressed = inside;
    }
    if (pressed != wasPressed) widget.dirty = true;
    return replies;
}

} // namespace kq
