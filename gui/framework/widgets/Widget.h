#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/messages/Message.h"
#include "core/params/ParameterTree.h"
#include "core/text/Path.h"
#include "core/text/Symbol.h"
#include "core/values/Geometry.h"
#include "core/values/PropertyTree.h"
#include "core/values/Value.h"
#include "gui/framework/drawing/DrawContext.h"
#include "gui/framework/events/GUIEvent.h"
#include "gui/framework/widgets/DrawingProperties.h"
#include "gui/framework/widgets/MessageReceiver.h"

namespace kq
{

class FileCollection;

// The base of every element of the editor: its properties, three flags, its
// own copy of the parameters it shows, and the operations through which the
// views and the app view deliver messages, input events, published signals,
// animation ticks, size changes and drawing. Widgets never point at each
// other: they live owned in a WidgetTree keyed by path.
// [main-thread] every operation; no locks.
class Widget : public DrawingProperties, public MessageReceiver
{
public:
    // The properties in list order; a later entry with the same path replaces
    // the earlier value, an entry with an empty path stores nothing.
    Widget(std::initializer_list<NamedValue> properties = {});
    explicit Widget(const std::vector<NamedValue>& properties);
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    // "set_param/<param path>": stores the value as the parameter's real value
    // and marks the widget dirty, whatever the flags. "set_prop/<property
    // path>": stores the property and marks the widget dirty. Anything else,
    // and an empty address, is ignored. Never replies.
    void handleMessage(Message message, MessageList* replies) override;
    ~Widget() override;

    virtual void setDirty(bool d);
    // After the app view rescanned a collection the widget shows.
    virtual void setCollection(FileCollection* collection);
    // The "param" property, split at '/', equals the path.
    virtual bool knowsParam(const Path& param) const;
    // The rectangle that shows the parameter, in grid units of the parent view;
    // the base answers its "bounds" whatever the parameter.
    virtual Rect getBounds(const Path& param) const;
    // Gives a widget with "param" an empty description for it when it has none,
    // so that it always has a description and a projection to work with.
    virtual void setupParams();
    // The widget's answer to a pointer event whose position is in grid units of
    // the parent view; a non-empty list takes the event (a "down" so taken
    // routes the rest of the gesture here). The base takes nothing.
    virtual MessageList processGUIEvent(const GUICoordinates& coordinates, GUIEvent event,
                                        DrawContext context);
    // The latest value of a published signal the widget subscribed to.
    virtual void processSignal(Value value, Symbol signalName);
    // Once per frame, with the milliseconds since the last frame.
    virtual MessageList animate(int milliseconds, DrawContext context);
    // After the view's size or scale changed.
    virtual void resize(DrawContext context);
    // Draws with the origin at the widget's top-left pixel, scissored to it.
    virtual void draw(DrawContext context);
    // The widget's picture cut by any scissor is exactly the same picture
    // cut there: the only scissors it sets are intersections with rectangles
    // that are not turned (a turned one is intersected by its bounding box,
    // which depends on the scissor it meets; an empty intersection draws
    // nothing). A view then repaints such a clean widget only inside a
    // neighbour's redraw area, instead of growing the area to take it in.
    virtual bool drawsExactlyUnderAnyScissor() const { return false; }

    // "bounds" of any property tree: the first four floats of a float array
    // (missing ones 0); the zero rectangle when absent or of another type.
    static Rect getBoundsProperty(const PropertyTree& properties);
    // Stores the rectangle as "bounds", a float array x, y, width, height.
    static void setBoundsProperty(PropertyTree& properties, const Rect& bounds);

    // Store a parameter value (the other form derived through the parameter's
    // projection) in params and mark the widget dirty.
    void setParamFromNormalizedValue(const Path& param, Value normalized);
    void setParamFromRealValue(const Path& param, Value real);

    // The "param" property split at '/'; empty when absent or not text.
    Path getParamPath() const;

    // Unique per widget for the process's lifetime, never reused: lets holders
    // of a widget's address tell it from a later widget at the same address.
    uint64_t getSerial() const { return mSerial; }

    // A gesture the widget accepted (press, drag, run of scroll steps) has not
    // ended; set by subclasses. While set the app view passes it no parameter
    // values.
    bool engaged{false};
    // Must be redrawn; cleared by setDirty(false) after drawing.
    bool dirty{true};
    // Belongs to a redraw area being built by the parent view.
    bool redrawMark{false};
    // The parameters the widget shows: its own copy, apart from the engine's.
    ParameterTree params;

private:
    uint64_t mSerial;
};

} // namespace kq
