#pragma once

#include "gui/framework/app/RecordRing.h"
#include "gui/framework/events/GUIEvent.h"

namespace kq
{

// The app view's queue of input events from the platform window: made for 32
// events it has 64 slots and holds at most 63. [producer] the window's
// thread, [consumer] the frame step.
class GUIEventRing : public RecordRing<GUIEvent>
{
public:
    explicit GUIEventRing(int count) : RecordRing<GUIEvent>(count) {}
};

} // namespace kq
