/*
 * Works out where a popup's pointer leaves its rectangle and the direction of its tail, then
 * strokes the pointer as one Bézier curve with NanoVG. Sides are compared by symbol hash, and
 * sideSymbol hands back symbols built from the side texts so their names read back.
 * drawPopupPointer computes the geometry for two sides and blends the two while a popup changes
 * side.
 */
#include "gui/framework/popups/PopupPointer.h"

#include <cmath>

#include "gui/framework/drawing/DrawContext.h"
#include "nanovg.h"

namespace kq
{

namespace
{
bool isSide(Symbol s)
{
    return s == "top"_sym || s == "left"_sym || s == "right"_sym || s == "bottom"_sym;
}

// The registered side symbols, so that their texts read back.
Symbol sideSymbol(uint64_t hash)
{
    // These are built once, on first use, and shared by every later call.
    static const Symbol top("top"), left("left"), right("right"), bottom("bottom");
    switch (hash)
    {
    case "top"_hash: return top;
    case "left"_hash: return left;
    case "right"_hash: return right;
    // Every caller here passes one of the four side hashes, so the default stands for "bottom".
    default: return bottom;
    }
}

// The popup edge facing the target.
Symbol edgeFacing(Vec2 target, const Rect& popup)
{
    const Vec2 c = popup.center();
    // The comparison is strict, so ties go vertical; for example, target (0, 0) with centre (10,
    // 10) gives "top".
    if (std::fabs(target.x() - c.x()) > std::fabs(target.y() - c.y()))
        return c.x() > target.x() ? "left"_sym : "right"_sym;
    return c.y() > target.y() ? "top"_sym : "bottom"_sym;
}
} // namespace

Symbol oppositePopupSide(Symbol side)
{
    switch (side.getHash())
    {
    case "left"_hash: return sideSymbol("right"_hash);
    case "right"_hash: return sideSymbol("left"_hash);
    case "top"_hash: return sideSymbol("bottom"_hash);
    case "bottom"_hash: return sideSymbol("top"_hash);
    default: return Symbol();
    }
}

float popupSideDirectionX(Symbol side, Vec2 offset)
{
    const float x = offset.x();
    // The sign of offset.x, with 0 when the offset is exactly zero.
    const float s = x > 0.f ? 1.f : (x < 0.f ? -1.f : 0.f);
    switch (side.getHash())
    {
    case "right"_hash: return -1.f;
    case "left"_hash: return 1.f;
    case "bottom"_hash: return s;
    case "top"_hash: return -s;
    default: return 0.f;
    }
}

PopupPointerGeometry popupPointerGeometry(Symbol side, Vec2 target, const Rect& popup, float unit)
{
    // A side names where the popup lies, so the pointer leaves from the opposite edge; for
    // example, a popup on the "right" of its target uses its left edge.
    const Symbol edge = isSide(side) ? oppositePopupSide(side) : edgeFacing(target, popup);
    Vec2 attachment;
    Vec2 direction;
    float distance;
    switch (edge.getHash())
    {
    case "left"_hash:
        attachment = popup.leftCenter();
        direction = {-1.f, 0.f};
        // The distance is signed here and only its magnitude sets the tail length.
        distance = target.x() - attachment.x();
        break;
    case "right"_hash:
        attachment = popup.rightCenter();
        direction = {1.f, 0.f};
        distance = target.x() - attachment.x();
        break;
    case "top"_hash:
        attachment = popup.topCenter();
        direction = {0.f, -1.f};
        distance = target.y() - attachment.y();
        break;
    default:
        attachment = popup.bottomCenter();
        direction = {0.f, 1.f};
        distance = target.y() - attachment.y();
        break;
    }
    // For example, a left-edge attachment at x = 100 with target x = 40 and unit 64 gives |-60| ×
    // 0.33 + 8 = 27.8, so the tail is (-27.8, 0).
    const float length = std::fabs(distance) * 0.33f + unit * 0.125f;
    return {attachment, Vec2(direction.x() * length, direction.y() * length)};
}

void popupPointerGeometry(Symbol side, Vec2 target, const Rect& popup, float unit,
                          Vec2& attachment, Vec2& tail)
{
    const PopupPointerGeometry g = popupPointerGeometry(side, target, popup, unit);
    attachment = g.attachment;
    tail = g.tail;
}

void drawPopupPointer(const DrawContext& context, const Vec4& colour, float opacity, Vec2 target,
                      const Rect& popup, Symbol sideA, Symbol sideB, float blend)
{
    NVGcontext* vg = context.vg;
    if (!vg) return;
    // The unit is truncated so that the stroke width and the tail offset come from a whole number
    // of pixels.
    const float unit = std::trunc(context.coordinates.pixelsPerGridUnit);
    const float strokeWidth = unit * 2.f / 64.f;

    PopupPointerGeometry g = popupPointerGeometry(sideA, target, popup, unit);
    if (blend < 1.f)
    {
        const PopupPointerGeometry b = popupPointerGeometry(sideB, target, popup, unit);
        auto mix = [blend](Vec2 from, Vec2 to)
        {
            return Vec2(from.x() + (to.x() - from.x()) * blend,
                        from.y() + (to.y() - from.y()) * blend);
        };
        // With blend 0 the result is side B's geometry, and with blend 1 it is side A's.
        g.attachment = mix(b.attachment, g.attachment);
        g.tail = mix(b.tail, g.tail);
    }

    nvgBeginPath(vg);
    nvgStrokeColor(vg, nvgRGBAf(colour.r(), colour.g(), colour.b(), colour.a() * opacity));
    nvgStrokeWidth(vg, strokeWidth);
    nvgMoveTo(vg, target.x(), target.y());
    // The control points are target - tail and attachment + tail, so the curve leaves the
    // attachment point along the outward tail before bending toward the target.
    nvgBezierTo(vg, target.x() - g.tail.x(), target.y() - g.tail.y(),
                g.attachment.x() + g.tail.x(), g.attachment.y() + g.tail.y(), g.attachment.x(),
                g.attachment.y());
    nvgStroke(vg);
}

} // namespace kq
