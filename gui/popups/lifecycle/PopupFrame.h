#pragma once

// The drawing that every popup shares: the hold ring, the shadow, the pointer
// and the target dot, the content box with the popup's children inside it,
// and the outline, each painted when its layer is on and as the popup's
// kq::PopupLifeCycleConfig says. The content box is drawn scaled about its
// centre, rotated by the bounce and the tilt and moved by the bounce.
// [main-thread]

#include <functional>

#include "nanovg.h"

#include "core/values/Geometry.h"
#include "core/values/PropertyTree.h"
#include "gui/framework/drawing/DrawContext.h"

namespace kq
{

class View;
class PopupLifeCycle;

struct PopupColours
{
    NVGcolor indicator; // the popup's "indicator_color": a theme key or a colour
    NVGcolor mark;
    NVGcolor paper;
    NVGcolor ink;       // theme "ink", else mark
    NVGcolor shadow;    // theme "inset_shadow", else mark
};

// The colours the popup paints with, from its own properties and the theme
// (the popup's copy); a missing theme key gives (0, 0, 0, 0).
PopupColours readPopupColours(const PropertyTree& popupProperties, const PropertyTree& theme);

// The content transform in local pixels (the popup's "bounds" origin at 0):
// p -> R(scale × (p - b)) + b + bounce × n / 32, with b the centre of the box
// and R the rotation by the bounce angle plus the tilt.
struct PopupContentTransform
{
    Vec2 centre;    // b, pixels
    Vec2 shift;     // bounce offset, pixels
    float scale = 1.f;
    float angle = 0.f; // radians

    Vec2 apply(Vec2 p) const;
    // The inverse; the centre itself while the scale is 0.
    Vec2 invert(Vec2 p) const;
    // Multiplies the transform into NanoVG's current one.
    void multiplyInto(NVGcontext* vg) const;
};

// Grid units of the popup's parent to the popup's local pixels.
Rect popupLocalRect(const Rect& r, const Rect& popupBounds, float pixelsPerUnit);
Vec2 popupLocalPoint(Vec2 p, const Rect& popupBounds, float pixelsPerUnit);

// The factor by which pointer and dot are painted: the opacity when the
// target lies outside the box (or for a popup whose tail fades inside, faded
// out as the target sinks a quarter unit inside the box), else 0.
float popupTailStrength(Vec2 targetInContent, const Rect& box, int unitPixels, bool fadesInside,
                        float opacity);

// Draws the popup's layers: the ring; the shadow, the pointer and the dot in
// the order the popup's config gives (shadow, pointer, dot by default);
// the content; the outline. drawChildren paints the children with the origin at the box's top
// left and clipping to it; the popup's "opacity" is set to the life cycle's
// before it is called. Nothing while "closed" or without a NanoVG context.
void drawPopupFrame(const DrawContext& context, View& popup, const PopupLifeCycle& life,
                    const PopupColours& colours,
                    const std::function<void(const DrawContext&)>& drawChildren);

} // namespace kq
