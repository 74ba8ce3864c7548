#include "gui/popups/message/PopupMessage.h"

#include <utility>

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/framework/widgets/WidgetTree.h"
#include "gui/popups/lifecycle/PopupEventRouting.h"
#include "gui/popups/lifecycle/PopupFrame.h"
#include "gui/widgets/buttons/SVGButton.h"
#include "gui/widgets/labels/TextLabel.h"

using namespace kq;

namespace
{
void reply(MessageList* replies, const char* word)
{
    if (replies) replies->push_back(Message(Path(word)));
}

void place(View& popup, const char* path, const Rect& r)
{
    if (Widget* w = WidgetTree::widgetAt(popup.shownNode, Path(path)))
    {
        Widget::setBoundsProperty(*w, r);
        w->dirty = true;
    }
}
} // namespace

PopupMessage::PopupMessage(WidgetTree* node, std::initializer_list<NamedValue> properties)
    : PopupMessage(node, std::vector<NamedValue>(properties))
{
}

PopupMessage::PopupMessage(WidgetTree* node, const std::vector<NamedValue>& properties)
    : View(node, properties), life(*this, *this, PopupLifeCycleConfig::messagePopup())
{
    setTextProperty(Path("state"), Text("closed"));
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
    place(*this, "menu", Rect(0.f, 0.f, w, h));
    place(*this, "menu/home", Rect(0.f, 0.f, w, h));
    place(*this, "menu/home/message", Rect(0.375f, 0.f, w - 0.75f, h));
    place(*this, "title", Rect(0.f, 0.f, w, 0.375f));
    place(*this, "title/close", Rect(w - 0.375f, 0.f, 0.375f, 0.375f));
}

void PopupMessage::handleMessage(Message message, MessageList* replies)
{
    if (message.address.empty())
    {
        if (replies) replies->pushCopy(message);
        return;
    }
    const Symbol verb = message.address.first();
    const Symbol what = message.address.size() > 1 ? message.address[1] : Symbol();
    bool storeState = true;
    if (verb == "do"_sym)
    {
        if (what == "close"_sym)
        {
            life.setState(PopupState::kClosing);
            reply(replies, "ack");
        }
        else if (what == "move_out"_sym)
        {
            if (life.state() == PopupState::kOpen)
            {
                handleMessage(Message(Path("do/close")), replies);
                reply(replies, "ok");
            }
            else
            {
                reply(replies, "busy");
            }
        }
        return;
    }
    if (verb == "set_prop"_sym)
    {
        const Rect rect = Rect::fromValue(message.value);
        if (what == "content_bounds"_sym)
        {
            setProperty(Path("content_bounds"), rect.toValue());
            life.contentBounds = rect;
            layoutMessage(rect);
        }
        else if (what == "message"_sym || what == "text_color"_sym)
        {
            const Path property =
                what == "message"_sym ? Path("set_prop/text") : Path("set_prop/text_color");
            invokeMessageCallback(WidgetTree::widgetAt(shownNode, Path("menu/home/message")),
                                  Message(property, Value(message.value.getTextValue())));
        }
        else if (what == "target_bounds"_sym)
        {
            life.targetBounds = rect;
            life.targetPoint = rect.center();
        }
        else if (what == "state"_sym)
        {
            const Text t = message.value.getTextValue();
            life.setState(Symbol(t.getText()));
            storeState = false;
        }
        else if (what == "float_side"_sym)
        {
            life.floatSide = Symbol(message.value.getTextValue().getText());
        }
        // "bounds" and every other property: the generic store below.
    }
    else if (verb != "set_param"_sym)
    {
        if (replies) replies->pushCopy(message);
        return;
    }
    if (storeState) Widget::handleMessage(std::move(message), nullptr);
    dirty = true;
}

MessageList PopupMessage::processGUIEvent(const GUICoordinates& coordinates, GUIEvent event,
                                          DrawContext context)
{
    return routePopupEvent(*this, life, coordinates, event, context);
}

MessageList PopupMessage::animate(int milliseconds, DrawContext context)
{
    return life.animate(milliseconds, context);
}

void PopupMessage::resize(DrawContext) {}

void PopupMessage::draw(DrawContext context)
{
    static const PropertyTree noTheme;
    const PropertyTree& theme =
        themeCache.update(context.drawingProperties ? *context.drawingProperties : noTheme);
    context.drawingProperties = const_cast<PropertyTree*>(&theme);
    drawPopupFrame(context, *this, life, readPopupColours(*this, theme),
                   [this](const DrawContext& inner) { View::draw(inner); });
}

void PopupMessage::drawBackground(DrawContext, Rect) {}
