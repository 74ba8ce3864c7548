#pragma once

// The picture of a Dial: a pie-shaped track over its arc, the value wedge
// (from the arc's start, or from its middle when "bipolar"), the needle or the
// voice scope, soft inner shadows, the outline, tick and detent marks, the
// value as text (a list item's name, a number, or the "infinity" image) and
// the lock badge. Sizes scale with the whole pixels per grid unit u: the
// radius is 0.75 × "size" × u. [main-thread], inside the view's draw pass.

#include "nanovg.h"

#include "core/params/ParameterProjection.h"
#include "core/text/Text.h"
#include "gui/framework/drawing/DrawContext.h"

namespace kq
{

class Dial;

// Draws the dial in its local drawing space. Installs a fallback description
// ("range" 0..1) for a parameter the dial does not know, and reports that,
// and a real value that is not a number, once each through the widget log.
void drawDial(Dial& dial, const DrawContext& context);

// The voice scope in place of the needle, the origin at the dial's centre:
// per voice the newest frames as concentric arcs (the oldest at the centre,
// the newest at radius R), each covering the angles of that frame's low and
// high values; narrow arcs at the colour's alpha times "opacity", an arc k
// times the needle width wide at 1/k of that (eight passes at most). The
// colour is the dial's own indicator colour: "opacity" is applied here, once.
void drawDialVoiceScope(Dial& dial, const DrawContext& context, float radius, float needleWidth,
                        NVGcolor color);

// The value's text: for a list parameter the item at the whole part of real
// (empty outside the list); else the number, width 2, "precision" decimals (2;
// none with "integer_values").
Text dialValueText(const Dial& dial, const ParameterDescription& description, float real);

// With "maxinfinity", real above "infinity_above" or, without that, at least
// the range's upper end − 0.00001: the "infinity" image replaces the text.
bool dialShowsInfinity(const ParameterDescription& description, float real);

// Strokes one-pixel arcs from a0 to a1 (clockwise) at radii r0, r0 ± 1, ...
// toward r1 (r1 itself excluded) with alpha × (1 − x)³ of the colour's alpha,
// x = (r − r0) / (r1 − r0); stops at the first ring below 0.01.
void drawArcShadow(NVGcontext* vg, float a0, float a1, float r0, float r1, NVGcolor color, float alpha);

} // namespace kq
