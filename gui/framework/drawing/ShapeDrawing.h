#pragma once

// Small stroked shapes over NanoVG: the soft shadow round a rectangle and the
// glyphs of the image buttons. The caller sets the stroke colour of the glyphs.

#include "nanovg.h"

#include "core/values/Geometry.h"

namespace kq
{

// Strokes up to n one-pixel rings outward round the rectangle: ring i (from 0)
// is the rectangle grown by i with corner radius r + i, in the colour with its
// alpha multiplied by alpha × (1 − i/n)³. Stops at the first ring whose alpha
// is below 0.01; n <= 0 draws nothing. Leaves the stroke width at 1 and the
// stroke colour at the last ring's.
void drawShadow(NVGcontext* vg, const Rect& r, int n, int cornerRadius, NVGcolor color, float alpha);

// An arrow (a chevron head and a shaft) in the square (its width is the side),
// stroke width 0.1 of the side; pointing left or right.
void drawGlyphArrow(NVGcontext* vg, const Rect& square, bool pointingLeft);

// An open chevron in the square, stroke width 0.1 of the side.
void drawGlyphTriangle(NVGcontext* vg, const Rect& square, bool pointingLeft);

// An X between the corners of the rectangle shrunk by 0.275 of its width on
// every side, stroke width 0.1 of the width.
void drawGlyphClose(NVGcontext* vg, const Rect& r);

} // namespace kq
