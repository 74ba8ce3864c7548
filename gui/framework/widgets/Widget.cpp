/*
 * Implements the base of every widget: builds its property tree from the named values, stamps it
 * with a process-wide serial and gives the do-nothing answers to events, signals, animation,
 * resizing and drawing that subclasses override. Incoming "set_param" and "set_prop" messages and
 * the two param setters store into the widget's own params or properties and set dirty, so the
 * parent view repaints it.
 */
#include "gui/framework/widgets/Widget.h"

#include <atomic>

namespace kq
{

namespace
{
uint64_t nextWidgetSerial()
{
    static std::atomic<uint64_t> counter{0};
    // Relaxed order is enough because only uniqueness matters; the +1 makes the first serial 1, so
    // 0, the default of a view's ChildRef, matches no widget.
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}
} // namespace

Widget::Widget(std::initializer_list<NamedValue> properties)
    : DrawingProperties(makeValueTree(properties)), mSerial(nextWidgetSerial())
{
}

Widget::Widget(const std::vector<NamedValue>& properties)
    : DrawingProperties(makeValueTree(properties)), mSerial(nextWidgetSerial())
{
}

Widget::~Widget() = default;

void Widget::handleMessage(Message message, MessageList*)
{
    // The verb is the address's first element, so an empty address has none to match.
    if (message.address.empty()) return;
    static const Symbol setParam("set_param");
    static const Symbol setProp("set_prop");
    const Symbol verb = message.address.first();
    if (verb == setParam)
    {
        // The tail drops the verb: "set_param/osc/freq" stores the value at "osc/freq".
        params.setFromRealValue(message.address.tail(), std::move(message.value));
        dirty = true;
    }
    else if (verb == setProp)
    {
        setProperty(message.address.tail(), std::move(message.value));
        dirty = true;
    }
}

void Widget::setDirty(bool d)
{
    dirty = d;
}

void Widget::setCollection(FileCollection*) {}

bool Widget::knowsParam(const Path& param) const
{
    return getParamPath() == param;
}

Rect Widget::getBounds(const Path&) const
{
    return getBoundsProperty(*this);
}

void Widget::setupParams()
{
    if (!valueAt("param")) return;
    const Path param = getParamPath();
    // A description already there is kept, so repeated calls add nothing.
    if (params.findDescription(param)) return;
    params.addDescription(param, ParameterDescription());
}

MessageList Widget::processGUIEvent(const GUICoordinates&, GUIEvent, DrawContext)
{
    return {};
}

void Widget::processSignal(Value, Symbol) {}

MessageList Widget::animate(int, DrawContext)
{
    return {};
}

void Widget::resize(DrawContext) {}

void Widget::draw(DrawContext) {}

Rect Widget::getBoundsProperty(const PropertyTree& properties)
{
    return Rect::fromValue(properties.valueAt("bounds"));
}

void Widget::setBoundsProperty(PropertyTree& properties, const Rect& bounds)
{
    properties.setProperty(Path("bounds"),
                           Value({bounds.x(), bounds.y(), bounds.width(), bounds.height()}));
}

void Widget::setParamFromNormalizedValue(const Path& param, Value normalized)
{
    params.setFromNormalizedValue(param, std::move(normalized));
    dirty = true;
}

void Widget::setParamFromRealValue(const Path& param, Value real)
{
    params.setFromRealValue(param, std::move(real));
    dirty = true;
}

Path Widget::getParamPath() const
{
    const Value& v = valueAt("param");
    if (v.getType() != Value::kText) return Path();
    return pathFromText(v.getTextValue());
}

} // namespace kq
