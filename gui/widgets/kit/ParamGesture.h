#pragma once

// How a parameter widget turns a gesture into "set_param" messages: a begin
// (flag 1) with the current value sets the widget's engaged flag, each changed
// value inside the gesture sends flag 0, the end (flag 2) clears the flag. The
// value sent is always the real value the widget's own parameter tree holds
// after the change, as a float. [main-thread]

#include "core/messages/Message.h"
#include "core/text/Path.h"
#include "gui/framework/widgets/Widget.h"
#include "gui/widgets/kit/ScrollEndTimer.h"

namespace kq
{

// "set_param" followed by the parameter path (elements past the fifteenth
// dropped) with the parameter's real value as a float and the flags.
Message makeParamMessage(const Widget& widget, const Path& param, int flags);

// Appends the begin message and sets engaged.
void beginParamGesture(Widget& widget, MessageList& replies, const Path& param);

// Stores the normalized value (the widget becomes dirty) unless the stored
// one is already that float; true when it stored.
bool storeNormalizedIfChanged(Widget& widget, const Path& param, float normalized);

// Stores the normalized value (the widget becomes dirty) when it differs from
// the stored one and appends the change message (flag 0); a value equal to the
// stored one sends nothing. True when the value changed.
bool changeParamNormalized(Widget& widget, MessageList& replies, const Path& param, float normalized);

// A wheel step that changed the value: outside a gesture it begins one and
// starts the end timer; inside, it sends the change (flag 0) and pushes the
// end back. The timer's callback ends the gesture.
void wheelStepParamGesture(Widget& widget, MessageList& replies, const Path& param, ScrollEndTimer& endTimer,
                           int endDelayMs);

// Appends the end message and clears engaged.
void endParamGesture(Widget& widget, MessageList& replies, const Path& param);

// The parameter test of the dials and sliders: the path is the widget's
// "param" or, when it has one, its "scope_voices_param".
bool knowsParamOrScopeVoices(const Widget& widget, const Path& param);

} // namespace kq
