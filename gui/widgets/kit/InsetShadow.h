#pragma once

// Soft shadows and rounded-end geometry of the rounded tracks of sliders.
// [main-thread], inside the view's draw pass.

#include "nanovg.h"

namespace kq
{

// Strokes one-pixel rounded rectangles inward from (x, y, w, h): ring i (from
// 0, while i < width) is the rectangle shrunk by i with corner max(radius − i,
// 0), its alpha the colour's × alpha × (1 − i / width)³. Stops at the first
// ring below 0.01 alpha or without area. Leaves the stroke width at 1.
void drawInsetShadow(NVGcontext* vg, float x, float y, float w, float h, float radius, float width,
                     NVGcolor color, float alpha);

// How far a chord at distance d from the end of a rounded end of radius r lies
// inside the straight edge: 0 when d >= r, else r − √(r² − (r − max(d, 0))²).
float roundedEndInset(float d, float r);

} // namespace kq
