#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/text/Path.h"
#include "core/text/Text.h"
#include "core/values/Geometry.h"
#include "gui/framework/drawing/DrawContext.h"
#include "gui/framework/widgets/Widget.h"
#include "gui/framework/widgets/WidgetTree.h"

namespace kq
{

// The NanoVG image id of the raster image under the name in the context's view
// resources (kq::ViewResources::findImageId); 0 when there is none or the
// context has no resources. Creates nothing.
int getRasterImage(const DrawContext& context, const Path& name);

// The widget's "bounds" in pixels: (x·u + ox, y·u + oy, w·u, h·u) with u the
// pixels per grid unit and (ox, oy) the pixel origin, each truncated toward zero.
Rect getChildPixelBounds(const DrawContext& context, const Widget& widget);

// The pixels a view repaints for a redraw area (grid units): the area at the
// pixel origin, grown by one pixel on every side for antialiased edges, then
// widened to whole pixels.
Rect redrawAreaPixels(const GUICoordinates& coordinates, const Rect& area);

// The container widget: shows the children of one node of the editor's widget
// tree, routes pointer events to them by capture, position and depth ("z"),
// animates them and draws them: everything when the view itself is dirty,
// otherwise only the areas round dirty children, each repainted from the
// background up in depth order, clipped to the area, into a target that keeps
// the previous frame.
// Child rectangles are in grid units of this view; a higher "z" lies further
// back (drawn first, offered events last).
// [main-thread] no locks.
class View : public Widget
{
public:
    // A rectangle in grid units and the children that made it: the dirty ones
    // and those that had to be taken in whole. Drawing repaints it from the
    // background up, every visible child that meets it clipped to it.
    struct RedrawArea
    {
        Rect rect;
        std::vector<Widget*> children;
    };

    // A null node gives a view that routes nothing and draws only its background.
    View(WidgetTree* node, std::initializer_list<NamedValue> properties = {});
    View(WidgetTree* node, const std::vector<NamedValue>& properties);
    // Destroys the background widgets; the children in the widget tree stay.
    ~View() override;

    // Passes the flag to every widget below the shown node, at any depth, then
    // takes it itself.
    void setDirty(bool d) override;
    // The child holding the capture gets every event until it has received an
    // "up"; otherwise the visible children under the position are asked
    // front to back until one answers with a non-empty list, and one that so
    // answers a "down" takes the capture.
    MessageList processGUIEvent(const GUICoordinates& coordinates, GUIEvent event,
                                DrawContext context) override;
    // Every direct child's animate, visible or not, in child order; their lists
    // concatenated.
    MessageList animate(int milliseconds, DrawContext context) override;
    // Needs a NanoVG context (nothing happens without one). Leaves its "scale"
    // and "position" transforms in place: the caller saves and restores the
    // NanoVG state round it.
    void draw(DrawContext context) override;
    // Paints the background over an area in pixels: the background image or
    // colour, the "beta" overlay, the background widgets and the debug grid.
    virtual void drawBackground(DrawContext context, Rect areaInPixels);

    // Builds a widget of class W from the properties (and any further
    // constructor arguments) and stores it at the path below the shown node,
    // replacing and destroying a widget that was there. A class derived from
    // View is built over the node at the path (created first), so its children
    // are that node's children. Returns the new widget; null, with nothing
    // made, when the view has no node or the path is empty.
    template <class W, class... Args>
    W* addWidget(const Path& path, std::initializer_list<NamedValue> properties, Args&&... args)
    {
        return addWidgetImpl<W>(path, properties, std::forward<Args>(args)...);
    }
    template <class W, class... Args>
    W* addWidget(const Path& path, const std::vector<NamedValue>& properties, Args&&... args)
    {
        return addWidgetImpl<W>(path, properties, std::forward<Args>(args)...);
    }
    // Adds a caption label of class Label at the path: a one-line text centred
    // on the point (grid units), width wide and 0.25 high, in the caption font
    // (captionLabelProperties). Label is the editor's text label class, which
    // lives in a higher layer; callers name it: addCaptionLabel<TextLabel>(...).
    template <class Label>
    Label* addCaptionLabel(const Path& path, const Text& caption, float width, Vec2 centre)
    {
        return addWidget<Label>(path, captionLabelProperties(caption, width, centre));
    }
    // The properties of a caption: "bounds" (c.x - w/2, c.y + 0.01 - 0.125, w,
    // 0.25), "h_align" "center", "v_align" "middle", "text" the caption, "font"
    // "vavodivudavururavo", "text_size" 0.17, "text_spacing" 0.
    static std::vector<NamedValue> captionLabelProperties(const Text& caption, float width,
                                                          Vec2 centre);

    // Setters on the widgets below the shown node; paths are relative to it.
    // Sends "set_prop/opacity" with the float (flags 0, no replies) to every
    // widget at any depth below the node at the path, not to the widget at the
    // path itself. A missing path reaches no one.
    void setSubtreeOpacity(const Path& path, float opacity);
    // Sets "position" (a float array x, y) of the widget at the path and marks
    // it dirty when the value changes; nothing when no widget is there.
    void setWidgetPosition(const Path& path, Vec2 position);
    // Sets the float "scale" of the widget at the path and marks it dirty when
    // the value changes; nothing when no widget is there.
    void setWidgetScale(const Path& path, float scale);

    // The same for a widget drawn as part of the background: it gets no events,
    // no animation and no dirty handling.
    template <class W, class... Args>
    W* addBackgroundWidget(const Path& path, std::initializer_list<NamedValue> properties,
                           Args&&... args)
    {
        if (path.empty()) return nullptr;
        auto widget = std::make_unique<W>(properties, std::forward<Args>(args)...);
        W* raw = widget.get();
        backgroundWidgets.add(path, std::move(widget));
        return raw;
    }

    // The child that holds the pointer capture, or null. A captured child that
    // has left the tree (removed, or replaced at its path) is let go here.
    Widget* getCaptured();

    // Groups the dirty visible children into redraw areas: each one's bounds
    // (joined with its "previous_bounds"), grown by every visible child that
    // reaches it (meets the pixels it repaints, at the coordinates' scale)
    // and cannot be drawn cut by a scissor, directly or through a chain of
    // such children; areas that overlap merge into one. The answer stays
    // valid until the next call.
    const std::vector<RedrawArea>& buildRedrawAreas(const GUICoordinates& coordinates = {});

    // The node whose direct children the view shows; a child view's node is
    // the one that holds the child view itself.
    WidgetTree* const shownNode;
    // Owned widgets drawn as part of the background.
    WidgetTree backgroundWidgets;
    // Incremented at the start of every draw.
    uint64_t framesDrawn{0};

protected:
    // A direct child, recognised again by key, address and serial.
    struct ChildRef
    {
        Symbol key;
        Widget* widget{nullptr};
        uint64_t serial{0};
    };

    void drawAllChildren(const DrawContext& context);
    void drawDirtyAreas(const DrawContext& context);
    void drawChild(const DrawContext& context, Widget& child);
    // The direct children that take events at the position (grid units), front
    // to back.
    void childrenUnderPoint(Vec2 position, std::vector<ChildRef>& result) const;
    void addRedrawArea(std::vector<RedrawArea>& areas, Widget& child);
    // The child is still in the tree at its key, the same widget.
    bool isLive(const ChildRef& child) const;

private:
    template <class W, class Properties, class... Args>
    W* addWidgetImpl(const Path& path, const Properties& properties, Args&&... args)
    {
        if (!shownNode || path.empty()) return nullptr;
        if constexpr (std::is_base_of_v<View, W>)
        {
            // An empty entry first: a widget at the path is destroyed before
            // the view is made, the nodes below the path stay and become the
            // new view's children.
            WidgetTree& node = shownNode->add(path, nullptr);
            auto view = std::make_unique<W>(&node, properties, std::forward<Args>(args)...);
            W* raw = view.get();
            node.getValue() = std::move(view);
            return raw;
        }
        else
        {
            auto widget = std::make_unique<W>(properties, std::forward<Args>(args)...);
            W* raw = widget.get();
            shownNode->add(path, std::move(widget));
            return raw;
        }
    }

    void repaintAll(const DrawContext& context);

    ChildRef mCaptured;
    // The captured child left the tree during its gesture: the rest of that
    // gesture (up to its "up") reaches no one.
    bool mOrphanedGesture{false};
    // Reused from frame to frame so that a quiet frame allocates nothing.
    std::vector<ChildRef> mScratchChildren;
    std::vector<Widget*> mScratchDrawList;
    struct DrawableChild
    {
        Widget* widget;
        Rect pixels;
    };
    std::vector<DrawableChild> mScratchDrawable;
    std::vector<RedrawArea> mAreas;
    // How far, in grid units, a child taken into an area may lie outside it.
    float mAreaReach{0.f};
};

} // namespace kq
