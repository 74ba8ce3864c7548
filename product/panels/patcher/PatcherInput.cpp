/*
 * Turns the jack's pointer gestures into drag messages for the patcher and draws it as a disc
 * whose fill follows its signal. processGUIEvent sends one message per down, drag or up to the
 * address built by dragAddress. draw computes the fill with fillColor and records the colours it
 * used. processSignal reuses those colours to mark the jack dirty only when a new value would
 * change the fill on screen, or on any kept change before the first draw.
 */
#include "product/panels/patcher/PatcherInput.h"

#include <algorithm>
#include <cmath>

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/widgets/decor/WidgetReaders.h"

using namespace kq::literals;

PatcherInput::PatcherInput(std::initializer_list<kq::NamedValue> properties)
    : kq::Widget(properties)
{
}

PatcherInput::PatcherInput(const std::vector<kq::NamedValue>& properties) : kq::Widget(properties)
{
}

PatcherInput::~PatcherInput() = default;

kq::Path PatcherInput::dragAddress() const
{
    // Trailing digits are stripped, so "patcher3" becomes "patcher" before "do/drag" is appended;
    // a text made only of digits leaves an empty prefix.
    std::string text = valueAt("patcher_in").getTextValue().toString();
    while (!text.empty() && text.back() >= '0' && text.back() <= '9')
        text.pop_back();
    return kq::pathFromText(kq::Text(text.c_str())) + kq::Path("do/drag");
}

kq::MessageList PatcherInput::processGUIEvent(const kq::GUICoordinates&, kq::GUIEvent event,
                                              kq::DrawContext)
{
    kq::MessageList out;
    // A disabled jack returns no messages, and "enabled" counts as on when it is absent.
    if (!boolAt(kq::Path::hashOnly("enabled"), true)) return out;
    int flags;
    if (event.type == "down"_sym)
    {
        flags = 1;
        engaged = true;
    }
    else if (event.type == "drag"_sym)
        flags = 0;
    else if (event.type == "up"_sym)
    {
        flags = 2;
        engaged = false;
    }
    else
        return out;
    out.push_back(
        kq::Message(dragAddress(), kq::Value({event.position.x(), event.position.y()}), flags));
    return out;
}

namespace
{
// The colour as the screen stores it: four 8-bit channels.
uint32_t quantizedColor(const NVGcolor& c)
{
    uint32_t packed = 0;
    // Packs red, green, blue and alpha from the high byte down, each clamped to 0 ... 1 and
    // rounded: opaque pure red gives 0xff0000ff.
    for (int i = 0; i < 4; ++i)
        packed = packed << 8 | static_cast<uint32_t>(std::lround(std::clamp(c.rgba[i], 0.f, 1.f) * 255.f));
    return packed;
}
} // namespace

void PatcherInput::processSignal(kq::Value value, kq::Symbol)
{
    if (value.getType() != kq::Value::kFloatArray) return;
    const float* data = value.getFloatArrayPtr();
    if (!data || value.getFloatArraySize() == 0) return;
    const float v = data[0];
    // Not a number compares false here, so it is never kept.
    if (std::fabs(v - signalValue) > 0.001f)
    {
        signalValue = v;
        // The fill is rebuilt from the colours of the last draw, so a theme or property change
        // only counts from the next draw on.
        if (!mDrawn || quantizedColor(fillColor(v, mRest, mColor, mIndicator)) != mShownFill) dirty = true;
    }
}

NVGcolor PatcherInput::fillColor(float signal, NVGcolor rest, NVGcolor color, NVGcolor indicator)
{
    // Worked values: signal 0 gives v = 0.01, almost the rest colour; 1/3 gives 0.75 · 1/3 = 0.25
    // and v = 0.5, exactly the jack's colour; 4/3 or more gives v = 1, halfway from the colour to
    // the indicator.
    const float v = std::sqrt(std::min(1.f, std::max(0.0001f, 0.75f * signal)));
    return v <= 0.5f ? nvgLerpRGBA(rest, color, 2.f * v)
                     : nvgLerpRGBA(color, nvgLerpRGBA(color, indicator, 0.5f), 2.f * v - 1.f);
}

void PatcherInput::draw(kq::DrawContext context)
{
    NVGcontext* vg = context.vg;
    if (!vg) return;
    const float u = std::trunc(context.coordinates.pixelsPerGridUnit);
    const float w = kq::enabledOpacity(*this);
    const NVGcolor clear = nvgRGBAf(0.f, 0.f, 0.f, 0.f);
    const NVGcolor bg = kq::themeColor(context, "opaque_dial_bg");
    const NVGcolor mark = kq::withAlpha(kq::themeColor(context, "mark"), w);
    const NVGcolor col =
        kq::withAlpha(kq::getColorProperty(*this, kq::Path::hashOnly("color"), context, clear), w);
    const NVGcolor ind = kq::withAlpha(
        kq::getColorProperty(*this, kq::Path::hashOnly("indicator"), context, clear), w);

    const NVGcolor fill = fillColor(signalValue, bg, col, ind);
    mDrawn = true;
    mRest = bg;
    mColor = col;
    mIndicator = ind;
    mShownFill = quantizedColor(fill);

    const kq::Rect r = kq::getLocalPixelBounds(context, *this);
    nvgSave(vg);
    nvgTranslate(vg, r.left() + r.width() / 2.f, r.top() + r.height() / 2.f);
    nvgBeginPath(vg);
    // Sizes are fractions of a truncated grid unit: at 48 pixels per unit the disc has radius 2
    // and a 0.75-pixel outline, and the hilight ring has radius 3 and width 1.5.
    nvgCircle(vg, 0.f, 0.f, std::trunc(u / 24.f));
    nvgFillColor(vg, fill);
    nvgFill(vg);
    nvgStrokeColor(vg, mark);
    nvgStrokeWidth(vg, u / 64.f);
    nvgStroke(vg);
    if (flagAt("hilight"))
    {
        nvgBeginPath(vg);
        nvgCircle(vg, 0.f, 0.f, std::trunc(u / 16.f));
        nvgStrokeColor(vg, col);
        nvgStrokeWidth(vg, u / 32.f);
        nvgStroke(vg);
    }
    nvgRestore(vg);
}
