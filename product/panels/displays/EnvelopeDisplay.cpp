#include "product/panels/displays/EnvelopeDisplay.h"

#include <algorithm>
#include <cmath>

#include "nanovg.h"

#include "core/text/Path.h"
#include "core/text/Symbol.h"
#include "core/text/Text.h"
#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/widgets/kit/ThemeValues.h"

using kq::Path;
using kq::Symbol;
using namespace kq::literals;

namespace
{

// Pixels per grid unit beyond any display; keeps the whole-pixel unit an int.
constexpr int kMaxPixelsPerUnit = 1 << 16;

// The module's symbol: the "param" text as one element, hashed only (no
// registration, no allocation while drawing); an empty symbol without one.
Symbol moduleSymbol(const kq::PropertyTree& properties)
{
    const kq::Value& v = properties.valueAt("param");
    if (v.getType() != kq::Value::kText) return Symbol();
    const kq::Text text = v.getTextValue();
    if (text.lengthInBytes() == 0) return Symbol();
    return Symbol::hashOnly(text.getText(), text.lengthInBytes());
}

float realValue(const kq::ParameterTree& params, Symbol module, Symbol name)
{
    Path path;
    path.append(module);
    path.append(name);
    return params.getRealValue(path).getFloatValue();
}

float notNaN(float v)
{
    return std::isnan(v) ? 0.f : v;
}

float clampedTime(float v)
{
    return std::clamp(notNaN(v), 0.f, EnvelopeDisplay::kMaxTime);
}

} // namespace

EnvelopeDisplay::EnvelopeDisplay(std::initializer_list<kq::NamedValue> properties) : Widget(properties) {}

EnvelopeDisplay::EnvelopeDisplay(const std::vector<kq::NamedValue>& properties) : Widget(properties) {}

EnvelopeDisplay::~EnvelopeDisplay() = default;

bool EnvelopeDisplay::knowsParam(const Path& param) const
{
    if (param.empty()) return false;
    const Symbol module = moduleSymbol(*this);
    return module != Symbol() && param.first() == module;
}

void EnvelopeDisplay::setupParams()
{
    darMode = boolAt("dar", false);
}

EnvelopeDisplay::Values EnvelopeDisplay::readValues() const
{
    const Symbol module = moduleSymbol(*this);
    Values v;
    v.delay = realValue(params, module, "delay"_sym);
    v.attack = realValue(params, module, "attack"_sym);
    v.decay = realValue(params, module, "decay"_sym);
    v.sustain = realValue(params, module, "sustain"_sym);
    v.release = realValue(params, module, "release"_sym);
    v.repeat = realValue(params, module, "repeat"_sym);
    return v;
}

EnvelopeDisplay::Timing EnvelopeDisplay::timing(const Values& values, bool dar)
{
    Timing t;
    const float rate = notNaN(values.repeat);
    t.period = rate > 0.f ? 1.f / std::clamp(rate, kSlowestRepeat, kFastestRepeat) : 0.f;
    t.repeating = !dar && t.period > 0.f;
    const float release = notNaN(values.release);
    t.longRelease = !t.repeating && release > kInfiniteRelease;

    const float sustain = std::clamp(notNaN(values.sustain), 0.f, 1.f);
    t.level = dar ? 1.f : sustain;
    t.delay = clampedTime(values.delay);
    t.attack = clampedTime(values.attack) + kMinSegment;
    // The decay is drawn as long as the fall it makes, the release as long as
    // the fall from the sustain level.
    t.decay = dar ? 0.f : (1.f - t.level) * clampedTime(values.decay) + kMinSegment;
    if (t.repeating)
        t.hold = std::max(t.period - t.attack - t.decay, 0.f);
    else if (dar)
        t.hold = sustain > 0.5f ? 1.f : 0.f;
    else
        t.hold = 1.f;
    if (t.repeating)
        t.release = 0.f;
    else if (t.longRelease)
        t.release = 0.5f;
    else
        t.release = t.level * std::clamp(release, 0.f, kInfiniteRelease) + kMinSegment;

    const float rise = t.attack + t.decay;
    const float cycle = rise + t.hold;
    // Repeating: one full cycle, a second attack and decay, a quarter cycle more.
    t.span = t.repeating ? t.delay + cycle + rise + 0.25f * cycle + 0.01f
                         : t.delay + cycle + t.release + 0.03f;
    t.span = std::max(t.span, kMinSpan);
    return t;
}

void EnvelopeDisplay::reportOddValues(const Values& v)
{
    if (nanReport.done()) return;
    // An infinite release is a legal value: every release above the limit is.
    bool odd = std::isnan(v.release) || (std::isinf(v.release) && v.release < 0.f);
    for (float x : {v.delay, v.attack, v.decay, v.sustain, v.repeat})
        odd = odd || !std::isfinite(x);
    if (odd) nanReport.write("EnvelopeDisplay: a parameter value is not a finite number; drawn at its nearest limit");
}

void EnvelopeDisplay::draw(kq::DrawContext dc)
{
    NVGcontext* vg = dc.vg;
    if (!vg) return;

    const float u = static_cast<float>(kq::wholePartIn(dc.coordinates.pixelsPerGridUnit, 0, kMaxPixelsPerUnit));
    const kq::Rect B = kq::getLocalPixelBounds(dc, *this);
    const float m = u * 0.0625f;
    const float X0 = B.x() + m;
    const float top = B.y() + m;
    const float bottom = B.y() + B.height() - m;
    const float PW = B.width() - 2.f * m;
    const float PH = B.height() - 2.f * m;
    // Bounds that are not numbers, or too small for the margins, draw nothing.
    if (!(PW > 0.f && PH > 0.f) || !std::isfinite(PW) || !std::isfinite(PH) || !std::isfinite(X0) ||
        !std::isfinite(top))
        return;
    const float lw = u / 64.f;

    static const Path kColor("color");
    static const Path kOpacity("opacity");
    const NVGcolor c = kq::getColorProperty(*this, kColor, dc, nvgRGBAf(0.f, 0.f, 0.f, 0.f));
    float opacity = floatAt(kOpacity, 1.f);
    opacity = std::isnan(opacity) ? 1.f : std::clamp(opacity, 0.f, 1.f);
    const NVGcolor line = kq::withAlpha(c, opacity);
    const NVGcolor fill = kq::withAlpha(c, opacity * 0.15f);
    const NVGcolor marker = kq::withAlpha(c, opacity * 0.4f);

    const Values values = readValues();
    reportOddValues(values);
    const Timing t = timing(values, darMode);

    const float T = t.span;
    auto x = [&](float seconds) { return X0 + seconds / T * PW; };
    const float ys = top + (1.f - t.level) * PH;
    const float tAttackEnd = t.delay + t.attack;
    const float tDecayEnd = tAttackEnd + t.decay;
    const float tHoldEnd = tDecayEnd + t.hold;
    const float x0 = X0;
    const float x1 = x(t.delay);
    const float x2 = x(tAttackEnd);
    const float x3 = x(tDecayEnd);
    const float x4 = x(tHoldEnd);
    const float x5 = x(tHoldEnd + t.release);
    const float x6 = X0 + PW;
    const float x7 = x(tHoldEnd + t.attack);
    const float x8 = x(tHoldEnd + t.attack + t.decay);

    // Each curved segment is one quadratic whose control point is the corner
    // of its start x and its end level: it leaves vertically and arrives flat.
    auto curve = [&]() {
        nvgMoveTo(vg, x0, bottom);
        nvgLineTo(vg, x1, bottom);
        nvgQuadTo(vg, x1, top, x2, top);
        nvgQuadTo(vg, x2, ys, x3, ys);
        if (t.repeating)
        {
            nvgLineTo(vg, x4, ys);
            nvgQuadTo(vg, x4, top, x7, top);
            nvgQuadTo(vg, x7, ys, x8, ys);
            nvgLineTo(vg, x6, ys);
        }
        else if (t.longRelease)
        {
            nvgLineTo(vg, x6, ys);
        }
        else
        {
            nvgLineTo(vg, x4, ys);
            nvgQuadTo(vg, x4, bottom, x5, bottom);
            nvgLineTo(vg, x6, bottom);
        }
    };

    nvgSave(vg);

    nvgBeginPath(vg);
    curve();
    const bool openRight = t.repeating || t.longRelease;
    if (openRight) nvgLineTo(vg, x6, bottom);
    nvgClosePath(vg);
    nvgFillColor(vg, fill);
    nvgFill(vg);
    if (openRight)
    {
        // The outline does not close up the right edge: the curve, then the
        // baseline on its own.
        nvgBeginPath(vg);
        curve();
        nvgMoveTo(vg, x0, bottom);
        nvgLineTo(vg, x6, bottom);
    }
    nvgStrokeColor(vg, line);
    nvgStrokeWidth(vg, lw);
    nvgStroke(vg);

    nvgStrokeColor(vg, marker);
    nvgStrokeWidth(vg, lw * 0.5f);
    auto markerLine = [&](float mx, float fromY) {
        nvgBeginPath(vg);
        nvgMoveTo(vg, mx, fromY);
        nvgLineTo(vg, mx, bottom);
        nvgStroke(vg);
    };
    markerLine(x2, top);
    // A sustain of 1 makes the decay flat: no joint to mark.
    if (!darMode && t.decay > 0.0006f) markerLine(x3, ys);
    markerLine(x4, ys);

    if (t.period > 0.0005f)
    {
        // One repeat period from the end of the delay; at least the rise.
        const float xr = x(t.delay + std::max(t.period, t.attack + t.decay));
        const float th = 0.15f * PH;
        nvgStrokeColor(vg, line);
        nvgStrokeWidth(vg, lw * 2.f);
        nvgBeginPath(vg);
        nvgMoveTo(vg, x1, bottom - th);
        nvgLineTo(vg, x1, bottom);
        nvgLineTo(vg, xr, bottom);
        nvgLineTo(vg, xr, bottom - th);
        nvgStroke(vg);
    }

    nvgRestore(vg);
}
