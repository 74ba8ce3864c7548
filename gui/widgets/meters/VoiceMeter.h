#pragma once

#include <array>

#include "nanovg.h"

#include "gui/framework/widgets/Widget.h"

// A row of small cells, one per voice of the count that the "param" parameter
// sets, each lit by the level of its channel of a published signal. A cell
// goes from the theme's "panel_bg" at silence to "color" at a level of 0.25
// and halfway to white at full level. Cells past the sixteen levels the meter
// keeps are drawn at rest; at most one cell per pixel of width is drawn.
// "signal_channels" (16; outside 0..16 means 16), "opacity", "enabled".
// [main-thread]
class VoiceMeter : public kq::Widget
{
public:
    static constexpr int kMaxChannels = 16;

    using kq::Widget::Widget;

    // A float array of samples, oldest first: its last n elements (n the
    // channel count, at most the array's length) become levels 0 to n - 1;
    // the meter is marked dirty only when a level changed. Any other value, or
    // an empty array, is ignored.
    void processSignal(kq::Value value, kq::Symbol signalName) override;
    void draw(kq::DrawContext context) override;
    bool drawsExactlyUnderAnyScissor() const override { return true; }

    // The colour of a cell at the level (clamped to 0.0001..1) between the
    // rest colour, the lit colour and white.
    static NVGcolor cellColor(float level, NVGcolor rest, NVGcolor lit, NVGcolor white);

    std::array<float, kMaxChannels> levels{};
};
