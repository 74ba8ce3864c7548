/*
 * Builds a file picker on PopupView around one TreeView child, "tree", which is bound to the
 * picker's "param" and receives the picker's parameter changes, opacity fades, collection and
 * parameter setup. Entering pre-open queues an update-collection notice with the stored collection
 * name and has the tree rebuild its parameters. Entering opening zeroes the tree's opacity. GUI
 * events are sorted by state and by the close box before reaching the tree, and every resulting
 * message passes through handleMessage.
 */
#include "gui/popups/trees/PopupTreePicker.h"

#include <utility>

#include "gui/framework/drawing/ShapeDrawing.h"
#include "gui/framework/widgets/WidgetTree.h"
#include "gui/popups/lifecycle/PopupEventRouting.h"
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
    : PopupView(node, properties, PopupLifeCycleConfig::treePicker())
{
    // Set after the base constructor, so it replaces any content size given in the list.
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

void PopupTreePicker::handleOwnCommand(Symbol what, const Message&, MessageList* replies)
{
    if (what != "move_out"_sym) return;
    // move_out is the only command handled here. Only an open picker acts on it; in any other
    // state the reply is "busy".
    if (life.state() == PopupState::kOpen)
    {
        const Widget* t = WidgetTree::widgetAt(shownNode, treePath());
        // With no tree, or with the tree at its top folder ("at_root" defaults to true), the
        // picker closes; otherwise the tree goes up one folder. "ok" is replied either way.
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

void PopupTreePicker::handleParam(const Message& message, MessageList*)
{
    if (message.address.tail() == getParamPath()) sendToTree(message);
}

void PopupTreePicker::handleOwnProperty(Symbol key, const Message& message)
{
    // The text is kept as a path and is turned back into "/"-joined text when pre-open queues the
    // update.
    if (key == "collection"_sym) collectionName = pathFromText(message.value.getTextValue());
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
    // A press outside the content box gets no answer in any state unless the close box is held.
    if (event.type == "down"_sym && !inside && !closePressed) return {};
    // While the picker is opening or closing, events are acknowledged but reach nothing.
    if (state == PopupState::kOpening || state == PopupState::kClosing) return ack();
    if (state != PopupState::kOpen) return {};

    GUIEvent local = event;
    // Positions become relative to the box's top left, so a press at x 2.5 in a box at x 2 lands
    // at 0.5.
    local.position = Vec2(event.position.x() - box.x(), event.position.y() - box.y());
    // The close box is the top right square of side kCloseBoxSide: for a width of 4, x runs from
    // 3.67 up to 4 and y from 0 up to 0.33.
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
        // The press arms the close box, and dirty lets the pressed glyph, which is drawn lower,
        // show.
        closePressed = true;
        dirty = true;
        list = ack();
    }
    else if (closePressed)
    {
        list = ack();
        // While the close box is armed, every event is acknowledged; a release inside it starts
        // closing, and a release outside only disarms it.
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
        // The tree gets local coordinates; an event it ignores is still acknowledged.
        if (list.empty()) list = ack();
    }
    MessageList out;
    // Each message, acks included, is handled here, and only the replies that produces are
    // returned.
    for (Message& m : list)
        handleMessage(std::move(m), &out);
    return out;
}

void PopupTreePicker::prepareDrawing(const PropertyTree&, PopupColours& colours)
{
    // The mark colour's alpha is multiplied by the picker's "opacity" property, which counts as 1
    // when unset.
    colours.mark.a *= floatAt(Path("opacity"), 1.f);
}

void PopupTreePicker::drawOverFrame(const DrawContext& context, const PopupColours& colours)
{
    if (!life.showContent) return;
    NVGcontext* vg = context.vg;
    const float u = context.coordinates.pixelsPerGridUnit;
    const float n = static_cast<float>(static_cast<int>(u));
    const Rect box = popupLocalRect(life.contentRect, getBoundsProperty(*this), u);
    PopupContentTransform m;
    m.centre = box.center();
    // Bounce offsets count in 32nds of a grid unit, so an offset of 16 with n at 64 shifts the box
    // by 32 pixels.
    m.shift = Vec2(life.bounceOffset.x() * n / 32.f, life.bounceOffset.y() * n / 32.f);
    m.scale = life.scale;
    m.angle = life.bounceAngle;
    nvgSave(vg);
    m.multiplyInto(vg);
    const float side = kCloseBoxSide * n;
    const float x = box.x() + (life.contentRect.width() - kCloseBoxSide) * n;
    const float y = box.y() + (closePressed ? n / 32.f : 0.f);
    // The glyph is 28/33 of the box side and is centred: a side of 13.2 gives a glyph of 11.2 with
    // 1 pixel on each side.
    const float glyph = side * 28.f / 33.f;
    NVGcolor c = colours.mark;
    c.a *= life.opacity;
    nvgStrokeColor(vg, c);
    drawGlyphClose(vg, Rect(x + (side - glyph) / 2.f, y + (side - glyph) / 2.f, glyph, glyph));
    nvgRestore(vg);
}

} // namespace kq
