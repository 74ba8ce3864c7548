#pragma once

// Text drawing over NanoVG. The caller sets font face, size (except for
// drawTextFitted), letter spacing and fill colour first; each helper changes
// only the NanoVG state it names. Every helper first composes combining marks
// (a letter followed by a combining accent becomes the precomposed letter),
// since the fonts have glyphs for precomposed letters only.

#include "nanovg.h"

#include "core/text/Text.h"
#include "core/values/Geometry.h"

namespace kq
{

// Sets the text alignment to flags (NVG_ALIGN_*) and draws the whole text as
// one line at (x, y) rounded to whole pixels, halves away from zero.
void drawText(NVGcontext* vg, float x, float y, Text text, int flags);
inline void drawText(NVGcontext* vg, Vec2 p, Text text, int flags)
{
    drawText(vg, p.x(), p.y(), std::move(text), flags);
}

// Draws the text wrapped to the box's width with a line height of 1.25 times
// the font size. Vertically: NVG_ALIGN_TOP starts at the box's top, MIDDLE
// centres the block of lines on the box's middle, BOTTOM puts the last line at
// the box's bottom; with none of them (or BASELINE) the first line starts at the
// box's top. Sets the alignment and a line height of 1.25.
void drawTextBox(NVGcontext* vg, const Rect& box, Text text, int flags);

// Draws one line at (x, y) (rounded as drawText) at the largest whole font size
// not above size at which its advance width, measured at size, fits maxWidth:
// the whole part of size, or of maxWidth / width × size when it is too wide.
// Leaves font size and letter spacing (final size × spacing) set.
void drawTextFitted(NVGcontext* vg, Text text, float x, float y, float size, float spacing,
                    float maxWidth, int flags);

} // namespace kq
