#pragma once

// The picture of a LinearSlider in its local drawing rectangle: the rounded
// track ("track_height" grid units, or half the height), its fill up to the
// value, the indicator bar or the voice scope inside it, an inset shadow, the
// outline, detent ticks above the track, the number in its middle and the
// lock badge. Line widths scale with the whole pixels per grid unit U: the
// outline is U / 64 × "feature_scale". [main-thread], inside the draw pass.

#include "nanovg.h"

#include "gui/framework/drawing/DrawContext.h"

namespace kq
{

class LinearSlider;

// Draws the slider; nothing (and one line to the widget log) when its
// parameter has no description. A real value that is not a number is drawn
// as it is and reported once.
void drawLinearSlider(LinearSlider& slider, const DrawContext& context);

// The voice scope inside the track's inner rectangle (corner radius r): per
// voice one row per frame, the oldest at the bottom, from the low to the high
// value across the width; short segments at full alpha, longer ones fainter
// (four passes).
void drawLinearSliderVoiceScope(LinearSlider& slider, const DrawContext& context, float ix, float iy,
                                float iw, float ih, float r, float minLength, NVGcolor color, float opacity);

} // namespace kq
