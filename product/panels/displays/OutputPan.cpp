#include "product/panels/displays/OutputPan.h"

#include <algorithm>
#include <cmath>

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/widgets/kit/ThemeValues.h"

using namespace kq::literals;

namespace
{
constexpr float kRadiansPerDegree = 0.017453292f;

// NaN reads as 0, so a stored value always compares equal to itself.
float numberOrZero(float v)
{
    return v == v ? v : 0.f;
}

// v limited to lo..hi; the fallback when v is not a number.
float clampedOr(float v, float lo, float hi, float fallback)
{
    return v == v ? std::clamp(v, lo, hi) : fallback;
}

// A float property; the default when it is absent or not a finite number.
float finiteProperty(const kq::PropertyTree& p, const char* name, float defaultValue)
{
    const float v = p.floatAt(kq::Path::hashOnly(name), defaultValue);
    return std::isfinite(v) ? v : defaultValue;
}

struct Point
{
    float x, y;
};

float distance(Point a, Point b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

// The perspective view of the floor: a floor point (a across, b in depth,
// both -1..1 on the floor square) seen from a camera at distance d, raised by
// the elevation and turned by the yaw, with focal length f in pixels.
struct Stage
{
    float sinYaw, cosYaw, sinEl, cosEl, d, f, cx, cy;

    float depth(float a, float b) const { return sinYaw * a + cosYaw * b; }
    // Above 0 for a point in front of the camera.
    float denominator(float a, float b) const { return d - cosEl * depth(a, b); }
    Point project(float a, float b) const
    {
        const float t = depth(a, b);
        const float s = d * f / (d - cosEl * t);
        return {cx + (cosYaw * a - sinYaw * b) * s, cy + sinEl * t * s};
    }
    // Every corner of the square of that half-size lies in front of the camera.
    bool squareVisible(float h) const
    {
        return denominator(-h, -h) > 0.f && denominator(h, -h) > 0.f && denominator(h, h) > 0.f &&
               denominator(-h, h) > 0.f;
    }
};

Stage makeStage(const kq::PropertyTree& p, float width, float height)
{
    const float yaw = finiteProperty(p, "stage_yaw", 0.f) * kRadiansPerDegree;
    const float el = finiteProperty(p, "stage_elevation", 45.f) * kRadiansPerDegree;
    // Far enough for any floor, near enough that d × f stays finite.
    const float d = std::clamp(finiteProperty(p, "stage_distance", 8.f), -1e4f, 1e4f);
    Stage s{std::sin(yaw),          std::cos(yaw), std::sin(el), std::cos(el), d,
            width * 0.28125f / 2.f, width / 2.f,   height / 2.f};

    // Centre the floor vertically: its projected corners, 0.57 of their span
    // above the middle. Corners behind the camera have no place on screen and
    // take no part.
    float ymin = 0.f, ymax = 0.f;
    bool any = false;
    for (float a : {-1.f, 1.f})
        for (float b : {-1.f, 1.f})
        {
            if (!(s.denominator(a, b) > 0.f)) continue;
            const float y = s.project(a, b).y;
            ymin = any ? std::min(ymin, y) : y;
            ymax = any ? std::max(ymax, y) : y;
            any = true;
        }
    if (any) s.cy = height / 2.f + s.cy - 0.57f * (ymax + ymin);
    return s;
}

// Adds the floor square of half-size h with arced corners of radius r
// (pixels; shortened to half the shorter side at each corner) as a closed path.
void addFloorSquare(NVGcontext* vg, const Stage& stage, float h, float r)
{
    const Point p[4] = {stage.project(-h, -h), stage.project(h, -h), stage.project(h, h),
                        stage.project(-h, h)};
    nvgMoveTo(vg, (p[3].x + p[0].x) / 2.f, (p[3].y + p[0].y) / 2.f);
    for (int i = 0; i < 4; ++i)
    {
        const Point here = p[i], next = p[(i + 1) % 4], previous = p[(i + 3) % 4];
        const float radius =
            std::min(r, std::min(distance(here, next), distance(previous, here)) / 2.f);
        if (radius > 0.f)
            nvgArcTo(vg, here.x, here.y, next.x, next.y, radius);
        else
            nvgLineTo(vg, here.x, here.y);
    }
    nvgClosePath(vg);
}
} // namespace

OutputPan::OutputPan(std::initializer_list<kq::NamedValue> properties) : kq::Widget(properties)
{
    rings.reserve(8);
}

OutputPan::OutputPan(const std::vector<kq::NamedValue>& properties) : kq::Widget(properties)
{
    rings.reserve(8);
}

OutputPan::~OutputPan() = default;

void OutputPan::setupParams()
{
    kq::Widget::setupParams();
    const float x = floatAt(kq::Path::hashOnly("scope_voices"), 0.f);
    // Compared as a float: a huge or NaN value never reaches the cast.
    if (x >= 1.f && x < static_cast<float>(kMaxVoices + 1)) voiceCount = static_cast<int>(x);
}

bool OutputPan::knowsParam(const kq::Path& param) const
{
    if (const kq::Value& limit = valueAt(kq::Path::hashOnly("scope_voices_param")))
        if (param == kq::pathFromText(limit.getTextValue())) return true;
    return param == kq::Path::hashOnly("out/pan_x") || param == kq::Path::hashOnly("out/pan_y") ||
           param == kq::Path::hashOnly("out/reverb") ||
           param == kq::Path::hashOnly("out/reverb_size");
}

int OutputPan::voicesShown() const
{
    const kq::Value& limit = valueAt(kq::Path::hashOnly("scope_voices_param"));
    if (!limit) return voiceCount;
    const kq::Value& value = params.getRealValue(kq::pathFromText(limit.getTextValue()));
    if (!value) return voiceCount;
    const float n = value.getFloatValue();
    if (!(n >= 1.f)) return 1;
    return n >= static_cast<float>(voiceCount) ? voiceCount : static_cast<int>(n);
}

bool OutputPan::takeScopePan(const float* data, size_t n, std::array<float, kMaxVoices>& pan,
                             bool& fromScope, bool& valid)
{
    const int voices = std::min(voiceCount, kMaxVoices);
    if (voices <= 0) return false;
    const size_t frameSize = 2 * static_cast<size_t>(voices);
    if (n < frameSize) return false;
    const float* frame = data + (n / frameSize - 1) * frameSize;
    bool changed = !valid;
    for (size_t i = 0; i < static_cast<size_t>(voices); ++i)
    {
        const float v = numberOrZero((frame[2 * i] + frame[2 * i + 1]) / 2.f);
        if (v != pan[i]) changed = true;
        pan[i] = v;
    }
    fromScope = valid = true;
    return changed;
}

bool OutputPan::takeScopeMean(const float* data, size_t n, float& target, bool& fromScope,
                              bool& valid)
{
    const int voices = std::min(voiceCount, kMaxVoices);
    if (voices <= 0) return false;
    const size_t frameSize = 2 * static_cast<size_t>(voices);
    if (n < frameSize) return false;
    const float* frame = data + (n / frameSize - 1) * frameSize;
    const size_t shown = static_cast<size_t>(std::clamp(voicesShown(), 1, voices));
    float sum = 0.f;
    for (size_t i = 0; i < shown; ++i)
        sum += (frame[2 * i] + frame[2 * i + 1]) / 2.f;
    const float v = numberOrZero(sum / static_cast<float>(shown));
    const bool changed = !valid || v != target;
    target = v;
    fromScope = valid = true;
    return changed;
}

void OutputPan::processSignal(kq::Value value, kq::Symbol signalName)
{
    if (value.getType() != kq::Value::kFloatArray) return;
    const float* data = value.getFloatArrayPtr();
    const size_t n = value.getFloatArraySize();
    if (!data || n == 0) return;
    const float last = numberOrZero(data[n - 1]);

    auto meterPan = [&](std::array<float, kMaxVoices>& pan, bool fromScope, bool& valid)
    {
        if (fromScope) return false;
        const bool changed = !valid || last != pan[0];
        pan.fill(last);
        valid = true;
        return changed;
    };
    auto meterValue = [&](float& target, bool fromScope, bool& valid)
    {
        if (fromScope) return false;
        const bool changed = !valid || last != target;
        target = last;
        valid = true;
        return changed;
    };

    bool changed = false;
    switch (signalName.getHash())
    {
    case "out/pan_x/scope"_hash:
        changed = takeScopePan(data, n, panX, panXFromScope, panXValid);
        break;
    case "out/pan_y/scope"_hash:
        changed = takeScopePan(data, n, panY, panYFromScope, panYValid);
        break;
    case "out/reverb_size/scope"_hash:
        changed = takeScopeMean(data, n, reverbSize, reverbSizeFromScope, reverbSizeValid);
        break;
    case "out/reverb/scope"_hash:
        changed = takeScopeMean(data, n, reverb, reverbFromScope, reverbValid);
        break;
    case "out/pan_x/meter"_hash:
        changed = meterPan(panX, panXFromScope, panXValid);
        break;
    case "out/pan_y/meter"_hash:
        changed = meterPan(panY, panYFromScope, panYValid);
        break;
    case "out/reverb_size/meter"_hash:
        changed = meterValue(reverbSize, reverbSizeFromScope, reverbSizeValid);
        break;
    case "out/reverb/meter"_hash:
        changed = meterValue(reverb, reverbFromScope, reverbValid);
        break;
    default:
        break;
    }
    if (changed) dirty = true;
}

void OutputPan::draw(kq::DrawContext context)
{
    NVGcontext* vg = context.vg;
    if (!vg) return;
    const kq::Rect r = kq::getLocalPixelBounds(context, *this);
    const float width = r.width(), height = r.height();
    // No stage in less than a pixel (also for a scale that is not a number):
    // the focal length would be 0.
    if (!(width >= 1.f && height >= 1.f)) return;
    const float c = std::trunc(context.coordinates.pixelsPerGridUnit);
    const float t = c / 64.f; // line width unit, pixels
    const float opacity = clampedOr(floatAt(kq::Path::hashOnly("opacity"), 1.f), 0.f, 1.f, 1.f);
    const NVGcolor col = kq::withAlpha(kq::getColorProperty(*this, kq::Path::hashOnly("color"),
                                                            context, nvgRGBAf(0.f, 0.f, 0.f, 0.f)),
                                       opacity);
    const Stage stage = makeStage(*this, width, height);
    const float d = stage.d, f = stage.f;

    nvgSave(vg);
    nvgIntersectScissor(vg, r.left(), r.top(), width, height);

    auto realValue = [&](const char* path)
    { return params.getRealValue(kq::Path::hashOnly(path)).getFloatValue(); };
    const float size = reverbSizeValid ? reverbSize : realValue("out/reverb_size");
    const float amount = reverbValid ? reverb : realValue("out/reverb");

    // Eight rings outward from the floor's edge; A is three line widths in
    // floor units. A larger size spreads them, a larger amount thickens each
    // about its own centre (up to three times).
    const float A = 3.f * t / f;
    const float w = clampedOr(size, 0.f, 1.f, 0.f) * 0.9f + 0.1f;
    const float D = clampedOr(amount, 0.f, 1.f, 0.f) * 2.f + 1.f;
    const float spacing = (A - A / 56.f) * w + A / 56.f;
    float q = 1.f;
    rings.clear();
    for (int i = 0; i < 8; ++i)
    {
        const float E =
            ((0.25f - static_cast<float>(i) / 7.f * 0.1875f) * A - A / 64.f) * w + A / 64.f;
        rings.push_back({q + E / 2.f - D * E / 2.f, D * E, 1.f});
        q += E + spacing;
    }
    for (const Ring& ring : rings)
    {
        if (!(ring.thickness > 0.f) || !stage.squareVisible(ring.inner + ring.thickness)) continue;
        const float pixels = f * ring.thickness;
        nvgBeginPath(vg);
        if (pixels < 1.f)
        {
            addFloorSquare(vg, stage, ring.inner + ring.thickness / 2.f, 1.5f * t);
            nvgStrokeColor(vg, kq::withAlpha(col, ring.alpha));
            nvgStrokeWidth(vg, pixels);
            nvgStroke(vg);
        }
        else
        {
            addFloorSquare(vg, stage, ring.inner + ring.thickness, 1.5f * t);
            addFloorSquare(vg, stage, ring.inner, 1.5f * t);
            nvgPathWinding(vg, NVG_HOLE);
            nvgFillColor(vg, kq::withAlpha(col, ring.alpha));
            nvgFill(vg);
        }
    }

    if (stage.squareVisible(1.f))
    {
        nvgBeginPath(vg);
        addFloorSquare(vg, stage, 1.f, 1.5f * t);
        nvgFillColor(vg, kq::withAlpha(col, 0.15f));
        nvgFill(vg);
        nvgStrokeColor(vg, col);
        nvgStrokeWidth(vg, t);
        nvgStroke(vg);
    }

    // The axes, each only where both its ends are in front of the camera.
    nvgStrokeColor(vg, kq::withAlpha(col, 0.4f));
    nvgStrokeWidth(vg, t / 2.f);
    nvgBeginPath(vg);
    const float axes[2][4] = {{-1.f, 0.f, 1.f, 0.f}, {0.f, -1.f, 0.f, 1.f}};
    for (const auto& axis : axes)
    {
        if (!(stage.denominator(axis[0], axis[1]) > 0.f &&
              stage.denominator(axis[2], axis[3]) > 0.f))
            continue;
        const Point from = stage.project(axis[0], axis[1]), to = stage.project(axis[2], axis[3]);
        nvgMoveTo(vg, from.x, from.y);
        nvgLineTo(vg, to.x, to.y);
    }
    nvgStroke(vg);

    // Voices: dots on the floor, nearer ones larger. Positions off the floor
    // are held at its edge.
    const int count = voiceCount > 0 ? std::clamp(voicesShown(), 0, kMaxVoices) : 1;
    const float px = realValue("out/pan_x"), py = realValue("out/pan_y");
    nvgFillColor(vg, col);
    for (size_t k = 0; k < static_cast<size_t>(count); ++k)
    {
        const float a = clampedOr(panXValid ? panX[k] : px, -1.f, 1.f, 0.f);
        const float b = -clampedOr(panYValid ? panY[k] : py, -1.f, 1.f, 0.f);
        const float den = stage.denominator(a, b);
        if (!(den > 0.f)) continue;
        const float radius = c * 0.026041666f * d / den;
        if (!(radius > 0.f)) continue;
        const Point p = stage.project(a, b);
        nvgBeginPath(vg);
        nvgCircle(vg, p.x, p.y, radius);
        nvgFill(vg);
    }
    nvgRestore(vg);
}
