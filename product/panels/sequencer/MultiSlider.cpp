/*
 * Implements a row of sliders over one numbered parameter family ("param"), with optional signal
 * bands. A press sets the slider under the pointer, and a drag interpolates across the sliders it
 * crosses, all inside one gesture. Wheel steps open their own gesture, which mEndTimer closes in
 * animate after a quiet period and which a press closes early. With "trigger_popup" set, hold
 * drives a parameter popup alongside the press. handleMessage also runs "do/fill/<pattern>"
 * rewrites of all sixteen sliders, and processSignal keeps per-slider ranges that draw shows as
 * bands.
 */
#include "product/panels/sequencer/MultiSlider.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "nanovg.h"

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/widgets/kit/InsetShadow.h"
#include "gui/widgets/kit/ParamGesture.h"
#include "gui/widgets/kit/ParamPopupRequests.h"
#include "gui/widgets/kit/ThemeValues.h"

namespace kq
{

namespace
{

constexpr float kPi = 3.14159265358979f;

// The float in [1, 2) whose mantissa is the state's top 23 bits.
float unitFloatFromState(uint32_t state)
{
    const uint32_t bits = 0x3f800000u | (state >> 9);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

MultiSlider::MultiSlider(std::initializer_list<NamedValue> properties) : Widget(properties)
{
    readProperties();
}

MultiSlider::MultiSlider(const std::vector<NamedValue>& properties) : Widget(properties)
{
    readProperties();
}

MultiSlider::~MultiSlider() = default;

void MultiSlider::readProperties()
{
    mFamily.setPrefix(Widget::valueAt("param"));
    // Every index below stays inside the step arrays and every division by the
    // count is defined, whatever the property holds.
    mCount = wholePartIn(floatAt(Path("num_sliders"), static_cast<float>(kMaxSliders)), 1, kMaxSliders);
    // Bands are drawn only when "signal_name" holds text.
    hasSignal = Widget::valueAt("signal_name").getType() == Value::kText;
    if (mFamily.empty()) return;
    // Descriptions are made for all kMaxSliders steps regardless of the count, leaving existing
    // ones untouched.
    for (int i = 0; i < kMaxSliders; ++i)
        if (!params.findDescription(mFamily.path(i))) params.addDescription(mFamily.path(i), ParameterDescription());
}

void MultiSlider::setupParams()
{
    readProperties();
}

bool MultiSlider::knowsParam(const Path& param) const
{
    return mFamily.knows(param);
}

Rect MultiSlider::getBounds(const Path& param) const
{
    if (!mFamily.knows(param)) return getBoundsProperty(*this);
    // A negative trailing number is read as slider 0, and sliderRect clamps larger ones to the
    // last slider.
    return sliderRect(std::max(StepParamFamily::trailingNumber(param), 0));
}

Rect MultiSlider::sliderRect(int i) const
{
    const Rect b = getBoundsProperty(*this);
    const float w = b.width() / static_cast<float>(mCount);
    return Rect(b.x() + static_cast<float>(std::clamp(i, 0, mCount - 1)) * w, b.y(), w, b.height());
}

float MultiSlider::sliderValue(int i) const
{
    return params.getNormalizedValue(mFamily.path(i)).getFloatValue();
}

int MultiSlider::sliderAt(float x) const
{
    const Rect b = getBoundsProperty(*this);
    const float w = b.width() / static_cast<float>(mCount);
    if (!(w > 0.f)) return 0;
    // Example: bounds at x 0, width 8, 4 sliders: w = 2, and x 5 gives 2.5, slider 2; a zero or
    // NaN width gives slider 0.
    return wholePartIn((x - b.x()) / w, 0, mCount - 1);
}

float MultiSlider::valueAtY(float y) const
{
    const Rect b = getBoundsProperty(*this);
    if (!(b.height() > 0.f)) return 0.f;
    // The top edge maps to 1 and the bottom edge to 0: with bounds at y 1 and height 4, y 2 gives
    // 1 − 0.25 = 0.75; points outside clamp to the ends.
    const float v = 1.f - (y - b.y()) / b.height();
    return std::isnan(v) ? 0.f : std::clamp(v, 0.f, 1.f);
}

void MultiSlider::setSlider(int i, float normalized)
{
    setParamFromNormalizedValue(mFamily.path(i), Value(normalized));
}

void MultiSlider::appendParam(MessageList& replies, int i, int flags) const
{
    replies.push_back(makeParamMessage(*this, mFamily.path(i), flags));
}

void MultiSlider::handleMessage(Message message, MessageList* replies)
{
    if (message.address.empty()) return;
    static const Symbol setParam("set_param"), setProp("set_prop"), doVerb("do"), fillWord("fill");
    const Symbol verb = message.address.first();
    if (verb == setParam)
    {
        setParamFromRealValue(message.address.tail(), std::move(message.value));
    }
    else if (verb == setProp)
    {
        const Path property = message.address.tail();
        setProperty(property, std::move(message.value));
        if (property == Path("param") || property == Path("num_sliders") || property == Path("signal_name"))
            readProperties();
        dirty = true;
    }
    else if (verb == doVerb && message.address.size() >= 3 && message.address[1] == fillWord)
    {
        // Only the last address element names the pattern, so any address of three or more
        // elements with "fill" second works alike.
        fill(message.address.last(), replies);
    }
}

void MultiSlider::fill(Symbol pattern, MessageList* replies)
{
    // Patterns are defined on exactly sixteen steps, so with fewer sliders or no prefix nothing
    // changes.
    if (mCount != kMaxSliders || mFamily.empty()) return;
    static const Symbol square("square"), sine("sine"), saw("saw"), x2("x2"), div2("div2"), random("random"),
        normalize("normalize"), invert("invert");
    std::array<float, kMaxSliders> v{}, w{};
    // All current values are read before any is written, so x2, div2, normalize and invert see
    // only the old values.
    for (int j = 0; j < kMaxSliders; ++j)
        v[static_cast<size_t>(j)] = sliderValue(j);
    // An unknown pattern returns during the first pass, before anything is written or sent.
    for (int j = 0; j < kMaxSliders; ++j)
    {
        const size_t k = static_cast<size_t>(j);
        const float fj = static_cast<float>(j);
        // Worked values: square gives 0 for steps 0–7 and 1 for 8–15; sine starts at 0.5, is 0 at
        // step 4 and 1 at step 12; saw rises 0, 1/15 ... 1; x2 puts old step 2k mod 16 at step k;
        // div2 spreads the first eight steps over sixteen, each odd step averaging its neighbours,
        // and step 15 averages old steps 7 and 0.
        if (pattern == square) w[k] = j < 8 ? 0.f : 1.f;
        else if (pattern == sine) w[k] = 0.5f - 0.5f * std::sin(2.f * kPi * fj / 16.f);
        else if (pattern == saw) w[k] = fj / 15.f;
        else if (pattern == x2) w[k] = v[(2 * k) % 16];
        else if (pattern == div2)
            w[k] = (j % 2 == 0) ? v[k / 2] : (v[(k - 1) / 2] + v[((k + 1) / 2) % 8]) * 0.5f;
        else if (pattern == random)
        {
            // A linear congruential step in unsigned 32-bit arithmetic, wrapping on overflow; the
            // state carries over to the next fill.
            mRandomState = mRandomState * 1664525u + 1013904223u;
            // The result lies in [−1, 1): every state below 2^31 gives a value under 1.5 and so a
            // step of 0, and the others give values in [0, 1).
            w[k] = std::max(2.f * unitFloatFromState(mRandomState) - 3.f, 0.f);
        }
        else if (pattern == normalize)
        {
            const float m = *std::max_element(v.begin(), v.end());
            // Scales so the largest old value becomes 1; when all values are 0 or less they stay
            // as they were.
            w[k] = m > 0.f ? v[k] / m : v[k];
        }
        else if (pattern == invert) w[k] = 1.f - v[k];
        else return;
    }
    for (int j = 0; j < kMaxSliders; ++j)
    {
        setSlider(j, w[static_cast<size_t>(j)]);
        // The sixteen messages form one gesture: step 0 begins it, step 15 ends it, and the others
        // carry no flags. Without a replies list the values still change.
        if (replies) appendParam(*replies, j, j == 0 ? Message::kGestureBegin : j == 15 ? Message::kGestureEnd : 0);
    }
    dirty = true;
}

MessageList MultiSlider::processGUIEvent(const GUICoordinates& coordinates, GUIEvent event, DrawContext context)
{
    static const Symbol down("down"), drag("drag"), up("up"), scroll("scroll");
    MessageList replies;
    if (mFamily.empty()) return replies;
    const Rect b = getBoundsProperty(*this);
    const float x = event.position.x(), y = event.position.y();
    const float u = coordinates.pixelsPerGridUnit;
    const Vec2 pixel(x * u, y * u);
    const bool trigger = flagAt("trigger_popup");

    if (event.type == down)
    {
        const int i = sliderAt(x);
        // The popup hold starts before any value changes; a click that isPopupClick recognises
        // returns here and leaves the slider untouched.
        if (trigger)
        {
            mPopupSlider = i;
            hold.begin(*this, replies, event, pixel, popupNameOf(*this), mFamily.path(i), sliderRect(i));
            if (isPopupClick(event)) return replies;
        }
        // Stopping the wheel timer and clearing a pending end keep animate from closing the
        // press's gesture.
        mEndTimer.stop();
        mEndTimer.clearEnded();
        // An open wheel gesture is closed before the press opens its own, so
        // the host never sees a begin inside an open gesture.
        if (engaged) endParamGesture(*this, replies, mFamily.path(mDragSlider >= 0 ? mDragSlider : mScrollSlider));
        const float v = valueAtY(y);
        setSlider(i, v);
        beginParamGesture(*this, replies, mFamily.path(i));
        mDragSlider = i;
        mDragValue = v;
    }
    else if (event.type == drag)
    {
        if (!engaged) return replies;
        const int m = sliderAt(x);
        const float o = valueAtY(y);
        const int p = mDragSlider;
        const float l = mDragValue;
        // Crossing sliders sets each one on a straight line from the last value: moving from
        // slider 2 at 0.2 to slider 5 at 0.8 sets slider 3 to 0.4, slider 4 to 0.6 and slider 5 to
        // 0.8; the starting slider is not resent.
        if (p >= 0 && m != p)
        {
            const int step = m > p ? 1 : -1;
            const float span = static_cast<float>(std::abs(m - p));
            for (int q = p + step;; q += step)
            {
                setSlider(q, l + (o - l) * static_cast<float>(std::abs(q - p)) / span);
                appendParam(replies, q, 0);
                if (q == m) break;
            }
        }
        else if (p >= 0)
        {
            setSlider(m, o);
            appendParam(replies, m, 0);
        }
        mDragSlider = m;
        mDragValue = o;
        // Moving more than kPopupMoveSlop pixels from the press cancels the pending popup, once
        // per press.
        if (trigger && hold.armed && !hold.moved)
        {
            const float dx = pixel.x() - hold.pressPosition.x(), dy = pixel.y() - hold.pressPosition.y();
            if (std::sqrt(dx * dx + dy * dy) > kPopupMoveSlop)
            {
                sendCancelPopup(*this, replies);
                hold.moved = true;
            }
        }
    }
    else if (event.type == up)
    {
        if (trigger && mPopupSlider >= 0)
        {
            // Inside is tested against half-open bounds, in the same units as the event position.
            const bool inside = x >= b.x() && x < b.right() && y >= b.y() && y < b.bottom();
            hold.end(*this, replies, event, inside, popupNameOf(*this), mFamily.path(mPopupSlider),
                     sliderRect(mPopupSlider));
            mPopupSlider = -1;
        }
        // A double click resets the slider under the release to its parameter default and sends it
        // before the gesture below is ended.
        if (event.modifiers & GUIEvent::kDoubleClick)
        {
            const int i = sliderAt(x);
            const Value d = getParameterDefault(params, mFamily.path(i));
            setSlider(i, d.getFloatValue());
            appendParam(replies, i, 0);
        }
        // Only a press's gesture ends here: a wheel gesture open across a popup
        // click keeps its own slider and its timer.
        if (engaged && mDragSlider >= 0) endParamGesture(*this, replies, mFamily.path(mDragSlider));
        mDragSlider = -1;
    }
    else if (event.type == scroll)
    {
        const float a = event.delta.y();
        // No movement or a NaN delta sends nothing.
        if (a == 0.f || std::isnan(a)) return replies;
        const int s = sliderAt(x);
        const float c = sliderValue(s);
        const bool reverse = themeFlag(context, "reverse_dial_scroll", false);
        // The direction flips once for the theme's reverse setting and once for inverted device
        // scrolling, so the two together cancel.
        const float sign = reverse == event.scrollInverted ? 1.f : -1.f;
        const float next = std::clamp(c + sign * a * kWheelStep, 0.f, 1.f);
        // At either end the clamp leaves the value unchanged and nothing is sent.
        if (next == c) return replies;
        setSlider(s, next);
        const bool wheelGesture = engaged && mDragSlider < 0;
        // Every begin gets its end on the same parameter: moving to another
        // slider closes the previous slider's wheel gesture.
        if (wheelGesture && s != mScrollSlider) endParamGesture(*this, replies, mFamily.path(mScrollSlider));
        mScrollSlider = s;
        // If not engaged, the wheel opens its own gesture on this slider and the timer will close
        // it; if engaged, the value goes out inside the open gesture, and only a wheel gesture has
        // its timer extended.
        if (engaged)
        {
            // Inside a press the wheel's steps belong to the press's gesture.
            if (mDragSlider < 0) mEndTimer.pushBack(kScrollEndMs);
            appendParam(replies, s, 0);
        }
        else
        {
            mEndTimer.start(kScrollEndMs);
            beginParamGesture(*this, replies, mFamily.path(s));
        }
    }
    return replies;
}

MessageList MultiSlider::animate(int milliseconds, DrawContext context)
{
    MessageList replies;
    hold.advance(static_cast<float>(milliseconds));
    const bool lfos = themeFlag(context, "anim_lfos", true);
    const bool signals = themeFlag(context, "anim_signals", true);
    // A change of either theme animation flag repaints, since it changes what the bands show.
    if (lfos != animLfos || signals != animSignals)
    {
        animLfos = lfos;
        animSignals = signals;
        dirty = true;
    }
    // The wheel gesture closes here once its timer has run out, on the slider last scrolled.
    if (mEndTimer.takeEnded() && engaged) endParamGesture(*this, replies, mFamily.path(mScrollSlider));
    return replies;
}

void MultiSlider::processSignal(Value value, Symbol)
{
    if (value.getType() != Value::kFloatArray || mFamily.empty()) return;
    const size_t count = value.getFloatArraySize();
    const size_t n = static_cast<size_t>(mCount);
    if (count < n) return;
    // Samples are interleaved by slider: with 16 sliders and 48 floats there are 3 frames, and
    // slider 2 reads data[2], data[18] and data[34]; a remainder beyond whole frames is ignored.
    const size_t frames = count / n;
    const float* data = value.getFloatArrayPtr();
    bool changed = false;
    for (size_t i = 0; i < n; ++i)
    {
        const Path& path = mFamily.path(static_cast<int>(i));
        float low = 1.f, high = 0.f, last = 0.f;
        bool any = false;
        for (size_t k = 0; k < frames; ++k)
        {
            const float sample = data[k * n + i];
            // NaN samples are skipped; a slider whose samples are all NaN keeps its previous
            // range.
            if (std::isnan(sample)) continue;
            const float v = std::clamp(params.realToNormalized(path, Value(sample)), 0.f, 1.f);
            low = std::min(low, v);
            high = std::max(high, v);
            last = v;
            any = true;
        }
        if (!any) continue;
        // Changes of 1e-4 or less in normalized units are dropped, so a steady signal causes no
        // repaints.
        if (std::abs(low - signalLow[i]) > 1e-4f || std::abs(high - signalHigh[i]) > 1e-4f ||
            std::abs(last - signalLast[i]) > 1e-4f)
        {
            signalLow[i] = low;
            signalHigh[i] = high;
            signalLast[i] = last;
            changed = true;
        }
    }
    if (changed && animLfos) dirty = true;
}

void MultiSlider::draw(DrawContext context)
{
    NVGcontext* vg = context.vg;
    if (!vg) return;
    const float u = std::trunc(context.coordinates.pixelsPerGridUnit);
    const float thin = u / 96.f;
    const float frame = u / 64.f;
    const Rect r = shrink(getLocalPixelBounds(context, *this), frame * 0.5f);
    const float sw = r.width() / static_cast<float>(mCount);
    const float opacity = floatAt(Path("opacity"), 1.f);
    const NVGcolor none = nvgRGBAf(0.f, 0.f, 0.f, 0.f);

    const NVGcolor mark = withAlpha(themeColor(context, "mark", none), opacity);
    const NVGcolor shade = themeColor(context, "inset_shadow", themeColor(context, "mark", none));
    const NVGcolor track =
        themeColor(context, "seq_slider_track", themeColor(context, "seq_track", themeColor(context, "track", none)));
    const NVGcolor color = getColorProperty(*this, Path("color"), context, none);
    const NVGcolor bar = withAlpha(color, opacity);
    const NVGcolor accentBar = withAlpha(nvgLerpRGBA(color, nvgRGBAf(1.f, 0.f, 0.f, 1.f), 0.25f), opacity);
    const NVGcolor band = withAlpha(getColorProperty(*this, Path("indicator"), context, none), opacity);
    const float groupDim = themeFloat(context, "seq_bright_group_dim", 0.f);
    // Same ring count as the button row: zero or negative, −5 for 40-pixel-wide sliders.
    const int shadowRings = static_cast<int>(std::trunc(-sw * 0.125f));

    for (int i = 0; i < mCount; ++i)
    {
        const size_t k = static_cast<size_t>(i);
        const float x = r.x() + static_cast<float>(i) * sw;
        const float v = sliderValue(i);
        // Bit 2 selects the second four of every eight sliders, 4–7 and 12–15, as the bright
        // group.
        const bool brightGroup = (i & 4) != 0;

        nvgBeginPath(vg);
        nvgRect(vg, x, r.y(), sw, r.height());
        nvgFillColor(vg, track);
        nvgFill(vg);

        // Dim groups are shaded only when the theme gives "seq_bright_group_dim" above 0.
        const float f = brightGroup ? 1.f : groupDim;
        if (f > 0.f)
        {
            nvgBeginPath(vg);
            nvgRect(vg, x, r.y(), sw, r.height());
            nvgFillColor(vg, withAlpha(shade, 0.3f * f));
            nvgFill(vg);
        }

        const float hb = r.height() * v;
        if (hb > 0.f)
        {
            nvgBeginPath(vg);
            nvgRect(vg, x, r.y() + r.height() - hb, sw, hb);
            nvgFillColor(vg, brightGroup ? accentBar : bar);
            nvgFill(vg);
        }

        if (hasSignal)
        {
            // The band defaults to the slider's own value; the LFO flag narrows it to the last
            // sample, and the signal flag, applied after it, widens it to the frame's range.
            float hi = v, lo = v;
            if (animLfos) hi = lo = signalLast[k];
            if (animSignals)
            {
                hi = signalHigh[k];
                lo = signalLow[k];
            }
            const float top = r.y() + (1.f - hi) * r.height();
            const float bottom = r.y() + (1.f - lo) * r.height();
            const float minimum = 2.f * thin;
            // The band is at least two thin lines tall, centred on its range, and fades as it
            // grows: with thin 0.5, a 4-pixel band gets √(1/4) = 0.5, the floor, while a band of
            // minimum height gets full strength.
            const float height = std::max(bottom - top, minimum);
            const float strength =
                minimum > 0.f ? std::max(0.5f, std::sqrt(std::min(1.f, minimum / std::max(minimum, height)))) : 1.f;
            nvgSave(vg);
            // The scissor keeps a minimum-height band at the top or bottom from spilling out of
            // its column.
            nvgIntersectScissor(vg, x, r.y(), sw, r.height());
            nvgBeginPath(vg);
            nvgRect(vg, x, (top + bottom - height) * 0.5f, sw, height);
            nvgFillColor(vg, withAlpha(band, strength));
            nvgFill(vg);
            nvgRestore(vg);
        }

        nvgBeginPath(vg);
        nvgRect(vg, x, r.y(), sw, r.height());
        nvgStrokeColor(vg, mark);
        nvgStrokeWidth(vg, thin);
        nvgStroke(vg);

        if (shadowRings < 0)
        {
            const Rect s = shrink(Rect(x, r.y(), sw, r.height()), thin * 0.5f);
            drawInsetShadow(vg, s.x(), s.y(), s.width(), s.height(), 0.f, static_cast<float>(-shadowRings),
                            withAlpha(shade, opacity), 0.375f);
        }
    }

    nvgBeginPath(vg);
    nvgRect(vg, r.x(), r.y(), r.width(), r.height());
    nvgStrokeColor(vg, mark);
    nvgStrokeWidth(vg, frame);
    nvgStroke(vg);
}

} // namespace kq
