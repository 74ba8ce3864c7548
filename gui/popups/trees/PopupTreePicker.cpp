#include "gui/popups/trees/PopupTreePicker.h"

#include <utility>

#include "gui/framework/drawing/ShapeDrawing.h"
#include "gui/framework/widgets/WidgetTree.h"
#include "gui/popups/lifecycle/PopupEventRouting.h"
#include "gui/popups/lifecycle/PopupFrame.h"
#include "gui/widgets/lists/TreeView.h"

namespace kq
{

namespace
{
const Path& treePath()
{
    static const Path p("tree");
    return p;
}

void reply(MessageList* replies, const char* word)
{
    if (replies) replies->push_back(Message(Path(word)));
}

MessageList ack()
{
    MessageList list;
    list.push_back(Message(Path("ack")));
    return list;
}
} // namespace

PopupTreePicker::PopupTreePicker(WidgetTree* node, std::initializer_list<NamedValue> properties)
    : PopupTreePicker(node, std::vector<NamedValue>(properties))
{
}

PopupTreePicker::PopupTreePicker(WidgetTree* node, const std::vector<NamedValue>& properties)
    : View(node, properties), life(*this, *this, PopupLifeCycleConfig::treePicker())
{
    setTextProperty(Path("state"), Text("closed"));
    setProperty(Path("content_size"), Value({0.f, 0.f, 4.f, 6.f}));
    addWidget<TreeView>(treePath(), {{"visible", 1}, {"text_size", 0.2f},
                                     {"font", "rarozovivez"},
                                     {"param", textAt(Path("param"))}});
}

PopupTreePicker::~PopupTreePicker() = default;

TreeView* PopupTreePicker::tree() const
{
    return dynamic_cast<TreeView*>(WidgetTree::widgetAt(shownNode, treePath()));
}

void PopupTreePicker::sendToTree(const Message& message) const
{
    invokeMessageCallback(WidgetTree::widgetAt(shownNode, treePath()), message);
}

void PopupTreePicker::setCollection(FileCollection* collection)
{
    if (Widget* t = WidgetTree::widgetAt(shownNode, treePath())) t->setCollection(collection);
}

void PopupTreePicker::setupParams()
{
    if (Widget* t = WidgetTree::widgetAt(shownNode, treePath())) t->setupParams();
}

void PopupTreePicker::handleMessage(Message message, MessageList* replies)
{
    if (message.address.empty())
    {
        if (replies) replies->pushCopy(message);
        return;
    }
    const Symbol verb = message.address.first();
    const Symbol what = message.address.size() > 1 ? message.address[1] : Symbol();
    bool store = true;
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
                const Widget* t = WidgetTree::widgetAt(shownNode, treePath());
                if (!t || t->boolAt(Path("at_root"), true))
                    handleMessage(Message(Path("do/close")), replies);
                else
                    sendToTree(Message(Path("do/go_out")));
                reply(replies, "ok");
            }
            else
            {
                reply(replies, "busy");
            }
        }
        return;
    }
    if (verb == "set_param"_sym)
    {
        if (message.address.tail() == getParamPath()) sendToTree(message);
    }
    else if (verb == "set_prop"_sym)
    {
        const Rect rect = Rect::fromValue(message.value);
        if (what == "content_bounds"_sym)
        {
            life.contentBounds = rect;
            layoutContent(rect);
        }
        else if (what == "collection"_sym)
        {
            collectionName = pathFromText(message.value.getTextValue());
        }
        else if (what == "target_bounds"_sym)
        {
            life.targetBounds = rect;
            life.targetPoint = rect.center();
        }
        else if (what == "state"_sym)
        {
            life.setState(Symbol(message.value.getTextValue().getText()));
            store = false;
        }
    }
    else
    {
        if (replies) replies->pushCopy(message);
        return;
    }
    if (store) Widget::handleMessage(std::move(message), nullptr);
    dirty = true;
}

// ---- life-cycle hooks ----

void PopupTreePicker::layoutContent(const Rect& content)
{
    if (Widget* t = WidgetTree::widgetAt(shownNode, treePath()))
    {
        Widget::setBoundsProperty(*t, Rect(0.f, 0.f, content.width(), content.height()));
        t->dirty = true;
    }
}

void PopupTreePicker::fadeContent(View&, const Path&, float opacity)
{
    sendToTree(Message(Path("set_prop/opacity"), Value(opacity)));
}

void PopupTreePicker::enteredState(PopupState state)
{
    if (state == PopupState::kPreOpen)
    {
        life.queueNotice(Message(Path("do/update_collection"), Value(collectionName.toText('/'))));
        setupParams();
    }
    else if (state == PopupState::kOpening)
    {
        sendToTree(Message(Path("set_prop/opacity"), Value(0.f)));
    }
}

// ---- events, frames, drawing ----

MessageList PopupTreePicker::processGUIEvent(const GUICoordinates& coordinates, GUIEvent event,
                                             DrawContext context)
{
    const Rect box = life.contentRect;
    const bool inside = popupBoxContains(box, event.position);
    const PopupState state = life.state();
    if (event.type == "down"_sym && !inside && !closePressed) return {};
    if (state == PopupState::kOpening || state == PopupState::kClosing) return ack();
    if (state != PopupState::kOpen) return {};

    GUIEvent local = event;
    local.position = Vec2(event.position.x() - box.x(), event.position.y() - box.y());
    const bool inCloseBox = local.position.x() >= box.width() - kCloseBoxSide &&
                            local.position.x() < box.width() && local.position.y() >= 0.f &&
                            local.position.y() < kCloseBoxSide;
    MessageList list;
    if (!inside && !getCaptured() && !closePressed)
    {
        if (event.type != "scroll"_sym) list = ack();
    }
    else if (event.type == "down"_sym && inCloseBox)
    {
        closePressed = true;
        dirty = true;
        list = ack();
    }
    else if (closePressed)
    {
        list = ack();
        if (event.type == "up"_sym)
        {
            closePressed = false;
            dirty = true;
            if (inCloseBox) life.setState(PopupState::kClosing);
        }
    }
    else
    {
        list = View::processGUIEvent(coordinates, local, context);
        if (list.empty()) list = ack();
    }
    MessageList out;
    for (Message& m : list)
        handleMessage(std::move(m), &out);
    return out;
}

MessageList PopupTreePicker::animate(int milliseconds, DrawContext context)
{
    return life.animate(milliseconds, context);
}

void PopupTreePicker::resize(DrawContext) {}

void PopupTreePicker::draw(DrawContext context)
{
    static const PropertyTree noTheme;
    const PropertyTree& theme =
        themeCache.update(context.drawingProperties ? *context.drawingProperties : noTheme);
    context.drawingProperties = const_cast<PropertyTree*>(&theme);
    NVGcontext* vg = context.vg;
    if (!vg || life.state() == PopupState::kClosed) return;

    PopupColours colours = readPopupColours(*this, theme);
    // The outline and the close glyph fade with the opacity the picker was given.
    colours.mark.a *= floatAt(Path("opacity"), 1.f);
    drawPopupFrame(context, *this, life, colours,
                   [this](const DrawContext& inner) { View::draw(inner); });

    if (!life.showContent) return;
    const float u = context.coordinates.pixelsPerGridUnit;
    const float n = static_cast<float>(static_cast<int>(u));
    const Rect box = popupLocalRect(life.contentRect, getBoundsProperty(*this), u);
    PopupContentTransform m;
    m.centre = box.center();
    m.shift = Vec2(life.bounceOffset.x() * n / 32.f, life.bounceOffset.y() * n / 32.f);
    m.scale = life.scale;
    m.angle = life.bounceAngle;
    nvgSave(vg);
    m.multiplyInto(vg);
    const float side = kCloseBoxSide * n;
    const float x = box.x() + (life.contentRect.width() - kCloseBoxSide) * n;
    const float y = box.y() + (closePressed ? n / 32.f : 0.f);
    const float glyph = side * 28.f / 33.f;
    NVGcolor c = colours.mark;
    c.a *= life.opacity;
    nvgStrokeColor(vg, c);
    drawGlyphClose(vg, Rect(x + (side - glyph) / 2.f, y + (side - glyph) / 2.f, glyph, glyph));
    nvgRestore(vg);
}

void PopupTreePicker::drawBackground(DrawContext, Rect) {}

} // namespace kq
