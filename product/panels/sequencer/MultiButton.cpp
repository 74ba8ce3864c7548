/*
 * Implements the step-button row. readProperties turns the three family properties and
 * "num_buttons" into StepParamFamily prefixes and a step count, and registers a description for
 * each step. Pointer events toggle and paint steps through setParamFromRealValue, sending one
 * parameter message per touched step inside a gesture that opens at the press and closes at the
 * release. mFamily, mLastStep and mPaintValue carry the gesture's family, last painted step and
 * painted value from the press to each drag, and draw reads the stored values back through isOn.
 */
#include "product/panels/sequencer/MultiButton.h"

#include <algorithm>
#include <cmath>

#include "nanovg.h"

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/widgets/kit/InsetShadow.h"
#include "gui/widgets/kit/ParamGesture.h"
#include "gui/widgets/kit/ThemeValues.h"

namespace kq
{

namespace
{

// Indexed by Family, so the order must stay gate, accent, tie.
const char* const kFamilyProperties[3] = {"param", "accent_param", "tie_param"};

void fillRectGradient(NVGcontext* vg, float x, float y, float w, float h, NVGcolor top, NVGcolor bottom)
{
    nvgBeginPath(vg);
    nvgRect(vg, x, y, w, h);
    nvgFillPaint(vg, nvgLinearGradient(vg, x, y, x, y + h, top, bottom));
    nvgFill(vg);
}

} // namespace

MultiButton::MultiButton(std::initializer_list<NamedValue> properties) : Widget(properties)
{
    readProperties();
}

MultiButton::MultiButton(const std::vector<NamedValue>& properties) : Widget(properties)
{
    readProperties();
}

MultiButton::~MultiButton() = default;

void MultiButton::readProperties()
{
    // Every index below stays inside the step arrays and every division by the
    // count is defined, whatever the property holds.
    mCount = wholePartIn(floatAt(Path("num_buttons"), static_cast<float>(kMaxButtons)), 1, kMaxButtons);
    for (size_t f = 0; f < mFamilies.size(); ++f)
    {
        StepParamFamily& family = mFamilies[f];
        family.setPrefix(Widget::valueAt(kFamilyProperties[f]));
        if (family.empty()) continue;
        // Descriptions are added for all kMaxButtons steps, not only the counted ones, so steps
        // beyond a smaller count also exist as parameters; existing descriptions are left
        // untouched.
        for (int i = 0; i < kMaxButtons; ++i)
            if (!params.findDescription(family.path(i))) params.addDescription(family.path(i), ParameterDescription());
    }
}

void MultiButton::setupParams()
{
    readProperties();
}

bool MultiButton::knowsParam(const Path& param) const
{
    return std::any_of(mFamilies.begin(), mFamilies.end(),
                       [&](const StepParamFamily& family) { return family.knows(param); });
}

void MultiButton::handleMessage(Message message, MessageList*)
{
    if (message.address.empty()) return;
    static const Symbol setParam("set_param"), setProp("set_prop");
    const Symbol verb = message.address.first();
    if (verb == setParam)
    {
        setParamFromRealValue(message.address.tail(), std::move(message.value));
    }
    else if (verb == setProp)
    {
        const Path property = message.address.tail();
        setProperty(property, std::move(message.value));
        // Only these properties change the prefixes or the count; any set_prop still marks the row
        // dirty.
        if (property == Path("num_buttons") || property == Path("param") || property == Path("accent_param") ||
            property == Path("tie_param"))
            readProperties();
        dirty = true;
    }
}

bool MultiButton::isOn(Family family, int i) const
{
    return params.getRealValue(stepPath(family, i)).getFloatValue() > 0.5f;
}

int MultiButton::stepAt(float x) const
{
    const Rect b = getBoundsProperty(*this);
    // Example: bounds at x 2, width 8, 16 steps: w = 0.5, and x 5.3 gives (5.3 − 2) / 0.5 = 6.6,
    // step 6. A zero or NaN width fails the test below and gives step 0.
    const float w = b.width() / static_cast<float>(mCount);
    if (!(w > 0.f)) return 0;
    return wholePartIn((x - b.x()) / w, 0, mCount - 1);
}

void MultiButton::paint(MessageList& replies, int i, int flags)
{
    const Path& path = stepPath(mFamily, i);
    // Stores the stroke's value on step i and queues a message for it with the caller's flags.
    setParamFromRealValue(path, Value(mPaintValue));
    replies.push_back(makeParamMessage(*this, path, flags));
}

MessageList MultiButton::processGUIEvent(const GUICoordinates&, GUIEvent event, DrawContext)
{
    static const Symbol down("down"), drag("drag"), up("up");
    MessageList replies;
    if (event.type == down)
    {
        // Control is tested first, so control with shift chooses ties.
        const Family family = (event.modifiers & GUIEvent::kControl) ? kTie
                              : (event.modifiers & GUIEvent::kShift) ? kAccent
                                                                     : kGate;
        // A family with no prefix has no steps, so the press is dropped and no gesture opens.
        if (mFamilies[family].empty()) return replies;
        // A gesture left open (its release never came) is closed before the
        // new one begins, so the host never sees a begin inside a gesture.
        if (engaged) endParamGesture(*this, replies, stepPath(mFamily, std::max(mLastStep, 0)));
        const int i = stepAt(event.position.x());
        mFamily = family;
        // The stroke's value is the opposite of the pressed step: pressing an on step makes the
        // whole drag clear steps, pressing an off one makes it set them.
        mPaintValue = isOn(family, i) ? 0.f : 1.f;
        paint(replies, i, Message::kGestureBegin);
        mLastStep = i;
        engaged = true;
    }
    else if (event.type == drag)
    {
        if (!engaged) return replies;
        const int v = stepAt(event.position.x());
        const int w = mLastStep;
        // Steps run from the last painted one to the current one inclusive, in either direction:
        // moving from 3 to 6 paints 3, 4, 5, 6, so step 3 is sent again; staying on the same step
        // sends nothing.
        if (w >= 0 && v != w)
        {
            const int step = v > w ? 1 : -1;
            for (int i = w;; i += step)
            {
                paint(replies, i, 0);
                if (i == v) break;
            }
            mLastStep = v;
        }
    }
    else if (event.type == up)
    {
        // std::max keeps the path index at 0 or above when no step has been recorded.
        if (engaged) endParamGesture(*this, replies, stepPath(mFamily, std::max(mLastStep, 0)));
        // -1 also stops any later drag from painting until the next press.
        mLastStep = -1;
    }
    return replies;
}

void MultiButton::draw(DrawContext context)
{
    NVGcontext* vg = context.vg;
    if (!vg) return;
    const float u = std::trunc(context.coordinates.pixelsPerGridUnit);
    const float thin = u / 96.f;
    const float frame = u / 64.f;
    const Rect r = shrink(getLocalPixelBounds(context, *this), frame * 0.5f);
    const float opacity = floatAt(Path("opacity"), 1.f);
    const NVGcolor none = nvgRGBAf(0.f, 0.f, 0.f, 0.f);

    const NVGcolor mark = withAlpha(themeColor(context, "mark", none), opacity);
    // Theme lookups fall back from the most specific key to "track" and then to transparent.
    const NVGcolor off =
        themeColor(context, "seq_button_track", themeColor(context, "seq_track", themeColor(context, "track", none)));
    const NVGcolor shade = withAlpha(themeColor(context, "inset_shadow", themeColor(context, "mark", none)), opacity);
    const NVGcolor onBottom = withAlpha(getColorProperty(*this, Path("color"), context, none), opacity * 0.75f);
    const NVGcolor indicatorRaw = getColorProperty(*this, Path("indicator"), context, none);
    const NVGcolor indicator = withAlpha(indicatorRaw, opacity);
    // Without "color2", the top of an on step is three quarters of the way from the bottom colour
    // toward the indicator.
    const NVGcolor onTop = withAlpha(
        getColorProperty(*this, Path("color2"), context, nvgLerpRGBA(onBottom, indicator, 0.75f)), opacity);
    const NVGcolor accent = withAlpha(getColorProperty(*this, Path("accent"), context, indicatorRaw), opacity);
    const NVGcolor accentLight = nvgLerpRGBA(accent, nvgRGBAf(1.f, 1.f, 1.f, accent.a), 0.25f);

    const float p = r.width() / static_cast<float>(mCount);
    // Zero or negative: at p = 40 pixels it is −5, giving a five-ring inset shadow, while steps
    // under 8 pixels wide get none.
    const int shadowRings = static_cast<int>(std::trunc(-p * 0.125f));
    for (int i = 0; i < mCount; ++i)
    {
        const Rect square(r.x() + static_cast<float>(i) * p, r.y() + (r.height() - p) * 0.5f, p, p);
        if (isOn(kGate, i))
        {
            fillRectGradient(vg, square.x(), square.y(), p, p, onTop, onBottom);
        }
        else
        {
            nvgBeginPath(vg);
            nvgRect(vg, square.x(), square.y(), p, p);
            nvgFillColor(vg, off);
            nvgFill(vg);
        }

        nvgBeginPath(vg);
        nvgRect(vg, square.x(), square.y(), p, p);
        nvgStrokeColor(vg, mark);
        nvgStrokeWidth(vg, thin);
        nvgStroke(vg);

        const Rect s = shrink(square, thin * 0.5f);
        if (shadowRings < 0)
            drawInsetShadow(vg, s.x(), s.y(), s.width(), s.height(), 0.f, static_cast<float>(-shadowRings), shade,
                            0.375f);

        if (isOn(kTie, i))
            fillRectGradient(vg, s.x() + s.width() - 0.1875f * p, s.y(), 0.1875f * p, s.height(), accentLight, accent);

        if (isOn(kAccent, i))
        {
            const Vec2 c = square.center();
            // The accent mark is a dot of radius p/8 at the step's centre.
            const float radius = 0.125f * p;
            nvgBeginPath(vg);
            nvgCircle(vg, c.x(), c.y(), radius);
            nvgFillPaint(vg, nvgLinearGradient(vg, c.x(), c.y() - radius, c.x(), c.y() + radius, accentLight, accent));
            nvgFill(vg);
        }
    }

    // The outer frame is stroked last, over all the steps.
    nvgBeginPath(vg);
    nvgRect(vg, r.x(), r.y(), r.width(), r.height());
    nvgStrokeColor(vg, mark);
    nvgStrokeWidth(vg, frame);
    nvgStroke(vg);
}

} // namespace kq
