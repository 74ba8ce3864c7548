/*
 * Holds up to sixteen channel levels taken from the tail of a float-array signal and draws one
 * cell per voice, reading the voice count from the widget's parameter value at draw time.
 * processSignal fills the levels and marks the widget dirty. draw then sizes the cells from the
 * width and colours each one through cellColor.
 */
#include "gui/widgets/meters/VoiceMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/widgets/decor/WidgetReaders.h"

using kq::Rect;

namespace
{
// Interpolates all four components, alpha included; clamping f keeps the result between a and b.
NVGcolor blend(NVGcolor a, NVGcolor b, float f)
{
    f = std::clamp(f, 0.f, 1.f);
    NVGcolor c;
    for (int i = 0; i < 4; ++i)
        c.rgba[i] = a.rgba[i] + (b.rgba[i] - a.rgba[i]) * f;
    return c;
}
} // namespace

void VoiceMeter::processSignal(kq::Value value, kq::Symbol)
{
    if (value.getType() != kq::Value::kFloatArray) return;
    const size_t size = value.getFloatArraySize();
    if (size == 0) return;
    int channels = kMaxChannels;
    if (const kq::Value& given = valueAt("signal_channels"))
    {
        channels = given.getIntValue();
        // A negative or oversized count falls back to all sixteen channels; zero makes n zero, so
        // the signal is ignored.
        if (channels < 0 || channels > kMaxChannels) channels = kMaxChannels;
    }
    const size_t n = std::min(static_cast<size_t>(channels), size);
    const float* newest = value.getFloatArrayPtr() + (size - n);
    // Redrawn only when a level changed (bit for bit: a repeated NaN is none).
    if (n == 0 || std::memcmp(levels.data(), newest, n * sizeof(float)) == 0) return;
    std::copy_n(newest, n, levels.begin());
    dirty = true;
}

NVGcolor VoiceMeter::cellColor(float level, NVGcolor rest, NVGcolor lit, NVGcolor white)
{
    // NaN reads as silence.
    const float v = level > 0.0001f ? std::min(level, 1.f) : 0.0001f;
    // The square root brightens quiet levels: level 0.25 gives t 0.5, exactly the lit colour, and
    // level 1 gives t 1, halfway from lit to white.
    const float t = std::sqrt(v);
    if (t <= 0.5f) return blend(rest, lit, 2.f * t);
    return blend(lit, blend(lit, white, 0.5f), 2.f * (t - 0.5f));
}

void VoiceMeter::draw(kq::DrawContext context)
{
    NVGcontext* vg = context.vg;
    if (!vg) return;
    const float u = context.coordinates.pixelsPerGridUnit;
    const float unit = std::trunc(u);
    const Rect r = kq::getLocalPixelBounds(context, *this);
    const float w = r.width(), h = r.height();

    // Compared as a float first: a huge or NaN parameter value must not
    // become an out-of-range int or a loop over millions of cells.
    const float voices = params.getRealValue(getParamPath()).getFloatValue();
    if (!(voices >= 1.f) || w < 1.f) return;
    // Caps the count at one cell per pixel: 40 voices on a 30-pixel width draw 30 cells.
    const int n = voices > w ? static_cast<int>(w) : static_cast<int>(voices);

    const float a = kq::enabledOpacity(*this);
    const NVGcolor rest = kq::themeColor(context, "panel_bg");
    const NVGcolor lit = kq::withAlpha(
        kq::getColorProperty(*this, kq::Path::hashOnly("color"), context, nvgRGBAf(0, 0, 0, 0)), a);
    const NVGcolor white = nvgRGBAf(1.f, 1.f, 1.f, a);

    // n cells and n + 1 gaps of an eighth of a cell fill the width.
    const float c = w / (1.125f * static_cast<float>(n) + 0.125f);
    const float cellWidth = std::floor(c);
    const float gap = std::max(std::floor(c / 8.f), 1.f);
    const float pitch = cellWidth + gap;
    // A sixteenth of the whole-pixel grid unit, rounded down.
    const float cellHeight = std::floor(unit / 16.f);
    // Centres the row: with w 100, cellWidth 10, n 8 and pitch 11, left is 50 - 5 - 38.5 = 6.5.
    const float left = w / 2.f - cellWidth / 2.f - static_cast<float>(n - 1) / 2.f * pitch;
    const float top = h / 2.f - cellHeight / 2.f;

    for (int i = 0; i < n; ++i)
    {
        // Cells past the stored levels get level 0 and so draw in the rest colour.
        const float level = i < kMaxChannels ? levels[static_cast<size_t>(i)] : 0.f;
        nvgBeginPath(vg);
        nvgRect(vg, left + static_cast<float>(i) * pitch, top, cellWidth, cellHeight);
        nvgFillColor(vg, cellColor(level, rest, lit, white));
        nvgFill(vg);
    }
}
