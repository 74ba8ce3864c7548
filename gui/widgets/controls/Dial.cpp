/*
 * A rotary parameter control. A press sets the value from the pointer's angle and starts a
 * vertical drag. Drags and the wheel move a normalized working value, and signals feed either a
 * scope or a moving indicator. setupParams reads the detents and list items from the parameter
 * description. The working value, scroll timer and engaged flag are shared by press, dragTo,
 * release, wheel and animate, and animate ends a wheel gesture once the timer runs out.
 */
#include "gui/widgets/controls/Dial.h"

#include <algorithm>
#include <cmath>

#include "core/text/Text.h"
#include "core/text/TextUtils.h"
#include "gui/widgets/controls/DialDrawing.h"
#include "gui/widgets/kit/ParamGesture.h"
#include "gui/widgets/kit/ParamPopupRequests.h"
#include "gui/widgets/kit/ThemeValues.h"

namespace kq
{

namespace
{

constexpr float kTwoPi = 6.2831853f;

const Symbol& downSym()
{
    static const Symbol s("down");
    return s;
}
const Symbol& dragSym()
{
    static const Symbol s("drag");
    return s;
}
const Symbol& upSym()
{
    static const Symbol s("up");
    return s;
}
const Symbol& scrollSym()
{
    static const Symbol s("scroll");
    return s;
}

float sign(float x)
{
    return x > 0.f ? 1.f : (x < 0.f ? -1.f : 0.f);
}

} // namespace

Dial::Dial(std::initializer_list<NamedValue> properties) : Widget(properties) {}

Dial::Dial(const std::vector<NamedValue>& properties) : Widget(properties) {}

Dial::~Dial() = default;

bool Dial::knowsParam(const Path& param) const
{
    return knowsParamOrScopeVoices(*this, param);
}

float Dial::angle0() const
{
    return floatAt(Path("a0"), kDefaultA0);
}

float Dial::angle1() const
{
    return floatAt(Path("a1"), kDefaultA1);
}

void Dial::setupParams()
{
    if (const Value& name = valueAt("signal_name_2"); name.getType() == Value::kText)
    {
        scopeSignal = Symbol(name.getTextValue());
        hasScopeSignal = true;
    }
    // scope_voices is taken as a whole number clamped to 0..1000. It is kept only when it lies
    // between 1 and kMaxScopeVoices; otherwise the previous count stays.
    const int voices = wholePartIn(floatAt(Path("scope_voices"), 0.f), 0, 1000);
    if (voices >= 1 && voices <= kMaxScopeVoices) scopeVoices = voices;

    const Path param = getParamPath();
    const ParameterDescription* description = params.findDescription(param);
    if (!description) return;
    if (description->textAt(Path("units")) == Text("list"))
    {
        listItems.clear();
        // List items come from listitems split at '/', so "low/mid/high" gives three items.
        for (const Text& item : splitText(description->textAt(Path("listitems")), U'/'))
            listItems.push_back(item);
    }
    if (valueAt("detents")) detents.rebuild(*this, params, param);
}

bool Dial::detentsOn() const
{
    return valueAt("detents") && !detents.empty();
}

float Dial::snapToDetent(float v) const
{
    return detentsOn() ? detents.snap(v) : v;
}

MessageList Dial::processGUIEvent(const GUICoordinates& coordinates, GUIEvent event, DrawContext context)
{
    MessageList replies;
    if (!boolAt(Path("enabled"), true)) return replies;
    context.coordinates = coordinates;
    // A locked dial first offers the event to the lock badge. Only when that handles it is the
    // dial redrawn and the event consumed.
    if (flagAt("locked") &&
        handleLockedGesture(lockBadge, *this, replies, context, event, popupNameOf(*this)))
    {
        dirty = true;
        return replies;
    }
    const Rect bounds = getBoundsProperty(*this);
    const Vec2 centre = bounds.center();
    const float u = coordinates.pixelsPerGridUnit;
    const float dx = event.position.x() - centre.x();
    const float dy = event.position.y() - centre.y();
    const bool inside = bounds.x() <= event.position.x() && event.position.x() < bounds.right() &&
                        bounds.y() <= event.position.y() && event.position.y() < bounds.bottom();
    const bool fine = (event.modifiers & GUIEvent::kShift) != 0;

    if (event.type == downSym()) return press(event, dx, dy, u, context);
    if (event.type == dragSym()) return dragTo(event, dx * u, dy * u, fine);
    if (event.type == upSym()) return release(event, inside);
    if (event.type == scrollSym() && event.delta.y() != 0.f) return wheel(event, fine, context);
    return replies;
}

MessageList Dial::press(const GUIEvent& event, float dx, float dy, float u, const DrawContext&)
{
    MessageList replies;
    const Path param = getParamPath();
    const bool trigger = flagAt("trigger_popup");
    mScrollTimer.stop();
    if (engaged)
    {
        mScrollTimer.clearEnded();
        endParamGesture(*this, replies, param);
    }
    // With trigger_popup set, a popup click ends any open gesture and does nothing more.
    if (trigger && isPopupClick(event)) return replies;

    if ((event.modifiers & GUIEvent::kDoubleClick) == 0)
    {
        dragAnchorY = dy * u;
        const float distance = std::sqrt(dx * dx + dy * dy);
        const float a0 = angle0(), a1 = angle1();
        // The value jumps to the angle only for a press between 0.05 and size from the centre, on
        // a dial whose end angle exceeds its start angle.
        if (distance >= 0.05f && distance < floatAt(Path("size"), 1.f) && a1 > a0)
        {
            float angle = std::atan2(dy, dx);
            // The angle is lifted by whole turns until it is at least a0. With a0 = 2.5 and atan2
            // giving -3.0, ceil(5.5/2π) = 1, so the angle becomes about 3.28.
            if (angle < a0) angle += std::ceil((a0 - angle) / kTwoPi) * kTwoPi;
            if (angle < a1)
            {
                const float v = std::clamp((angle - a0) / (a1 - a0), 0.f, 1.f);
                if (v >= 0.f && v < 1.f) setParamFromNormalizedValue(param, Value(snapToDetent(v)));
            }
        }
        // The working value starts from the stored value, whether or not the press moved it, so a
        // later drag continues from there.
        workingValue = params.getNormalizedValue(param).getFloatValue();
        if (trigger)
        {
            requestParamPopup(*this, replies, event);
            sendRequestPopup(replies, false);
            pressPosition = Vec2(dx * u, dy * u);
        }
    }
    beginParamGesture(*this, replies, param);
    return replies;
}

MessageList Dial::dragTo(const GUIEvent& event, float px, float py, bool fine)
{
    MessageList replies;
    if (!engaged) return replies;
    const Path param = getParamPath();
    // Only vertical movement since the last event counts. Moving up 40 pixels gives step -40 and
    // delta 0.2, or 0.02 with Shift.
    const float step = py - dragAnchorY;
    dragAnchorY = py;
    if (step != 0.f)
    {
        float delta = step * -0.005f; // 200 pixels sweep the range, upward raises
        if (fine) delta *= 0.1f;
        float value;
        // Plain clamped steps apply without detents, with Shift, or with fewer than two detents.
        // Otherwise the drag moves by detent index, scaled so the full drag range spans all
        // detents.
        if (!detentsOn() || fine || detents.size() < 2)
        {
            workingValue = std::clamp(workingValue + delta, 0.f, 1.f);
            value = fine ? workingValue : snapToDetent(workingValue);
        }
        else
        {
            const float last = static_cast<float>(detents.size() - 1);
            const DetentList::IndexDrag r = detents.dragByIndex(workingValue, last * delta);
            workingValue = r.working;
            value = r.value;
        }
        changeParamNormalized(*this, replies, param, value);
    }
    if (flagAt("trigger_popup"))
    {
        const float ddx = px - pressPosition.x(), ddy = py - pressPosition.y();
        // Dragging farther than 3 from the press position cancels the pending popup.
        if (std::sqrt(ddx * ddx + ddy * ddy) > 3.f) sendCancelPopup(*this, replies);
    }
    (void)event;
    return replies;
}

MessageList Dial::release(const GUIEvent& event, bool inside)
{
    MessageList replies;
    const Path param = getParamPath();
    // A double click resets the parameter to its default, when it has one, before the gesture
    // ends.
    if (event.modifiers & GUIEvent::kDoubleClick)
    {
        const Value d = getParameterDefault(params, param);
        if (d) setParamFromNormalizedValue(param, d);
    }
    if (engaged) endParamGesture(*this, replies, param);
    if (flagAt("trigger_popup"))
    {
        // The popup is requested only for a popup click released inside the bounds. Any other
        // release cancels it.
        if (isPopupClick(event) && inside)
        {
            requestParamPopup(*this, replies, event);
            sendRequestPopup(replies, true);
        }
        else
        {
            sendCancelPopup(*this, replies);
        }
    }
    return replies;
}

MessageList Dial::wheel(const GUIEvent& event, bool fine, const DrawContext& context)
{
    MessageList replies;
    const Path param = getParamPath();
    const float a = event.delta.y();
    if (!scrollActive)
    {
        scrollActive = true;
        workingValue = params.getNormalizedValue(param).getFloatValue();
        scrollAccumulator = 0.f;
    }
    // Each wheel event restarts the timer. The gesture stays open while scrolling continues, and
    // animate ends it after kScrollEndMs without scrolling.
    mScrollTimer.start(kScrollEndMs);

    const bool withDetents = detentsOn();
    const float stepSize = withDetents ? 0.2f : 0.1f;
    const bool reverse = themeFlag(context, "reverse_dial_scroll", false);
    // Scrolling raises the value when the event's inversion matches the reverse_dial_scroll theme
    // flag, and lowers it otherwise.
    const float direction = event.scrollInverted == reverse ? 1.f : -1.f;
    float change = direction * a * stepSize;
    if (fine) change *= 0.1f;

    float t = workingValue;
    if (!withDetents || fine)
    {
        t = std::clamp(workingValue + change, 0.f, 1.f);
    }
    else
    {
        // With detents, wheel amounts add up until they reach a threshold: 10 for precise deltas,
        // 1 otherwise. Each full threshold moves one detent; precise deltas of 4, 4 and 4 move
        // once and keep 2.
        const float threshold = event.preciseDeltas ? 10.f : 1.f;
        scrollAccumulator += std::abs(a) * sign(change);
        while (std::abs(scrollAccumulator) >= threshold)
        {
            const float s = sign(scrollAccumulator);
            t = detents.stepFrom(t, static_cast<int>(s));
            scrollAccumulator -= s * threshold;
        }
    }
    workingValue = t;
    if (storeNormalizedIfChanged(*this, param, t))
        wheelStepParamGesture(*this, replies, param, mScrollTimer, kScrollEndMs);
    return replies;
}

MessageList Dial::animate(int, DrawContext context)
{
    MessageList replies;
    const bool lfos = themeFlag(context, "anim_lfos", true);
    const bool signals = themeFlag(context, "anim_signals", true);
    if (lfos != animLfos || signals != animSignals)
    {
        animLfos = lfos;
        animSignals = signals;
        dirty = true;
    }
    if (mScrollTimer.takeEnded())
    {
        scrollActive = false;
        if (engaged) endParamGesture(*this, replies, getParamPath());
    }
    return replies;
}

void Dial::draw(DrawContext context)
{
    drawDial(*this, context);
}

void Dial::processSignal(Value value, Symbol signalName)
{
    if (value.getType() != Value::kFloatArray) return;
    const ParameterProjection& projection = params.findProjection(getParamPath());
    if (hasScopeSignal && signalName == scopeSignal)
    {
        if (scopeVoices > 0 && scope.add(value, scopeVoices, projection.realToNormalized) && animSignals)
            dirty = true;
        return;
    }
    if (value.getFloatArraySize() == 0) return;
    const float v = projection.realToNormalized(value.getFloatArrayPtr()[0]);
    // Changes under 1e-4 are ignored, so tiny signal jitter doesn't force redraws. The value is
    // still stored when LFO animation is off.
    if (std::abs(v - signalValue) > 1e-4f)
    {
        signalValue = v;
        if (animLfos) dirty = true;
    }
}

} // namespace kq
