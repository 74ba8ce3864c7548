#pragma once

#include "core/text/Symbol.h"
#include "core/text/Text.h"

namespace kq
{

// A parameter value written for display, at most 15 bytes. Modes: "default" (left-justified fixed
// point in the width, with precision decimals, reduced so that the integer digits fit; the sign
// flag always shows the sign), "ratio" (i/h for i = 1..8, h = 1..4 when the value is within 0.001
// of it), "pitch1" (a value on an A adds a line feed and "A" with its octave, 440 Hz is A4),
// "pitch2" (a value on a semitone adds a line feed, the note name and its octave, 440 Hz is A3),
// "db" (the number followed by "dB"). Any other mode gives the empty text.
// Widths and precisions are taken within 0..64; values that are not finite print as printf does.
Text formatNumber(float value, int width, int precision, bool showSign, Symbol mode);

} // namespace kq
