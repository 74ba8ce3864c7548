#pragma once

// The sides of a popup and the pointer it draws from one of its edges to the
// point it belongs to. Sides are the symbols "top", "left", "right" and
// "bottom"; a popup's side names where it lies relative to its target, so the
// pointer leaves from the opposite edge. Coordinates are those of the drawing
// context: x to the right, y downward. [main-thread] for the drawing; the
// geometry is pure.

#include "core/text/Symbol.h"
#include "core/values/Geometry.h"

namespace kq
{

struct DrawContext;

// "left" <-> "right", "top" <-> "bottom"; the null symbol for any other.
Symbol oppositePopupSide(Symbol side);

// The horizontal direction in which a popup on that side moves for an offset:
// "right" -1, "left" 1; "bottom" the sign of offset.x, "top" its negation
// (0 when offset.x is 0); any other side 0.
float popupSideDirectionX(Symbol side, Vec2 offset);

struct PopupPointerGeometry
{
    Vec2 attachment; // the middle of the popup edge the pointer leaves from
    Vec2 tail;       // from the attachment point outward, perpendicular to the edge
};

// Where the pointer from the popup's rectangle to the target attaches, and its
// tail. The edge is the opposite of the side when the side is one of the four,
// else the edge facing the target (ties go to the vertical comparison, then to
// "right" or "bottom"). Tail length = |distance from the edge to the target
// along the edge's normal| × 0.33 + unit × 0.125.
PopupPointerGeometry popupPointerGeometry(Symbol side, Vec2 target, const Rect& popup, float unit);
// The same result written to two out-arguments.
void popupPointerGeometry(Symbol side, Vec2 target, const Rect& popup, float unit,
                          Vec2& attachment, Vec2& tail);

// Strokes the pointer as one cubic curve from the target to the attachment
// point (controls target - tail and attachment + tail) in the colour (r, g, b,
// a from 0 to 1) with its alpha times opacity, stroke width unit × 2 / 64,
// where unit is the context's pixels per grid unit truncated to a whole number.
// While blend < 1 the attachment point and the tail are taken as
// B + (A - B) × blend from the geometries of side A and side B, so a popup that
// changes side can move its pointer across. Nothing is filled. Draws nothing
// without a NanoVG context.
void drawPopupPointer(const DrawContext& context, const Vec4& colour, float opacity, Vec2 target,
                      const Rect& popup, Symbol sideA, Symbol sideB, float blend);

} // namespace kq
