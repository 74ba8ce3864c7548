#include "product/panels/displays/OutputScope.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/widgets/decor/WidgetReaders.h"

namespace
{
// A trace point stays inside its cell: the trace's amplitude is 0.45 of the
// cell height, so 1.1 reaches 0.495 of it. A sample that is not a number
// draws on the centre line.
float drawableSample(float s)
{
    if (!(s == s)) return 0.f;
    return std::clamp(s, -1.1f, 1.1f);
}
} // namespace

OutputScope::OutputScope(std::initializer_list<kq::NamedValue> properties) : kq::Widget(properties)
{
    allocateRings();
}

OutputScope::OutputScope(const std::vector<kq::NamedValue>& properties) : kq::Widget(properties)
{
    allocateRings();
}

OutputScope::~OutputScope() = default;

void OutputScope::allocateRings()
{
    ready = true;
    for (kq::SignalRingBuffer& ring : channelRings)
    {
        if (ring.resize(kPoints) != kPoints)
        {
            ready = false;
            return;
        }
    }
}

void OutputScope::processSignal(kq::Value value, kq::Symbol)
{
    if (!ready || value.getType() != kq::Value::kFloatArray) return;
    const float* data = value.getFloatArrayPtr();
    if (!data) return;
    const size_t frames = value.getFloatArraySize() / kChannels;
    if (frames == 0) return;
    // The ring keeps only its newest kPoints samples: earlier frames would be
    // written only to be dropped.
    const size_t first = frames > kPoints ? frames - kPoints : 0;
    for (size_t i = first; i < frames; ++i)
        for (size_t c = 0; c < kChannels; ++c)
            channelRings[c].write(data + i * kChannels + c, 1);
    bool changed = false;
    for (size_t c = 0; c < kChannels; ++c)
    {
        // The trace draw would show, compared bit for bit (a repeated NaN is no change).
        if (channelRings[c].getReadAvailable() >= kPoints)
            channelRings[c].readNewest(traceBuffer.data(), kPoints);
        else
            traceBuffer.fill(0.f);
        if (std::memcmp(traceBuffer.data(), shownTraces[c].data(), sizeof traceBuffer) == 0) continue;
        shownTraces[c] = traceBuffer;
        changed = true;
    }
    if (changed) dirty = true;
}

void OutputScope::draw(kq::DrawContext context)
{
    NVGcontext* vg = context.vg;
    if (!vg) return;
    const kq::Rect r = kq::getLocalPixelBounds(context, *this);
    const float unit = std::trunc(context.coordinates.pixelsPerGridUnit);
    const float mx = unit / 64.f, my = unit / 32.f, gap = unit / 16.f;
    const float cw = (r.width() - 2.f * mx - gap) / 2.f;
    const float ch = (r.height() - 2.f * my - gap) / 2.f;
    // Also false for a scale that is not a number.
    if (!(cw > 0.f && ch > 0.f)) return;
    const float amp = 0.45f * ch;

    const NVGcolor color = kq::getColorProperty(*this, kq::Path::hashOnly("color"), context,
                                                nvgRGBAf(0.f, 0.f, 0.f, 0.f));
    const NVGcolor traceColor = kq::withAlpha(color, 0.8f);
    const NVGcolor gridColor = kq::withAlpha(kq::themeColor(context, "track"), 0.3f);

    auto cellLeft = [&](int k) { return mx + static_cast<float>(k % 2) * (cw + gap); };
    auto cellMiddle = [&](int k) { return my + static_cast<float>(k / 2) * (ch + gap) + ch / 2.f; };

    nvgSave(vg);
    nvgStrokeColor(vg, gridColor);
    nvgStrokeWidth(vg, unit / 192.f);
    nvgBeginPath(vg);
    for (int k = 0; k < kChannels; ++k)
    {
        nvgMoveTo(vg, cellLeft(k), cellMiddle(k));
        nvgLineTo(vg, cellLeft(k) + cw, cellMiddle(k));
    }
    nvgStroke(vg);

    nvgStrokeWidth(vg, unit / 96.f);
    nvgStrokeColor(vg, traceColor);
    for (int k = 0; k < kChannels; ++k)
    {
        const kq::SignalRingBuffer& ring = channelRings[static_cast<size_t>(k)];
        // A ring not yet full draws flat rather than another channel's trace.
        if (ring.getReadAvailable() >= kPoints)
            ring.readNewest(traceBuffer.data(), kPoints);
        else
            traceBuffer.fill(0.f);
        const float left = cellLeft(k), middle = cellMiddle(k);
        nvgBeginPath(vg);
        for (size_t j = 0; j < kPoints; ++j)
        {
            const float x = left + static_cast<float>(j) * cw / static_cast<float>(kPoints - 1);
            const float y = middle - amp * drawableSample(traceBuffer[j]);
            if (j == 0)
                nvgMoveTo(vg, x, y);
            else
                nvgLineTo(vg, x, y);
        }
        nvgStroke(vg);
    }
    nvgRestore(vg);
}
