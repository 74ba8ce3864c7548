/*
 * Implements the view that all popups share. The constructor ties the life cycle to this object,
 * which serves as both the view it drives and the hooks it calls back. Messages are dispatched by
 * the first element of their address. Events go to routePopupEvent and frame steps go to the life
 * cycle. Drawing swaps in the cached theme before painting the frame. Subclasses take part only
 * through the virtual hooks, whose base bodies here do nothing or decline.
 */
#include "gui/popups/lifecycle/PopupView.h"

#include <utility>

#include "gui/framework/widgets/WidgetTree.h"
#include "gui/popups/lifecycle/PopupEventRouting.h"

namespace kq
{

PopupView::PopupView(WidgetTree* node, const std::vector<NamedValue>& properties,
                     const PopupLifeCycleConfig& config)
    : View(node, properties), life(*this, *this, config)
{
    setTextProperty(Path("state"), Text("closed"));
}

PopupView::~PopupView() = default;

void PopupView::reply(MessageList* replies, const char* word)
{
    if (replies) replies->push_back(Message(Path(word)));
}

void PopupView::place(const Path& path, const Rect& r)
{
    if (Widget* w = WidgetTree::widgetAt(shownNode, path))
    {
        Widget::setBoundsProperty(*w, r);
        w->dirty = true;
    }
}

void PopupView::handleMessage(Message message, MessageList* replies)
{
    // An empty address has no verb to read, so it goes straight to handleOtherMessage.
    if (message.address.empty())
    {
        if (!handleOtherMessage(message, replies) && replies) replies->pushCopy(message);
        return;
    }
    const Symbol verb = message.address.first();
    // An address of one element, such as "do" alone, gives a null what, and that is passed on as
    // it is.
    const Symbol what = message.address.size() > 1 ? message.address[1] : Symbol();
    bool store = true;
    if (verb == "do"_sym)
    {
        if (what == "close"_sym)
        {
            life.setState(PopupState::kClosing);
            reply(replies, "ack");
        }
        else
        {
            handleOwnCommand(what, message, replies);
        }
        // Commands are never stored and never mark the popup dirty.
        return;
    }
    if (verb == "set_param"_sym)
    {
        handleParam(message, replies);
    }
    else if (verb == "set_prop"_sym)
    {
        // A false result means the life cycle has already stored the value (for example "state"),
        // so the Widget store below is skipped. handleOwnProperty runs either way.
        store = life.handleProperty(message);
        handleOwnProperty(what, message);
    }
    else
    {
        if (!handleOtherMessage(message, replies) && replies) replies->pushCopy(message);
        return;
    }
    // The store is given no reply list, so it answers no one; only the "set_param" and "set_prop"
    // paths reach this point and mark the popup dirty.
    if (store) Widget::handleMessage(std::move(message), nullptr);
    dirty = true;
}

void PopupView::handleOwnCommand(Symbol, const Message&, MessageList*) {}

void PopupView::handleParam(const Message&, MessageList*) {}

void PopupView::handleOwnProperty(Symbol, const Message&) {}

bool PopupView::handleOtherMessage(const Message&, MessageList*) { return false; }

void PopupView::prepareDrawing(const PropertyTree&, PopupColours&) {}

void PopupView::drawOverFrame(const DrawContext&, const PopupColours&) {}

MessageList PopupView::processGUIEvent(const GUICoordinates& coordinates, GUIEvent event,
                                       DrawContext context)
{
    return routePopupEvent(*this, life, coordinates, event, context);
}

MessageList PopupView::animate(int milliseconds, DrawContext context)
{
    return life.animate(milliseconds, context);
}

void PopupView::draw(DrawContext context)
{
    static const PropertyTree noTheme;
    const PropertyTree& theme =
        themeCache.update(context.drawingProperties ? *context.drawingProperties : noTheme);
    // The cache is updated before the closed check, so its copy follows the theme even while
    // closed. The children then read that copy as their drawing properties.
    context.drawingProperties = const_cast<PropertyTree*>(&theme);
    if (life.state() == PopupState::kClosed) return;
    PopupColours colours = readPopupColours(*this, theme);
    prepareDrawing(theme, colours);
    // Without a NanoVG context, prepareDrawing still runs but nothing is painted.
    if (!context.vg) return;
    drawPopupFrame(context, *this, life, colours,
                   [this](const DrawContext& inner) { View::draw(inner); });
    drawOverFrame(context, colours);
}

} // namespace kq
