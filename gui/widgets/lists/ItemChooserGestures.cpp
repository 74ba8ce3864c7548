// ItemChooser: pointer and wheel gestures, the popup request, layout and drawing.
#include <algorithm>
#include <cmath>
#include <optional>

#include "nanovg.h"

#include "core/text/TextUtils.h"
#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/framework/drawing/SVGDrawing.h"
#include "gui/framework/drawing/TextDrawing.h"
#include "gui/framework/drawing/ViewResources.h"
#include "gui/widgets/lists/ItemChooser.h"

using namespace kq;

namespace
{

// Names looked up once; kInkLight, kInk, kMark and kBackground are read from the theme
// (context.drawingProperties), the others from the chooser's own properties.
const Path kEnabled("enabled");
const Path kOpacity("opacity");
const Path kFont("font");
const Path kTextSize("text_size");
const Path kTextSpacing("text_spacing");
const Path kStrokeWidth("stroke_width");
const Path kFeatureScale("feature_scale");
const Path kItemWidth("item_width");
const Path kItemHeight("item_height");
const Path kVerticalOverflow("vertical_overflow");
const Path kShortNamesOnly("short_names_only");
const Path kTree("tree");
const Path kDrawBackground("draw_background");
const Path kPopup("popup");
const Path kPopupSize("popup_size");
const Path kFloatSide("float_side");
const Path kIndicator("indicator");
const Path kCollection("collection");
const Path kEditorMessage("editor_message");
const Path kTint("tint");
const Path kInkLight("ink_light");
const Path kInk("ink");
const Path kMark("mark");
const Path kBackground("background");

// Left and top edges inclusive, right and bottom exclusive.
bool contains(const Rect& r, Vec2 p)
{
    // Half-open, so a point on the shared edge of two touching rectangles falls in only one of
    // them.
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

Vec2 scaled(Vec2 p, float s)
{
    return Vec2(p.x() * s, p.y() * s);
}

// Grid units to logical pixels: (view pixels + pixel origin) / display scale.
Vec2 logicalPixels(const GUICoordinates& c, Vec2 grid)
{
    // A display scale of zero or less counts as 1. Example: grid (2, 1), 50 px per unit, origin
    // (10, 0) and scale 2 give ((100 + 10) / 2, 50 / 2) = (55, 25).
    const float scale = c.displayScale > 0.f ? c.displayScale : 1.f;
    return Vec2((grid.x() * c.pixelsPerGridUnit + c.pixelOrigin.x()) / scale,
                (grid.y() * c.pixelsPerGridUnit + c.pixelOrigin.y()) / scale);
}

float distance(Vec2 a, Vec2 b)
{
    // Compared against kClickTolerance in logical pixels, so a click tolerates the same hand
    // movement at any display scale.
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

// ---- layout ----

void ItemChooser::layOut(const DrawContext& context)
{
    // Sizes use whole pixels per grid unit, so item_width and item_height land on whole pixels;
    // for example u = 64.7 and item_height 0.5 give h = 32.
    const float u = context.coordinates.pixelsPerGridUnit;
    const Rect bounds = getBoundsProperty(*this);
    // Recorded on every call: a chooser that moves keeps hit-testing where it is.
    pixelPosition = intPart(Vec2(bounds.x() * u + context.coordinates.pixelOrigin.x(),
                                 bounds.y() * u + context.coordinates.pixelOrigin.y()));
    // The brackets are recomputed only when the local rectangle changes, which keeps the calls
    // from every event and every draw cheap.
    const Rect r = getLocalPixelBounds(context, *this);
    if (r == layoutRect) return;
    layoutRect = r;
    const float whole = std::trunc(u);
    const float h = has(kItemHeight) ? floatAt(kItemHeight, 0.f) * whole : 0.75f * r.height();
    const float w = has(kItemWidth) ? floatAt(kItemWidth, 0.f) * whole : r.width();
    // The strip of size w × h is centred in the rectangle.
    const float x = r.x() + (r.width() - w) / 2.f;
    const float y = r.y() + (r.height() - h) / 2.f;
    // Each bracket is 0.4 h wide and as tall as the strip. The left one starts at the strip's left
    // edge and the right one ends at its right edge, so their rectUnion is the whole strip; h = 32
    // gives brackets 12.8 px wide.
    leftBracket = Rect(x, y, 0.4f * h, h);
    rightBracket = Rect(x + w - 0.4f * h, y, 0.4f * h, h);
}

void ItemChooser::resize(DrawContext context)
{
    // Only refreshes the layout; events and draw lay out again anyway.
    layOut(context);
}

ItemChooser::HitZones ItemChooser::hitZones(const GUICoordinates& c, Vec2 p) const
{
    // Without a pixel scale the zones cannot be mapped to grid units, and every zone reports
    // false.
    const float u = c.pixelsPerGridUnit;
    HitZones z;
    if (u <= 0.f) return z;
    auto toGrid = [&](const Rect& zone)
    {
        // Brackets are stored in local drawing pixels: adding the chooser's pixel position and
        // removing the pixel origin gives view pixels, and dividing by u gives grid units, the
        // space event positions come in.
        return Rect((zone.x() + pixelPosition.x() - c.pixelOrigin.x()) / u,
                    (zone.y() + pixelPosition.y() - c.pixelOrigin.y()) / u, zone.width() / u,
                    zone.height() / u);
    };
    const Rect left = toGrid(leftBracket), right = toGrid(rightBracket);
    // Brackets are grown by 1/32 grid unit, so a press just outside the stroke still counts; the
    // middle strip uses the ungrown union. A point in both counts as a bracket, because the
    // callers require the middle to be outside both brackets.
    const float margin = 1.f / 32.f;
    z.inLeft = contains(grow(left, margin), p);
    z.inRight = contains(grow(right, margin), p);
    z.inStrip = contains(rectUnion(left, right), p);
    return z;
}

// ---- press-and-hold and lock badge ----

void ItemChooser::beginHold(MessageList&, const GUICoordinates&, const GUIEvent&) {}

void ItemChooser::dragHold(MessageList&, const GUICoordinates&, Vec2) {}

bool ItemChooser::endHold(MessageList&, const GUIEvent&, bool)
{
    return false;
}

bool ItemChooser::lockedGesture(MessageList&, const DrawContext&, const GUIEvent&)
{
    return false;
}

void ItemChooser::drawBadge(const DrawContext&, const Rect&) {}

// ---- gestures ----

void ItemChooser::requestPopup(MessageList& out, Vec2 p) const
{
    // Learning the parameter comes first, then the popup settings, and do/request_popup is pushed
    // last, after every one of them.
    const Text paramText = getParamPath().toText('/');
    // Without an indicator property the colour is opaque light grey (0.8, 0.8, 0.8, 1).
    const Value indicator = has(kIndicator) ? valueAt(kIndicator) : Value({0.8f, 0.8f, 0.8f, 1.f});
    // target_bounds is in grid units, the same space as the click position p.
    const Rect b = getBoundsProperty(*this);
    out.push_back(Message(Path("set_prop/learn_param"), Value(paramText)));
    out.push_back(Message(Path("do/set_popup_widget"),
                          Value(pathFromText(textAt(kPopup)).toText('/'))));
    out.push_back(Message(Path("do/set_popup_prop/target_bounds"),
                          Value({b.x(), b.y(), b.width(), b.height()})));
    out.push_back(Message(Path("do/set_popup_prop/popup_size"), valueAt(kPopupSize)));
    out.push_back(Message(Path("do/set_popup_prop/target_click_position"), Value({p.x(), p.y()})));
    out.push_back(Message(Path("do/set_popup_prop/float_side"),
                          Value(textAtOrDefault(kFloatSide, Text("bottom")))));
    out.push_back(Message(Path("do/set_popup_prop/indicator_color"), indicator));
    out.push_back(Message(Path("do/set_popup_prop/collection"), Value(textAt(kCollection))));
    // editor_message, when set, goes out as a message with no value, addressed by its text, before
    // the request.
    if (has(kEditorMessage)) out.push_back(Message(pathFromText(textAt(kEditorMessage))));
    out.push_back(Message(Path("do/request_popup"), Value(1)));
}

void ItemChooser::processPopupGesture(MessageList& out, const GUICoordinates& c,
                                      const GUIEvent& event)
{
    // Used for override text, or a collection with no items: there is no list to step or scroll,
    // so a click anywhere inside the bounds only opens the popup.
    const Vec2 p = event.position;
    const bool inside = contains(getBoundsProperty(*this), p);
    if (event.type == "down"_sym)
    {
        // Here the whole bounds act as the middle, not only the bracket strip.
        pressedMiddle = inside;
        pressPoint = logicalPixels(c, p);
        beginHold(out, c, event);
        // Taken, so that the release comes back here.
        if (inside && out.empty()) out.push_back(Message(Path("ack")));
    }
    else if (event.type == "drag"_sym)
    {
        dragHold(out, c, p);
    }
    else if (event.type == "up"_sym)
    {
        pressedMiddle = false;
        // A release that ended a hold opens nothing. Otherwise a release inside the bounds and
        // within kClickTolerance of the press opens the popup, when one is set; a press at (100,
        // 100) and a release at (102, 103) are about 3.6 apart, which counts as a click.
        const bool held = endHold(out, event, inside);
        if (!held && inside && distance(logicalPixels(c, p), pressPoint) < kClickTolerance &&
            has(kPopup))
            requestPopup(out, p);
    }
}

MessageList ItemChooser::processGUIEvent(const GUICoordinates& coordinates, GUIEvent event,
                                         DrawContext context)
{
    MessageList out;
    // A disabled chooser answers nothing, not even an ack.
    if (!boolAt(kEnabled, true)) return out;
    // Layout and the lock gesture then use the same coordinates the event came in.
    context.coordinates = coordinates;
    if (lockedGesture(out, context, event))
    {
        dirty = true;
        return out;
    }
    // Override text, or a collection without items, has only the popup gesture.
    if (overrideOn || (items.empty() && hasCollection))
    {
        processPopupGesture(out, coordinates, event);
        dirty = true;
        return out;
    }
    // An empty list without a collection takes no events.
    if (items.empty()) return out;

    const float u = coordinates.pixelsPerGridUnit;
    const Vec2 p = event.position;
    // Drag distances are measured in view pixels, so kDragScale's 100 px per item holds: a 50 px
    // drag down gives dy 50 and moves by -0.5 items.
    const Vec2 pv = scaled(p, u);
    // Refreshed before hit testing, so the brackets match the current bounds and scale.
    layOut(context);
    const HitZones z = hitZones(coordinates, p);
    const int n = count();

    if (event.type == "down"_sym)
    {
        // The press sets what is pressed, and brackets take precedence over the middle.
        pressedLeft = z.inLeft;
        pressedRight = z.inRight;
        pressedMiddle = z.inStrip && !z.inLeft && !z.inRight;
        pressPoint = logicalPixels(coordinates, p);
        lastDragY = pv.y();
        // A press catches a running fling and stops the column where it is.
        scroller.stop();
        // A gesture still engaged (from a fling or a wheel burst) is ended first, so every begin
        // follows the end of the gesture before it.
        if (engaged) sendValue(out, currentValue(), Message::kGestureEnd);
        sendValue(out, currentValue(), Message::kGestureBegin);
        engaged = true;
        beginHold(out, coordinates, event);
        // A begin held back by the throttle sends nothing now; the press is
        // still taken, so that its release (and the end) comes back here.
        if (out.empty()) out.push_back(Message(Path("ack")));
    }
    else if (event.type == "drag"_sym)
    {
        // Drags without a press of this chooser are ignored.
        if (!engaged) return out;
        // The pressed states follow the pointer, so the highlight moves as it crosses the
        // brackets.
        pressedLeft = z.inLeft;
        pressedRight = z.inRight;
        pressedMiddle = z.inStrip && !z.inLeft && !z.inRight;
        const float dy = pv.y() - lastDragY;
        lastDragY = pv.y();
        // Real event times, so that the velocity is known at the release.
        scroller.addVelocitySample(dy, kDragScale, event.time);
        dragHold(out, coordinates, p);
        // A one-item list never moves. When moveBy reports a non-zero result, the parameter copy
        // is updated and the value goes through the throttle with no gesture flags.
        if (n >= 2 && scroller.moveBy(kDragScale * dy, kDragScale, n) != 0)
        {
            setParamFromIndex();
            sendValue(out, currentValue(), 0);
        }
    }
    else if (event.type == "up"_sym)
    {
        // A release clears all press highlights before anything else.
        pressedLeft = pressedRight = pressedMiddle = false;
        const bool held = endHold(out, event, contains(getBoundsProperty(*this), p));
        if (!engaged)
        {
            // A release without a press of this chooser: nothing to end.
            dirty = true;
            return out;
        }
        // A click is a release inside the bracket strip within kClickTolerance logical pixels of
        // the press point.
        const bool click =
            z.inStrip && distance(logicalPixels(coordinates, p), pressPoint) < kClickTolerance;
        // Precedence with two or more items: an ended hold releases the scroller; a bracket steps
        // one item; a click in the middle opens the popup if set, else steps forward; anything
        // else cancels a popup and lets the scroller release the drag.
        if (n >= 2)
        {
            if (held)
                scroller.release(kDragScale, n);
            else if (z.inLeft)
                stepBy(out, -1);
            else if (z.inRight)
                stepBy(out, +1);
            else if (click)
            {
                if (has(kPopup))
                {
                    requestPopup(out, p);
                    scroller.snapToItem(0, n); // a press may have stopped the column between items
                }
                else
                {
                    stepBy(out, +1);
                }
            }
            else
            {
                if (has(kPopup)) out.push_back(Message(Path("do/cancel_popup")));
                scroller.release(kDragScale, n);
            }
        }
        else if (!held && click && !z.inLeft && !z.inRight && has(kPopup))
        {
            // One item: nothing to step to, but the picker still opens.
            requestPopup(out, p);
        }
        // While the scroller flings, the gesture stays engaged and no end is sent here; the next
        // press sends that end before its own begin.
        if (scroller.kinetics.state != "fling"_sym)
        {
            sendValue(out, currentValue(), Message::kGestureEnd);
            engaged = false;
        }
    }
    else if (event.type == "scroll"_sym)
    {
        // Fewer than two items ignore the wheel, without even an ack.
        if (n < 2) return out;
        // Forward (a positive amount) goes to the previous item.
        const KineticScroller::DragResult r = scroller.drag(event.time, event.delta.y(), -1.f, n);
        // A change with whole steps updates the parameter copy. A wheel burst opens its gesture
        // with a single begin, and no end is sent in this branch.
        if (r.changed)
        {
            if (r.steps != 0) setParamFromIndex();
            if (!engaged)
            {
                sendValue(out, currentValue(), Message::kGestureBegin);
                engaged = true;
            }
        }
        // The scroll event is answered with an ack when nothing else went out, even when the
        // throttle holds the begin back.
        if (out.empty()) out.push_back(Message(Path("ack")));
    }
    else
    {
        // Other event types change nothing and leave dirty as it is.
        return out;
    }
    dirty = true;
    return out;
}

// ---- drawing ----

Text ItemChooser::displayLabel(const Text& label) const
{
    // Only collection items are shortened: the last path element when short_names_only is set,
    // always without the extension, so "Bass/Deep.wav" shows as "Deep" or "Bass/Deep".
    if (!hasCollection) return label;
    const Text shown = boolAt(kShortNamesOnly, false) ? getLastPathElement(label) : label;
    return stripFileExtension(shown);
}

void ItemChooser::draw(DrawContext context)
{
    NVGcontext* vg = context.vg;
    if (!vg || !context.resources) return;
    // Without the font (default "d_din") nothing is drawn, not even the brackets.
    const int font = context.resources->findFontId(pathFromText(textAtOrDefault(kFont, Text("d_din"))));
    if (font < 0) return;

    layOut(context);
    const Rect r = getLocalPixelBounds(context, *this);
    const Vec2 c = r.center();
    // A pressed part moves down by 1/64 grid unit in whole pixels (1 px at e = 64); the text
    // column moves by the sum of all pressed offsets.
    const float e = std::trunc(context.coordinates.pixelsPerGridUnit);
    const float press = e / 64.f;
    const float dL = pressedLeft ? press : 0.f;
    const float dR = pressedRight ? press : 0.f;
    const float dM = pressedMiddle ? press : 0.f;
    const float dAll = dL + dR + dM;

    // Without a theme the ink stays transparent. With one, the order is ink_light, then ink, then
    // mark.
    NVGcolor ink = nvgRGBAf(0.f, 0.f, 0.f, 0.f);
    if (const PropertyTree* theme = context.drawingProperties)
    {
        if (theme->has(kInkLight))
            ink = colorFromValue(theme->valueAt(kInkLight));
        else if (theme->has(kInk))
            ink = colorFromValue(theme->valueAt(kInk));
        else
            ink = colorFromValue(theme->valueAt(kMark));
        if (boolAt(kDrawBackground, false))
        {
            nvgBeginPath(vg);
            nvgRect(vg, r.x(), r.y(), r.width(), r.height());
            nvgFillColor(vg, colorFromValue(theme->valueAt(kBackground)));
            nvgFill(vg);
        }
    }
    // opacity scales the alpha, and a disabled chooser keeps a quarter of it.
    ink.a *= floatAt(kOpacity, 1.f);
    if (!boolAt(kEnabled, true)) ink.a *= 0.25f;

    // Brackets "[" and "]", narrowed by half the stroke so the stroke stays inside.
    const float sw = floatAt(kStrokeWidth, 1.f / 64.f) * floatAt(kFeatureScale, 1.f) * e;
    nvgStrokeColor(vg, ink);
    nvgStrokeWidth(vg, sw);
    {
        // The left path runs bottom-right, bottom-left, top-left, top-right, forming "["; the
        // right one mirrors it, and each moves down alone when pressed.
        Rect lb = shrinkWidth(leftBracket, sw / 2.f);
        lb.setY(lb.y() + dL);
        nvgBeginPath(vg);
        nvgMoveTo(vg, lb.right(), lb.bottom());
        nvgLineTo(vg, lb.left(), lb.bottom());
        nvgLineTo(vg, lb.left(), lb.top());
        nvgLineTo(vg, lb.right(), lb.top());
        nvgStroke(vg);
        Rect rb = shrinkWidth(rightBracket, sw / 2.f);
        rb.setY(rb.y() + dR);
        nvgBeginPath(vg);
        nvgMoveTo(vg, rb.left(), rb.top());
        nvgLineTo(vg, rb.right(), rb.top());
        nvgLineTo(vg, rb.right(), rb.bottom());
        nvgLineTo(vg, rb.left(), rb.bottom());
        nvgStroke(vg);
    }

    const Rect strip = rectUnion(leftBracket, rightBracket);
    const float bw = leftBracket.width();
    const float treeMargin = boolAt(kTree, false) ? e / 8.f : 0.f;
    // Labels and images are clipped to the strip less the brackets, with a further 1/8 unit when
    // tree is set; single texts use plainWidth, the strip width less 1.5 bracket widths.
    const Rect textArea = shrinkWidth(strip, 0.75f * bw + treeMargin);
    const float plainWidth = strip.width() - 1.5f * bw;
    const float textSize = floatAt(kTextSize, 0.5f);
    // Example: text size 0.5 and e = 64 give a 32 px font and a 35.2 px pitch.
    const float pitch = textSize * e * 1.1f;
    const float fontSize = std::trunc(textSize * e);
    const float spacing = floatAt(kTextSpacing, 0.f);
    // With vertical_overflow as many rows as fit the full height (100 / 35.2 ≈ 2.84), otherwise 2,
    // and never more than count().
    const float visible = boolAt(kVerticalOverflow, false) && pitch > 0.f ? r.height() / pitch : 2.f;
    const float shown = std::min(visible, static_cast<float>(count()));
    const int align = NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE;
    nvgFontFaceId(vg, font);

    // Override text is drawn alone, centred, and draw returns before the badge.
    if (overrideOn)
    {
        nvgFillColor(vg, ink);
        drawTextFitted(vg, overrideText, c.x(), c.y() + dM, fontSize, spacing, plainWidth, align);
        return;
    }

    if (!items.empty() && scroller.index >= 0 && shown > 0.f)
    {
        // Rows within half of shown from position are drawn. Example: position 3.4 and shown 2
        // give half 1, first ceil(2.4) = 3 and last floor(4.4) = 4.
        const float x = scroller.position;
        const float half = shown / 2.f;
        const int first = static_cast<int>(std::ceil(x - half));
        const int last = static_cast<int>(std::floor(x + half));
        // y starts one pitch above the first row, and each row adds a·pitch before drawing, so
        // with a = 1 row i sits at c.y + (i - x)·pitch, which is -0.4 pitch for row 3 above.
        float y = c.y() + (static_cast<float>(first) - x - 1.f) * pitch + dAll;
        for (int i = first; i <= last; ++i)
        {
            // Wraps i into 0..count-1 even when negative, so the column loops: i = -1 with 5 items
            // gives 4.
            const int k = ((i % count()) + count()) % count();
            float a = 1.f;
            if (k == insertIndex)
            {
                // At p = 0 the inserted item takes no height and no font size, then grows in.
                const float p = insertProgress;
                a = 3.f * p - 2.f * p * p; // overshoots to 1.125 at 0.75, ends at 1
            }
            y += a * pitch;
            const Text label = displayLabel(items[static_cast<size_t>(k)].label);

            const SVGImage* image = nullptr;
            // A label starting "img_" names an SVG image (the rest of the label). When found with
            // a positive size it replaces the text: scaled by a, inset by 1/32 unit, centred,
            // clipped to textArea, tinted when tint is set, and never faded.
            if (label.view().starts_with("img_"))
                image = context.resources->findSVGImage(pathFromText(Text(label.view().substr(4))));
            if (image && image->width > 0.f && image->height > 0.f)
            {
                const Rect box = shrink(Rect(c.x() - strip.width() * a / 2.f,
                                             y - strip.height() * a / 2.f, strip.width() * a,
                                             strip.height() * a),
                                        e / 32.f);
                // One scale for both axes, the one that fits: a 100×40 box and a 50×50 image give
                // min(2, 0.8) = 0.8.
                const float s = std::min(box.width() / image->width, box.height() / image->height);
                std::optional<NVGcolor> tint;
                if (has(kTint))
                    tint = getColorProperty(*this, kTint, context, nvgRGBAf(0.f, 0.f, 0.f, 1.f));
                // Save and restore keep the scissor and transform from reaching the next row.
                nvgSave(vg);
                nvgIntersectScissor(vg, textArea.x(), textArea.y(), textArea.width(),
                                    textArea.height());
                nvgTranslate(vg, box.x() + (box.width() - image->width * s) / 2.f,
                             box.y() + (box.height() - image->height * s) / 2.f);
                nvgScale(vg, s, s);
                drawSVG(vg, *image, tint, true);
                nvgRestore(vg);
                continue;
            }
            // fade is 1 at the centre and 0 half of shown away; alpha is scaled by its square, so
            // 0.4 item away with half 1 keeps 0.36.
            const float fade = 1.f - std::fabs(static_cast<float>(i) - x) / half;
            NVGcolor color = ink;
            color.a *= fade * fade;
            nvgFillColor(vg, color);
            drawTextFitted(vg, label, c.x(), y, fontSize * a, spacing, textArea.width(), align);
        }
    }
    else if (hasCollection)
    {
        nvgFillColor(vg, ink);
        drawTextFitted(vg, displayLabel(shownText), c.x(), c.y(), fontSize, spacing, plainWidth,
                       align);
    }
    drawBadge(context, r);
}
