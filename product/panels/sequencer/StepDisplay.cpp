/*
 * Lights one round marker per step from a published signal of step numbers and draws the row. The
 * count comes from "num_steps" at construction, in setupParams and whenever a "set_prop/num_steps"
 * message passes through handleMessage, so processSignal's modulo and draw's slot width always use
 * the same count. processSignal only rebuilds the lights array and raises dirty when it changes;
 * draw reads that array with theme and property colors.
 */
#include "product/panels/sequencer/StepDisplay.h"

#include <algorithm>
#include <cmath>

#include "nanovg.h"

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/widgets/kit/ThemeValues.h"

namespace kq
{

StepDisplay::StepDisplay(std::initializer_list<NamedValue> properties) : Widget(properties)
{
    readCount();
}

StepDisplay::StepDisplay(const std::vector<NamedValue>& properties) : Widget(properties)
{
    readCount();
}

StepDisplay::~StepDisplay() = default;

void StepDisplay::readCount()
{
    // The light index is taken modulo the count and must land in the array.
    mCount = wholePartIn(floatAt(Path("num_steps"), static_cast<float>(kMaxSteps)), 1, kMaxSteps);
}

void StepDisplay::setupParams()
{
    Widget::setupParams();
    readCount();
}

void StepDisplay::handleMessage(Message message, MessageList* replies)
{
    static const Path numSteps("set_prop/num_steps");
    // Tested before the move below, because the message can no longer be read once the base owns
    // it.
    const bool countChanged = message.address == numSteps;
    Widget::handleMessage(std::move(message), replies);
    // Re-read only after the base has stored the new property, so readCount sees the new value.
    if (countChanged) readCount();
}

void StepDisplay::processSignal(Value value, Symbol)
{
    if (value.getType() != Value::kFloatArray) return;
    const size_t count = value.getFloatArraySize();
    if (count == 0) return;
    const float* data = value.getFloatArrayPtr();
    const double n = static_cast<double>(mCount);
    // Every step starts dark, so a step that no sample names goes out on this delivery.
    std::array<float, kMaxSteps> next{};
    // Starts at the eighth sample from the end, or at 0 when fewer than eight arrived.
    for (size_t k = count - std::min<size_t>(count, kNewestSamples); k < count; ++k)
    {
        const double s = static_cast<double>(data[k]);
        if (!std::isfinite(s)) continue;
        const double remainder = std::fmod(std::trunc(s), n); // sign of s, |remainder| < n
        // Worked with n = 16: s = -1 gives (16 + -1) % 16 = 15; s = 16 gives 0; s = 17.9 truncates
        // to 17 and gives 1.
        const int index = (mCount + static_cast<int>(remainder)) % mCount;
        next[static_cast<size_t>(index)] = 1.f;
    }
    // Unchanged lights leave dirty untouched, which avoids a redraw for each repeated frame.
    if (next != lights)
    {
        lights = next;
        dirty = true;
    }
}

void StepDisplay::draw(DrawContext context)
{
    NVGcontext* vg = context.vg;
    if (!vg) return;
    // Stroke width and radius scale with the whole-pixel grid unit: at 64 pixels the ring is about
    // 0.67 pixels thick and the radius is 2.
    const float u = std::trunc(context.coordinates.pixelsPerGridUnit);
    const float thin = u / 96.f;
    const float radius = u / 32.f;
    const Rect r = getLocalPixelBounds(context, *this);
    const float p = r.width() / static_cast<float>(mCount);
    const float opacity = floatAt(Path("opacity"), 1.f);
    const NVGcolor none = nvgRGBAf(0.f, 0.f, 0.f, 0.f);

    const NVGcolor mark = withAlpha(themeColor(context, "mark", none), opacity);
    const NVGcolor track = themeColor(context, "seq_track", themeColor(context, "track", none));
    const NVGcolor stepTrack = themeColor(context, "seq_step_track", nvgLerpRGBA(track, mark, 0.5f));
    const NVGcolor on = withAlpha(getColorProperty(*this, Path("color"), context, none), opacity);
    const NVGcolor indicator = withAlpha(getColorProperty(*this, Path("indicator"), context, none), opacity);
    const NVGcolor lit = nvgLerpRGBA(on, indicator, 0.5f);

    nvgSave(vg);
    for (int i = 0; i < mCount; ++i)
    {
        // Lights are 0 or 1. A lit step reaches about 1.0000001 and clamps to 1, so b = 1 and the
        // color is lit. A dark step clamps to 0.0001, so b = 0.01 and the color lies 0.02 of the
        // way from stepTrack toward on.
        const float level = std::clamp(lights[static_cast<size_t>(i)] * 1.3333334f * 0.75f, 0.0001f, 1.f);
        const float b = std::sqrt(level);
        const NVGcolor color = b > 0.5f ? nvgLerpRGBA(on, lit, (b - 0.5f) * 2.f) : nvgLerpRGBA(stepTrack, on, 2.f * b);
        // Each marker is centered in its own slot of width p across the widget.
        const float cx = r.x() + static_cast<float>(i) * p + p * 0.5f;
        const float cy = r.y() + r.height() * 0.5f;
        nvgBeginPath(vg);
        nvgCircle(vg, cx, cy, radius);
        nvgClosePath(vg);
        nvgFillColor(vg, color);
        nvgFill(vg);
        nvgBeginPath(vg);
        nvgCircle(vg, cx, cy, radius);
        nvgStrokeColor(vg, mark);
        nvgStrokeWidth(vg, thin);
        nvgStroke(vg);
    }
    nvgRestore(vg);
}

} // namespace kq
