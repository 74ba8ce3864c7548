/*
 * Turns a parameter widget's gesture into "set_param" messages and keeps its engaged flag in step:
 * begin and end bracket the changes. Each message carries the real value read back from the
 * widget's own parameter tree, so a value has to be stored before its message is built.
 */
#include "gui/widgets/kit/ParamGesture.h"

namespace kq
{

Message makeParamMessage(const Widget& widget, const Path& param, int flags)
{
    const float real = widget.params.getRealValue(param).getFloatValue();
    return Message(Path("set_param") + param, Value(real), flags);
}

void beginParamGesture(Widget& widget, MessageList& replies, const Path& param)
{
    replies.push_back(makeParamMessage(widget, param, Message::kGestureBegin));
    widget.engaged = true;
}

bool storeNormalizedIfChanged(Widget& widget, const Path& param, float normalized)
{
    const Value& before = widget.params.getNormalizedValue(param);
    // A stored value that is not a float always counts as changed.
    if (before.getType() == Value::kFloat && before.getFloatValue() == normalized) return false;
    widget.setParamFromNormalizedValue(param, Value(normalized));
    return true;
}

bool changeParamNormalized(Widget& widget, MessageList& replies, const Path& param, float normalized)
{
    if (!storeNormalizedIfChanged(widget, param, normalized)) return false;
    replies.push_back(makeParamMessage(widget, param, 0));
    return true;
}

void endParamGesture(Widget& widget, MessageList& replies, const Path& param)
{
    replies.push_back(makeParamMessage(widget, param, Message::kGestureEnd));
    widget.engaged = false;
}

bool knowsParamOrScopeVoices(const Widget& widget, const Path& param)
{
    const Value& scopeVoices = widget.valueAt("scope_voices_param");
    // The scope-voices path counts only when it is text that parses to param; otherwise the
    // widget's "param" decides.
    if (scopeVoices.getType() == Value::kText && pathFromText(scopeVoices.getTextValue()) == param)
        return true;
    return widget.getParamPath() == param;
}

void wheelStepParamGesture(Widget& widget, MessageList& replies, const Path& param, ScrollEndTimer& endTimer,
                           int endDelayMs)
{
    // engaged decides whether this step opens a gesture; the timer then ends it once endDelayMs
    // pass without another step.
    if (!widget.engaged)
    {
        endTimer.start(endDelayMs);
        beginParamGesture(widget, replies, param);
    }
    else
    {
        endTimer.pushBack(endDelayMs);
        replies.push_back(makeParamMessage(widget, param, 0));
    }
}

} // namespace kq
