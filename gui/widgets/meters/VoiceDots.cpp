/*
 * Keeps one awake flag per dot, taken from the tail of a float-array signal, and draws the dots as
 * evenly spaced circles along the widget's vertical middle. setupParams fixes the count,
 * processSignal updates the flags and the dirty mark, and draw reads both.
 */
#include "gui/widgets/meters/VoiceDots.h"

#include <algorithm>
#include <cmath>

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/widgets/decor/WidgetReaders.h"

namespace kq
{

void VoiceDots::setupParams()
{
    const Value& given = valueAt("num_dots");
    // A given "num_dots" of 12 becomes 8 and 0 becomes 1; without one, all eight dots are used.
    numDots = given ? std::clamp(given.getIntValue(), 1, kMaxDots) : kMaxDots;
}

int VoiceDots::dotCount() const
{
    return std::clamp(numDots, 1, kMaxDots);
}

void VoiceDots::processSignal(Value value, Symbol)
{
    if (value.getType() != Value::kFloatArray) return;
    const size_t size = value.getFloatArraySize();
    const int count = dotCount();
    if (size < static_cast<size_t>(count)) return;
    // Only the newest count elements are read: with size 10 and count 8, reading starts at element
    // 2.
    const float* newest = value.getFloatArrayPtr() + (size - static_cast<size_t>(count));
    bool changed = false;
    // Runs over all kMaxDots, not only count, so dots past the count are turned off.
    for (int i = 0; i < kMaxDots; ++i)
    {
        const bool on = i < count && newest[i] > 0.5f;
        changed |= awake[static_cast<size_t>(i)] != on;
        awake[static_cast<size_t>(i)] = on;
    }
    if (changed) dirty = true;
}

void VoiceDots::draw(DrawContext context)
{
    NVGcontext* vg = context.vg;
    if (!vg) return;
    // The radius follows the whole-pixel grid unit.
    const float unit = std::trunc(context.coordinates.pixelsPerGridUnit);
    const Rect r = getLocalPixelBounds(context, *this);
    const int count = dotCount();
    const float radius = floatAt(Path::hashOnly("dot_radius"), 0.020833334f) * unit;
    const NVGcolor mark =
        withAlpha(themeColor(context, "mark"), floatAt(Path::hashOnly("opacity"), 1.f));
    for (int i = 0; i < count; ++i)
    {
        nvgBeginPath(vg);
        // Each dot sits at the centre of its 1/count share of the width: with count 4 and width
        // 100, the centres are at 12.5, 37.5, 62.5 and 87.5.
        nvgCircle(vg, (static_cast<float>(i) + 0.5f) * r.width() / static_cast<float>(count),
                  r.height() / 2.f, radius);
        nvgFillColor(vg, withAlpha(mark, awake[static_cast<size_t>(i)] ? 1.f : 0.5f));
        nvgFill(vg);
    }
}

} // namespace kq
