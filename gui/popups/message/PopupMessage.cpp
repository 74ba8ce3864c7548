/*
 * Builds the message popup's fixed tree of children and lays them out for the content box the life
 * cycle passes in. The only command it handles itself is "do/move_out". The only properties it
 * handles are the label's text and colour, which it forwards to the label widget. State changes,
 * closing, events and drawing all run through PopupView with the messagePopup settings.
 */
#include "gui/popups/message/PopupMessage.h"

#include "gui/framework/widgets/WidgetTree.h"
#include "gui/widgets/buttons/SVGButton.h"
#include "gui/widgets/labels/TextLabel.h"

using namespace kq;

PopupMessage::PopupMessage(WidgetTree* node, std::initializer_list<NamedValue> properties)
    : PopupMessage(node, std::vector<NamedValue>(properties))
{
}

PopupMessage::PopupMessage(WidgetTree* node, const std::vector<NamedValue>& properties)
    : PopupView(node, properties, PopupLifeCycleConfig::messagePopup())
{
    // 4.5 by 1.75 grid units. With layoutMessage, this leaves the label 3.75 units wide.
    setProperty(Path("content_size"), Value({0.f, 0.f, 4.5f, 1.75f}));
    addWidget<View>(Path("title"), {{"visible", 1}, {"z", -2}, {"draw_background", 0}});
    addWidget<SVGButton>(Path("title/close"),
                         {{"visible", 1}, {"glyph", "close"}, {"action", "close"}});
    addWidget<View>(Path("menu"), {{"visible", 1}, {"z", -1}, {"draw_background", 0}});
    addWidget<View>(Path("menu/home"), {{"visible", 1}, {"z", -1}, {"draw_background", 0}});
    addWidget<TextLabel>(Path("menu/home/message"), {{"visible", 1},
                                                     {"text", "This label is blank."},
                                                     {"text_size", 0.255f},
                                                     {"multi_line", 1},
                                                     {"h_align", "center"},
                                                     {"v_align", "middle"},
                                                     {"param", "message"}});
}

PopupMessage::~PopupMessage() = default;

void PopupMessage::layoutMessage(const Rect& content)
{
    const float w = content.width(), h = content.height();
    place("menu", Rect(0.f, 0.f, w, h));
    place("menu/home", Rect(0.f, 0.f, w, h));
    // The label is inset on each side by 0.375, the width of the close button. At the default
    // width of 4.5 it spans x from 0.375 to 4.125.
    place("menu/home/message", Rect(0.375f, 0.f, w - 0.75f, h));
    place("title", Rect(0.f, 0.f, w, 0.375f));
    place("title/close", Rect(w - 0.375f, 0.f, 0.375f, 0.375f));
}

void PopupMessage::handleOwnCommand(Symbol what, const Message&, MessageList* replies)
{
    if (what != "move_out"_sym) return;
    // "move_out" closes the popup only from "open". In any other state the caller is told "busy"
    // and the state is left as it is.
    if (life.state() == PopupState::kOpen)
    {
        // Goes back through handleMessage so that closing takes the same path as "do/close". That
        // path replies "ack" before this "ok", so the replies hold both, in that order.
        handleMessage(Message(Path("do/close")), replies);
        reply(replies, "ok");
    }
    else
    {
        reply(replies, "busy");
    }
}

void PopupMessage::handleOwnProperty(Symbol key, const Message& message)
{
    if (key != "message"_sym && key != "text_color"_sym) return;
    // The label gets a "set_prop" message of its own. The value is converted with getTextValue
    // before it is forwarded, for the colour as well as the text.
    const Path property = key == "message"_sym ? Path("set_prop/text") : Path("set_prop/text_color");
    invokeMessageCallback(WidgetTree::widgetAt(shownNode, Path("menu/home/message")),
                          Message(property, Value(message.value.getTextValue())));
}
