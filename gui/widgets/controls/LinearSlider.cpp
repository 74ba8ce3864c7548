/*
 * Runs a horizontal slider that turns pointer events into changes of one parameter. handleMessage
 * applies "set_param" and "set_prop". processGUIEvent maps press, drag, release, double click and
 * wheel onto normalized values wrapped in gesture begin and end messages. animate polls theme
 * flags and ends a wheel gesture once the scroll-end timer has fired. processSignal keeps a
 * normalized signal history and a voice scope, and draw hands off to drawLinearSlider.
 * workingValue is the continuous position shared by drags, wheel runs and incoming "set_param",
 * while the stored parameter may be its detent-snapped value.
 */
#include "gui/widgets/controls/LinearSlider.h"

#include <algorithm>
#include <cmath>

#include "gui/widgets/controls/LinearSliderDrawing.h"
#include "gui/widgets/kit/ParamGesture.h"
#include "gui/widgets/kit/ParamPopupRequests.h"
#include "gui/widgets/kit/ThemeValues.h"

namespace kq
{

LinearSlider::LinearSlider(std::initializer_list<NamedValue> properties) : Widget(properties) {}

LinearSlider::LinearSlider(const std::vector<NamedValue>& properties) : Widget(properties) {}

LinearSlider::~LinearSlider() = default;

void LinearSlider::handleMessage(Message message, MessageList*)
{
    if (message.address.empty()) return;
    static const Symbol setParam("set_param"), setProp("set_prop");
    const Symbol verb = message.address.first();
    if (verb == setParam)
    {
        const Path param = message.address.tail();
        setParamFromRealValue(param, std::move(message.value));
        // Resyncing workingValue lets the next drag or wheel step continue from the value just
        // set.
        if (param == getParamPath()) workingValue = params.getNormalizedValue(param).getFloatValue();
    }
    else if (verb == setProp)
    {
        // A changed property only marks the slider for redraw; signals, scope and detents are
        // reread at the next setupParams.
        setProperty(message.address.tail(), std::move(message.value));
        dirty = true;
    }
}

bool LinearSlider::knowsParam(const Path& param) const
{
    return knowsParamOrScopeVoices(*this, param);
}

void LinearSlider::setupParams()
{
    const Value& name = valueAt("signal_name");
    hasSignal = name.getType() == Value::kText;
    if (hasSignal) signalName = Symbol(name.getTextValue());
    scopeVoices = 0;
    const Value& scopeName = valueAt("signal_name_2");
    // Voice counts outside 1..kMaxScopeVoices, or a "signal_name_2" that is not text, leave the
    // scope off.
    const int voices = wholePartIn(floatAt(Path("scope_voices"), 0.f), 0, 1000);
    if (scopeName.getType() == Value::kText && voices >= 1 && voices <= kMaxScopeVoices)
    {
        scopeVoices = voices;
        scopeSignal = Symbol(scopeName.getTextValue());
    }
    const Path param = getParamPath();
    if (!params.findDescription(param)) return;
    // Without "detents", the old list is kept, but detentsOn then reports off.
    if (valueAt("detents")) detents.rebuild(*this, params, param);
}

bool LinearSlider::detentsOn() const
{
    return valueAt("detents") && !detents.empty();
}

float LinearSlider::snapToDetent(float x) const
{
    return detentsOn() ? detents.snap(x) : x;
}

MessageList LinearSlider::processGUIEvent(const GUICoordinates& coordinates, GUIEvent event, DrawContext context)
{
    static const Symbol down("down"), drag("drag"), up("up"), scroll("scroll");
    MessageList replies;
    // A disabled slider ignores every event.
    if (!boolAt(Path("enabled"), true)) return replies;
    context.coordinates = coordinates;
    if (flagAt("locked") &&
        handleLockedGesture(lockBadge, *this, replies, context, event, popupNameOf(*this)))
    {
        dirty = true;
        return replies;
    }
    const Path param = getParamPath();
    const Rect b = getBoundsProperty(*this);
    const float u = coordinates.pixelsPerGridUnit;
    const Vec2 rel(event.position.x() - b.x(), event.position.y() - b.y());
    const Vec2 pixel(rel.x() * u, rel.y() * u);
    // x is the pointer's position as a fraction of the width, 0 for a zero-width slider.
    const float x = b.width() > 0.f ? rel.x() / b.width() : 0.f;
    const bool fine = (event.modifiers & GUIEvent::kShift) != 0;
    const bool trigger = flagAt("trigger_popup");

    if (event.type == down)
    {
        mScrollTimer.stop();
        // A press during an open gesture, such as a wheel run, ends it first. Clearing the timer's
        // ended flag keeps animate from ending the new gesture.
        if (engaged)
        {
            mScrollTimer.clearEnded();
            endParamGesture(*this, replies, param);
        }
        if (trigger && isPopupClick(event)) return replies;
        // A single press jumps to the pointer, snapped to a detent. A double-click press leaves
        // the value alone, because the default is set on release.
        if ((event.modifiers & GUIEvent::kDoubleClick) == 0)
        {
            workingValue = std::clamp(x, 0.f, 1.f);
            setParamFromNormalizedValue(param, Value(snapToDetent(workingValue)));
            if (trigger)
            {
                requestParamPopup(*this, replies, event);
                sendRequestPopup(replies, false);
                pressPosition = pixel;
            }
        }
        dragAnchorX = x;
        beginParamGesture(*this, replies, param);
    }
    else if (event.type == drag)
    {
        if (!engaged) return replies;
        if (x != dragAnchorX)
        {
            float delta = x - dragAnchorX;
            dragAnchorX = x;
            if (fine) delta *= 0.1f;
            float value;
            // With detents, a drag moves by detent index: five detents give last = 4, so a
            // quarter-width drag moves one detent.
            if (detentsOn() && !fine && detents.size() >= 2)
            {
                const float last = static_cast<float>(detents.size() - 1);
                const DetentList::IndexDrag r = detents.dragByIndex(workingValue, last * delta);
                workingValue = r.working;
                value = r.value;
            }
            else
            {
                workingValue = std::clamp(workingValue + delta, 0.f, 1.f);
                value = fine ? workingValue : snapToDetent(workingValue);
            }
            changeParamNormalized(*this, replies, param, value);
        }
        if (trigger)
        {
            const float dx = pixel.x() - pressPosition.x(), dy = pixel.y() - pressPosition.y();
            // The popup is cancelled once the pointer has moved more than 5 pixels from the press
            // that asked for it.
            if (std::sqrt(dx * dx + dy * dy) > 5.f) sendCancelPopup(*this, replies);
        }
    }
    else if (event.type == up)
    {
        if (event.modifiers & GUIEvent::kDoubleClick)
        {
            const Value d = getParameterDefault(params, param);
            if (d)
            {
                setParamFromNormalizedValue(param, d);
                workingValue = params.getNormalizedValue(param).getFloatValue();
            }
        }
        if (engaged) endParamGesture(*this, replies, param);
        if (trigger)
        {
            if (isPopupClick(event))
            {
                requestParamPopup(*this, replies, event);
                sendRequestPopup(replies, true);
            }
            else
            {
                sendCancelPopup(*this, replies);
            }
        }
    }
    else if (event.type == scroll && event.delta.y() != 0.f)
    {
        const float a = event.delta.y();
        // The step is positive when reverseScroll matches the event's inversion. A delta of 1
        // gives 0.04; shift gives 0.004; detents halve it to 0.02.
        const float direction = reverseScroll == event.scrollInverted ? 1.f : -1.f;
        float step = direction * a * 0.04f;
        if (fine) step *= 0.1f;
        if (detentsOn()) step *= 0.5f;
        workingValue = std::clamp(workingValue + step, 0.f, 1.f);
        const float value = fine ? workingValue : snapToDetent(workingValue);
        // A gesture step is sent only when the stored value changes. The timer is handed
        // kScrollEndMs so that animate can close the gesture after the wheel stops.
        if (storeNormalizedIfChanged(*this, param, value))
            wheelStepParamGesture(*this, replies, param, mScrollTimer, kScrollEndMs);
    }
    return replies;
}

MessageList LinearSlider::animate(int, DrawContext context)
{
    MessageList replies;
    reverseScroll = themeFlag(context, "reverse_dial_scroll", false);
    const bool lfos = themeFlag(context, "anim_lfos", true);
    const bool signals = themeFlag(context, "anim_signals", true);
    // A redraw is requested only when one of the animation flags changes.
    if (lfos != animLfos || signals != animSignals)
    {
        animLfos = lfos;
        animSignals = signals;
        dirty = true;
    }
    if (mScrollTimer.takeEnded() && engaged) endParamGesture(*this, replies, getParamPath());
    return replies;
}

void LinearSlider::processSignal(Value value, Symbol name)
{
    // Anything other than a non-empty float array is ignored.
    if (value.getType() != Value::kFloatArray || value.getFloatArraySize() == 0) return;
    const ParameterProjection& projection = params.findProjection(getParamPath());
    if (scopeVoices > 0 && name == scopeSignal)
    {
        // Scope data redraws the slider only when add reports a change and signal animation is on.
        if (scope.add(value, scopeVoices, projection.realToNormalized) && animSignals) dirty = true;
        return;
    }
    if (!hasSignal || name != signalName) return;
    const size_t count = value.getFloatArraySize();
    // Only the newest kSignalHistory values are kept, normalized through the parameter's
    // projection.
    const size_t m = std::min<size_t>(count, kSignalHistory);
    const float* data = value.getFloatArrayPtr() + (count - m);
    for (size_t i = 0; i < m; ++i)
        signalHistory[i] = projection.realToNormalized(data[i]);
    const bool first = signalCount == 0;
    signalCount = static_cast<int>(m);
    const float newest = signalHistory[m - 1];
    // The first signal always sets signalValue; later ones must move it by more than 1e-4, so
    // 0.50003 after 0.5 is ignored.
    if (first || std::abs(newest - signalValue) > 1e-4f)
    {
        signalValue = newest;
        if (animLfos) dirty = true;
    }
}

void LinearSlider::draw(DrawContext context)
{
    drawLinearSlider(*this, context);
}

} // namespace kq
