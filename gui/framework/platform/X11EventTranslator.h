#pragma once

// X input events of the editor's child window as the editor's input events.
//
// - Left and right button press and release give "down" and "up"; the right
//   button adds the control bit (a right click reads as a control-click). The
//   middle button gives nothing.
// - Pointer motion gives "drag" only while a button is pressed; plain motion
//   gives nothing.
// - Wheel buttons 4 and 5 give one "scroll" each with delta (0, +1) and
//   (0, -1): one step per click, positive away from the user. Buttons 6 and 7
//   (horizontal) give nothing.
// - Pointer events carry the X server time in seconds, the window position in
//   pixels and the root position divided by the event scale.
// - While pressed, losing the pointer grab (LeaveNotify or FocusOut in grab
//   mode) or a motion event without any button held (the release went
//   elsewhere) gives one "up" at the last "down" or "drag" position; a late
//   release then gives none.
// - A key press gives "keydown" with the key's virtual-key code and unshifted
//   character; a press of a key that is already down is a repeat (with
//   detectable auto-repeat the server sends no release in between). Key
//   releases give no event and always go on to the host.

#include <bitset>
#include <cstdint>

#include "core/values/Geometry.h"
#include "gui/framework/events/GUIEvent.h"

union _XEvent;
struct _XDisplay;

namespace kq
{

class X11EventTranslator
{
public:
    struct Result
    {
        GUIEvent events[2];
        int count = 0;
        // A button press: the window takes the keyboard focus (only a click does).
        bool takeFocus = false;
        // A key release: send it on to the host's top-level window. (A key press
        // goes on only when the editor refuses it, which the caller decides.)
        bool forwardToHost = false;
    };

    // [main-thread]
    Result translate(const _XEvent& event);

    // Screen positions are divided by it; 0 or less counts as 1.
    void setEventScale(float scale) { mEventScale = scale; }
    bool mousePressed() const { return mPressed; }

private:
    GUIEvent pointerEvent(const char* type, double x, double y, double rootX, double rootY, unsigned int state,
                          unsigned long time);
    GUIEvent lostUp(int32_t modifiers) const;

    float mEventScale = 1.f;
    bool mPressed = false;
    Vec2 mLastPosition;
    double mLastTime = 0.0;
    std::bitset<256> mKeysDown;
};

// Turns on detectable auto-repeat for the connection (held keys then send
// repeated presses without releases); false when the server cannot. [main-thread]
bool enableDetectableAutoRepeat(_XDisplay* display);

// The top-level ancestor of a window: the child of the root on its way up;
// 0 when the window is gone. [main-thread]
unsigned long findTopLevelWindow(_XDisplay* display, unsigned long window);

// Sends a key event on to the top-level ancestor of the window (XSendEvent,
// with the event's window set to the top level); X errors are trapped. False
// when there is no top level or the send failed. [main-thread]
bool forwardKeyEventToTopLevel(_XDisplay* display, unsigned long window, const _XEvent& event);

// Gives the window the keyboard focus (X errors trapped). [main-thread]
void takeKeyboardFocus(_XDisplay* display, unsigned long window, unsigned long time);

} // namespace kq
