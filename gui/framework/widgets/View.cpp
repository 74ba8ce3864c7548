#include "gui/framework/widgets/View.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/framework/drawing/ViewResources.h"
#include "nanovg.h"

namespace kq
{

namespace
{

const Symbol& downSymbol()
{
    static const Symbol s("down");
    return s;
}
const Symbol& upSymbol()
{
    static const Symbol s("up");
    return s;
}

const PropertyTree& drawingPropertiesOf(const DrawContext& context)
{
    static const PropertyTree empty;
    return context.drawingProperties ? *context.drawingProperties : empty;
}

// Drawing needs a non-zero "visible" (read as an int, absent reads 0).
bool visibleForDrawing(const Widget& w)
{
    return w.valueAt("visible").getIntValue() != 0;
}

// Events take an absent "visible" as visible.
bool visibleForEvents(const Widget& w)
{
    const Value& v = w.valueAt("visible");
    return !v || v.getIntValue() != 0;
}

bool hasBounds(const Widget& w)
{
    return static_cast<bool>(w.valueAt("bounds"));
}

float depthOf(const Widget& w)
{
    const Value& z = w.valueAt("z");
    return z ? z.getFloatValue() : 0.f;
}

// A flag read as an int, the default when absent; looked up by hash only.
bool flagOr(const PropertyTree& properties, const char* key, bool defaultValue)
{
    const Value& v = properties.valueAt(key);
    return v ? v.getIntValue() != 0 : defaultValue;
}

// How far a partial repaint's scissor reaches past its whole pixels, in pixels:
// a power of two, so that the scissor's edges stay exact in float.
constexpr float kScissorSlack = 1.f / 1024.f;

// Deepest first. Children of equal depth keep their child order.
void sortInDrawOrder(std::vector<Widget*>& widgets)
{
    std::stable_sort(widgets.begin(), widgets.end(),
                     [](const Widget* a, const Widget* b) { return depthOf(*a) > depthOf(*b); });
}

void appendMessages(MessageList& to, MessageList&& from)
{
    if (to.empty())
    {
        to = std::move(from);
        return;
    }
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

void rectPath(NVGcontext* vg, const Rect& r)
{
    nvgRect(vg, r.x(), r.y(), r.width(), r.height());
}
} // namespace

int getRasterImage(const DrawContext& context, const Path& name)
{
    return context.resources ? context.resources->findImageId(name) : 0;
}

Rect redrawAreaPixels(const GUICoordinates& c, const Rect& area)
{
    const float u = c.pixelsPerGridUnit;
    const Vec2 o = c.pixelOrigin;
    const Rect r = grow(Rect(area.x() * u + o.x(), area.y() * u + o.y(), area.width() * u, area.height() * u), 1.f);
    const float x0 = std::floor(r.x()), y0 = std::floor(r.y());
    const float x1 = std::ceil(r.x() + r.width()), y1 = std::ceil(r.y() + r.height());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect getChildPixelBounds(const DrawContext& context, const Widget& widget)
{
    const Rect b = Widget::getBoundsProperty(widget);
    const float u = context.coordinates.pixelsPerGridUnit;
    const Vec2 o = context.coordinates.pixelOrigin;
    return intPart(Rect(b.x() * u + o.x(), b.y() * u + o.y(), b.width() * u, b.height() * u));
}

View::View(WidgetTree* node, std::initializer_list<NamedValue> properties)
    : Widget(properties), shownNode(node)
{
}

View::View(WidgetTree* node, const std::vector<NamedValue>& properties)
    : Widget(properties), shownNode(node)
{
}

View::~View() = default;

std::vector<NamedValue> View::captionLabelProperties(const Text& caption, float width, Vec2 centre)
{
    return {{"bounds", Value({centre.x() - width / 2.f, centre.y() + 0.01f - 0.125f, width, 0.25f})},
            {"h_align", "center"},
            {"v_align", "middle"},
            {"text", caption},
            {"font", "vavodivudavururavo"},
            {"text_size", 0.17f},
            {"text_spacing", 0.f}};
}

void View::setSubtreeOpacity(const Path& path, float opacity)
{
    WidgetTree::subtreeAt(shownNode, path)
        .sendMessageToSubtree(Message(Path("set_prop/opacity"), Value(opacity), 0));
}

void View::setWidgetPosition(const Path& path, Vec2 position)
{
    Widget* w = WidgetTree::widgetAt(shownNode, path);
    if (!w) return;
    const Value& old = w->valueAt("position");
    if (old.getType() == Value::kFloatArray && old.getFloatArraySize() == 2 &&
        old.getFloatArrayPtr()[0] == position.x() && old.getFloatArrayPtr()[1] == position.y())
        return;
    w->setProperty(Path("position"), Value({position.x(), position.y()}));
    w->dirty = true;
}

void View::setWidgetScale(const Path& path, float scale)
{
    Widget* w = WidgetTree::widgetAt(shownNode, path);
    if (!w) return;
    const Value& old = w->valueAt("scale");
    if (old.getType() == Value::kFloat && old.getFloatValue() == scale) return;
    w->setFloatProperty(Path("scale"), scale);
    w->dirty = true;
}

void View::setDirty(bool d)
{
    if (shownNode) shownNode->forEachWidget([d](Widget& w) { w.setDirty(d); });
    Widget::setDirty(d);
}

bool View::isLive(const ChildRef& child) const
{
    if (!shownNode || !child.widget) return false;
    const auto& children = shownNode->children();
    const auto it = children.find(child.key);
    // The address is compared before the widget is touched, so a widget that
    // was destroyed is never read; the serial tells a new widget that happens
    // to reuse the address.
    return it != children.end() && it->second.getValue().get() == child.widget &&
           child.widget->getSerial() == child.serial;
}

Widget* View::getCaptured()
{
    if (mCaptured.widget && !isLive(mCaptured))
    {
        mCaptured = ChildRef();
        mOrphanedGesture = true;
    }
    return mCaptured.widget;
}

void View::childrenUnderPoint(Vec2 position, std::vector<ChildRef>& result) const
{
    result.clear();
    if (!shownNode) return;
    const float px = position.x();
    const float py = position.y();
    for (const auto& [key, node] : shownNode->children())
    {
        Widget* w = node.getValue().get();
        if (!w || !visibleForEvents(*w) || !hasBounds(*w)) continue;
        const Rect b = getBoundsProperty(*w);
        if (b.x() <= px && px < b.right() && b.y() <= py && py < b.bottom())
            result.push_back({key, w, w->getSerial()});
    }
    // Frontmost (lowest z) first.
    std::stable_sort(result.begin(), result.end(), [](const ChildRef& a, const ChildRef& b) {
        return depthOf(*a.widget) < depthOf(*b.widget);
    });
}

MessageList View::processGUIEvent(const GUICoordinates& coordinates, GUIEvent event,
                                  DrawContext context)
{
    if (!shownNode) return {};
    const Symbol type = event.type;
    const bool isUp = type == upSymbol();
    const bool isDown = type == downSymbol();

    if (Widget* captured = getCaptured())
    {
        MessageList list = captured->processGUIEvent(coordinates, event, context);
        if (isUp) mCaptured = ChildRef();
        return list;
    }
    if (mOrphanedGesture)
    {
        // The gesture's owner is gone: its events end with its "up"; a new
        // "down" starts afresh.
        if (!isDown)
        {
            if (isUp) mOrphanedGesture = false;
            return {};
        }
        mOrphanedGesture = false;
    }

    childrenUnderPoint(event.position, mScratchChildren);
    for (size_t i = 0; i < mScratchChildren.size(); ++i)
    {
        const ChildRef candidate = mScratchChildren[i];
        // An earlier candidate may have removed this one.
        if (!isLive(candidate)) continue;
        MessageList list = candidate.widget->processGUIEvent(coordinates, event, context);
        if (list.empty()) continue;
        if (isDown) mCaptured = candidate;
        return list;
    }
    return {};
}

MessageList View::animate(int milliseconds, DrawContext context)
{
    MessageList result;
    if (!shownNode) return result;
    mScratchChildren.clear();
    for (const auto& [key, node] : shownNode->children())
        if (Widget* w = node.getValue().get()) mScratchChildren.push_back({key, w, w->getSerial()});
    // A child's animation may remove a sibling: each is looked up again first.
    for (size_t i = 0; i < mScratchChildren.size(); ++i)
    {
        const ChildRef child = mScratchChildren[i];
        if (isLive(child)) appendMessages(result, child.widget->animate(milliseconds, context));
    }
    return result;
}

void View::draw(DrawContext context)
{
    framesDrawn += 1;
    NVGcontext* vg = context.vg;
    if (!vg) return;
    const Value& opacity = valueAt("opacity");
    if (opacity && opacity.getFloatValue() < 0.01f) return;

    const float u = context.coordinates.pixelsPerGridUnit;
    const Vec2 origin = context.coordinates.pixelOrigin;
    if (const Value& scale = valueAt("scale"))
    {
        const float s = scale.getFloatValue();
        const Vec2 c = getLocalPixelBounds(context, *this).center();
        nvgTranslate(vg, c.x(), c.y());
        nvgScale(vg, s, s);
        nvgTranslate(vg, -c.x(), -c.y());
    }
    if (const Value& position = valueAt("position"))
    {
        const Rect p = Rect::fromValue(position); // first two floats, else zero
        nvgTranslate(vg, p.x() * u + origin.x(), p.y() * u + origin.y());
    }

    if (dirty)
        repaintAll(context);
    else
        drawDirtyAreas(context);
    setDirty(false);
}

void View::repaintAll(const DrawContext& context)
{
    if (flagOr(*this, "draw_background", true)) drawBackground(context, getLocalPixelBounds(context, *this));
    drawAllChildren(context);
}

void View::drawAllChildren(const DrawContext& context)
{
    if (!shownNode) return;
    mScratchDrawList.clear();
    shownNode->forEachChild([this](Widget& w) {
        if (visibleForDrawing(w) && hasBounds(w)) mScratchDrawList.push_back(&w);
    });
    sortInDrawOrder(mScratchDrawList);
    for (Widget* w : mScratchDrawList)
        drawChild(context, *w);
}

void View::drawChild(const DrawContext& context, Widget& child)
{
    NVGcontext* vg = context.vg;
    const Rect r = getChildPixelBounds(context, child);
    nvgSave(vg);
    nvgIntersectScissor(vg, r.x(), r.y(), r.width(), r.height());
    nvgTranslate(vg, r.x(), r.y());
    child.draw(context);
    child.setDirty(false);
    nvgRestore(vg);

    const PropertyTree& dp = drawingPropertiesOf(context);
    if (flagOr(dp, "draw_widget_bounds", false))
    {
        nvgBeginPath(vg);
        nvgStrokeColor(vg, nvgRGBAf(0.f, 1.f, 0.f, 1.f));
        nvgStrokeWidth(vg, 1.f);
        nvgRect(vg, r.x() + 0.5f, r.y() + 0.5f, r.width(), r.height());
        nvgStroke(vg);
    }
    if (flagOr(dp, "draw_dirty_widgets", false))
    {
        // Over 32 frames the outline rises from 0 to 0.8 and falls back.
        const int n = static_cast<int>(framesDrawn % 32);
        const float t = (n < 16 ? n : 32 - n) / 20.f;
        nvgBeginPath(vg);
        nvgStrokeColor(vg, nvgRGBAf(1.f, t, 0.f, t));
        nvgStrokeWidth(vg, 6.f);
        rectPath(vg, r);
        nvgStroke(vg);
    }
}

const std::vector<View::RedrawArea>& View::buildRedrawAreas(const GUICoordinates& coordinates)
{
    mAreas.clear();
    if (!shownNode) return mAreas;
    // Within this many grid units of an area a child meets the pixels that
    // the area repaints (grown by a pixel, widened to whole pixels).
    const float u = coordinates.pixelsPerGridUnit;
    mAreaReach = u > 0.f ? 3.f / u : 0.f;
    shownNode->forEachChild([](Widget& w) { w.redrawMark = false; });
    shownNode->forEachChild([this](Widget& w) { addRedrawArea(mAreas, w); });
    return mAreas;
}

void View::addRedrawArea(std::vector<RedrawArea>& areas, Widget& child)
{
    // A child without bounds is never drawn, so it makes no area. A dirty
    // child that an earlier area took in still makes its own, which overlaps
    // that area and merges with it below.
    if (!child.dirty || !visibleForDrawing(child) || !hasBounds(child)) return;
    RedrawArea area;
    area.rect = getBoundsProperty(child);
    if (const Value& previous = child.valueAt("previous_bounds"))
        area.rect = Rect::unionWith(area.rect, Rect::fromValue(previous));
    area.children.push_back(&child);
    child.redrawMark = true;

    const auto contains = [](const std::vector<Widget*>& list, const Widget* w) {
        return std::find(list.begin(), list.end(), w) != list.end();
    };
    bool changed = true;
    while (changed)
    {
        changed = false;
        // Take in every unmarked visible child that reaches the growing
        // rectangle and cannot be repainted cut by it. The others are
        // repainted inside the area only and do not grow it.
        const Rect reach = grow(area.rect, mAreaReach);
        shownNode->forEachChild([&](Widget& w) {
            if (w.redrawMark || w.drawsExactlyUnderAnyScissor() || !visibleForDrawing(w)) return;
            const Rect b = getBoundsProperty(w);
            if (!rectsIntersect(b, reach)) return;
            w.redrawMark = true;
            if (!contains(area.children, &w)) area.children.push_back(&w);
            area.rect = Rect::unionWith(area.rect, b);
            changed = true;
        });
        // Merge the first earlier area that overlaps, at most one per pass.
        for (auto it = areas.begin(); it != areas.end(); ++it)
        {
            if (!rectsIntersect(it->rect, area.rect)) continue;
            for (Widget* w : it->children)
                if (!contains(area.children, w)) area.children.push_back(w);
            area.rect = Rect::unionWith(area.rect, it->rect);
            areas.erase(it);
            changed = true;
            break;
        }
    }
    areas.push_back(std::move(area));
}

void View::drawDirtyAreas(const DrawContext& context)
{
    NVGcontext* vg = context.vg;
    const PropertyTree& dp = drawingPropertiesOf(context);
    // The debug outlines are cleared by a full repaint every 32 frames.
    if (flagOr(dp, "draw_dirty_widgets", false) && framesDrawn % 32 == 0)
    {
        repaintAll(context);
        return;
    }
    buildRedrawAreas(context.coordinates);
    if (mAreas.empty()) return;
    // The children that can be drawn, with their pixels, looked up once for
    // all areas.
    mScratchDrawable.clear();
    shownNode->forEachChild([&](Widget& w) {
        if (visibleForDrawing(w) && hasBounds(w)) mScratchDrawable.push_back({&w, getChildPixelBounds(context, w)});
    });
    for (const RedrawArea& area : mAreas)
    {
        // Whole pixels, repainted from the background up as a full repaint
        // paints them: every visible child that meets them, in draw order.
        const Rect p = redrawAreaPixels(context.coordinates, area.rect);
        mScratchDrawList.clear();
        for (const DrawableChild& d : mScratchDrawable)
            if (rectsIntersect(d.pixels, p)) mScratchDrawList.push_back(d.widget);
        sortInDrawOrder(mScratchDrawList);
        // The scissor and the antialiased fill fade out over one pixel, so an
        // edge on a pixel boundary would leave the pixels along it a rounding
        // error short of full cover, where the blend of translucent layers
        // can come out a step off a full repaint. A thousandth of a pixel
        // more gives full cover inside and too little outside to change any
        // 8-bit value.
        const Rect s = grow(p, kScissorSlack);
        nvgSave(vg);
        nvgIntersectScissor(vg, s.x(), s.y(), s.width(), s.height());
        drawBackground(context, s);
        for (Widget* w : mScratchDrawList)
            drawChild(context, *w);
        nvgRestore(vg);
    }
}

void View::drawBackground(DrawContext context, Rect p)
{
    NVGcontext* vg = context.vg;
    if (!vg) return;
    const PropertyTree& dp = drawingPropertiesOf(context);
    const GUICoordinates& c = context.coordinates;
    const float u = c.pixelsPerGridUnit;
    const float b = std::trunc(u);
    const float viewW = c.viewSizeInPixels.x();
    const float viewH = c.viewSizeInPixels.y();

    const Path imageName =
        dp.valueAt("background_image") ? pathFromText(dp.valueAt("background_image").getTextValue()) : Path("background");
    const int image = getRasterImage(context, imageName);

    nvgSave(vg);
    nvgIntersectScissor(vg, p.x(), p.y(), p.width(), p.height());
    nvgBeginPath(vg);
    rectPath(vg, p);
    if (image > 0)
        nvgFillPaint(vg, nvgImagePattern(vg, -b, -b, viewW + b, viewH + b, 0.f, image, 1.f));
    else
        nvgFillColor(vg, colorFromValue(dp.valueAt("background")));
    nvgFill(vg);

    if (flagOr(dp, "draw_beta", true))
    {
        if (const int beta = getRasterImage(context, Path("beta")); beta > 0)
        {
            nvgSave(vg);
            nvgIntersectScissor(vg, p.x(), p.y(), p.width(), p.height());
            nvgBeginPath(vg);
            rectPath(vg, p);
            nvgFillPaint(vg, nvgImagePattern(vg, -b, -b, viewW + b, viewH + b, 0.f, beta, 1.f));
            nvgFill(vg);
            nvgRestore(vg);
        }
    }

    backgroundWidgets.forEachWidget([&](Widget& w) {
        const Rect r = getChildPixelBounds(context, w);
        if (!rectsIntersect(r, p)) return;
        nvgSave(vg);
        nvgTranslate(vg, r.x(), r.y());
        w.draw(context);
        nvgRestore(vg);
    });

    if (flagOr(dp, "draw_background_grid", false) && u > 0.f)
    {
        NVGcolor mark = colorFromValue(dp.valueAt("mark"));
        mark.a *= 0.25f;
        nvgStrokeColor(vg, mark);
        nvgStrokeWidth(vg, c.displayScale);
        nvgBeginPath(vg);
        const Vec2 o = c.pixelOrigin;
        // Bounded so that a tiny unit cannot ask for millions of lines.
        constexpr float kMaxLines = 4096.f;
        const auto lineCount = [&](float size) {
            const float n = size / u;
            return n >= 0.f ? static_cast<int>(std::min(n, kMaxLines)) : 0; // NaN gives 0
        };
        const int cols = lineCount(viewW);
        const int rows = lineCount(viewH);
        for (int j = 0; j <= cols + 1; ++j)
        {
            nvgMoveTo(vg, j * u + o.x(), o.y());
            nvgLineTo(vg, j * u + o.x(), (rows + 1) * u + o.y());
        }
        for (int i = 0; i <= rows + 1; ++i)
        {
            nvgMoveTo(vg, o.x(), i * u + o.y());
            nvgLineTo(vg, (cols + 1) * u + o.x(), i * u + o.y());
        }
        nvgStroke(vg);
    }
    nvgRestore(vg);
}

} // namespace kq
