/*
 * Turns X pointer, wheel, crossing, focus and key events into GUIEvents. The translator keeps a
 * pressed flag, the last pointer position and time, and a set of held keycodes for repeats.
 * translate returns its events together with takeFocus and forwardToHost flags for the caller to
 * act on. Free helpers enable detectable auto-repeat, find a window's top-level ancestor, forward
 * key events to it, and set the keyboard focus, each under an X11ErrorTrap where a window may be
 * gone.
 */
#include "gui/framework/platform/X11EventTranslator.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "gui/framework/platform/X11ErrorTrap.h"
#include "gui/framework/platform/X11KeyMapping.h"

namespace kq
{

namespace
{
// A motion event during a press that has none of these buttons held means the release happened
// elsewhere.
constexpr unsigned int kButtonsHeld = Button1Mask | Button2Mask | Button3Mask;

unsigned int numLockMask(Display* display)
{
    // Mod2 is the fallback when there is no display or Num Lock is bound to no modifier.
    if (!display) return Mod2Mask;
    const unsigned int mask = XkbKeysymToModifiers(display, XK_Num_Lock);
    return mask ? mask : Mod2Mask;
}
} // namespace

GUIEvent X11EventTranslator::pointerEvent(const char* type, double x, double y, double rootX, double rootY,
                                          unsigned int state, unsigned long time)
{
    // Only the screen position is divided by the scale; position stays in window pixels. A root x
    // of 300 at scale 1.5 gives 200, and a non-positive scale counts as 1.
    const float scale = mEventScale > 0.f ? mEventScale : 1.f;
    GUIEvent event;
    event.type = Symbol(type);
    event.position = Vec2(static_cast<float>(x), static_cast<float>(y));
    event.screenPosition = Vec2(static_cast<float>(rootX / scale), static_cast<float>(rootY / scale));
    event.modifiers = modifiersFromX11State(state);
    // X times are milliseconds; the time is kept in seconds for lostUp.
    mLastTime = static_cast<double>(time) / 1000.0;
    event.time = mLastTime;
    return event;
}

GUIEvent X11EventTranslator::lostUp(int32_t modifiers) const
{
    GUIEvent event;
    event.type = Symbol("up");
    // A lost release has no pointer data of its own, so it reuses the last down or drag position
    // and the last stored time.
    event.position = mLastPosition;
    event.modifiers = modifiers;
    event.time = mLastTime;
    return event;
}

X11EventTranslator::Result X11EventTranslator::translate(const XEvent& event)
{
    Result result;
    switch (event.type)
    {
    case ButtonPress:
    {
        const XButtonEvent& b = event.xbutton;
        // X reports wheel notches as buttons 4 (up) and 5 (down); each notch becomes one scroll
        // event with a y delta of +1 or -1.
        if (b.button == Button4 || b.button == Button5)
        {
            GUIEvent scroll = pointerEvent("scroll", b.x, b.y, b.x_root, b.y_root, b.state, b.time);
            scroll.delta = Vec2(0.f, b.button == Button4 ? 1.f : -1.f);
            result.events[result.count++] = scroll;
            break;
        }
        if (b.button != Button1 && b.button != Button3) break;
        GUIEvent down = pointerEvent("down", b.x, b.y, b.x_root, b.y_root, b.state, b.time);
        // A right-button press is reported as a down with the control modifier.
        if (b.button == Button3) down.modifiers |= GUIEvent::kControl;
        mPressed = true;
        mLastPosition = down.position;
        result.events[result.count++] = down;
        result.takeFocus = true;
        break;
    }
    case ButtonRelease:
    {
        const XButtonEvent& b = event.xbutton;
        // A release whose press already ended (its grab was lost) gives no second "up".
        if ((b.button != Button1 && b.button != Button3) || !mPressed) break;
        GUIEvent up = pointerEvent("up", b.x, b.y, b.x_root, b.y_root, b.state, b.time);
        if (b.button == Button3) up.modifiers |= GUIEvent::kControl;
        mPressed = false;
        result.events[result.count++] = up;
        break;
    }
    case MotionNotify:
    {
        const XMotionEvent& m = event.xmotion;
        // Motion without a press produces nothing, so there are no hover events.
        if (!mPressed) break;
        if ((m.state & kButtonsHeld) == 0)
        {
            // The release went to another client: the press ends here.
            mLastTime = static_cast<double>(m.time) / 1000.0;
            mPressed = false;
            result.events[result.count++] = lostUp(modifiersFromX11State(m.state));
            break;
        }
        GUIEvent drag = pointerEvent("drag", m.x, m.y, m.x_root, m.y_root, m.state, m.time);
        mLastPosition = drag.position;
        result.events[result.count++] = drag;
        break;
    }
    case LeaveNotify:
    {
        const XCrossingEvent& c = event.xcrossing;
        // Only a crossing caused by a grab ends the press; an ordinary leave during a drag does
        // not.
        if (!mPressed || c.mode != NotifyGrab) break;
        mLastTime = static_cast<double>(c.time) / 1000.0;
        mPressed = false;
        result.events[result.count++] = lostUp(modifiersFromX11State(c.state));
        break;
    }
    case FocusOut:
    {
        if (!mPressed || event.xfocus.mode != NotifyGrab) break;
        mPressed = false;
        result.events[result.count++] = lostUp(0);
        break;
    }
    case KeyPress:
    {
        XKeyEvent key = event.xkey;
        // Both keysym columns and the Num Lock state go to selectX11KeySym, which chooses the
        // keysym to map.
        const unsigned long unshifted = XLookupKeysym(&key, 0);
        const unsigned long second = XLookupKeysym(&key, 1);
        const bool numLock = (key.state & numLockMask(key.display)) != 0;
        const MappedKey mapped = mapX11KeySym(selectX11KeySym(unshifted, second, numLock));
        GUIEvent down;
        down.type = Symbol("keydown");
        down.keyCode = mapped.keyCode;
        // The top bit of the mapped character is cleared.
        down.character = mapped.character & 0x7fffffff;
        down.modifiers = modifiersFromX11State(key.state);
        // The low 8 bits index the held set, since X keycodes fit in 8..255. A second press with
        // no release in between counts as a repeat.
        const unsigned int code = key.keycode & 0xff;
        down.isRepeat = mKeysDown.test(code);
        mKeysDown.set(code);
        result.events[result.count++] = down;
        break;
    }
    case KeyRelease:
        mKeysDown.reset(event.xkey.keycode & 0xff);
        // A release produces no event; the caller is asked to pass it on to the host.
        result.forwardToHost = true;
        break;
    default:
        break;
    }
    return result;
}

bool enableDetectableAutoRepeat(Display* display)
{
    if (!display) return false;
    Bool supported = False;
    // True only when the call succeeds and the server reports support.
    return XkbSetDetectableAutoRepeat(display, True, &supported) && supported;
}

unsigned long findTopLevelWindow(Display* display, unsigned long window)
{
    if (!display || window == 0) return 0;
    X11ErrorTrap trap(display);
    Window current = window;
    // The walk stops after 64 levels, and a deeper window gives 0.
    for (int depth = 0; depth < 64; ++depth)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // A failed query, such as on a destroyed window, gives 0; the trap keeps its error from
        // reaching Xlib's default handler.
        if (!XQueryTree(display, current, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        // A parent that is the root or 0 makes the current window the top level.
        if (parent == 0 || parent == root) return current;
        current = parent;
    }
    return 0;
}

bool forwardKeyEventToTopLevel(Display* display, unsigned long window, const XEvent& event)
{
    if (event.type != KeyPress && event.type != KeyRelease) return false;
    const Window topLevel = findTopLevelWindow(display, window);
    if (topLevel == 0) return false;
    XEvent copy = event;
    copy.xkey.window = topLevel;
    // The copy is addressed to the top level itself, so no subwindow is named.
    copy.xkey.subwindow = None;
    X11ErrorTrap trap(display);
    const Status sent = XSendEvent(display, topLevel, True,
                                   event.type == KeyPress ? KeyPressMask : KeyReleaseMask, &copy);
    // Success needs a nonzero status and no error after the trap's sync.
    return sent != 0 && !trap.failed();
}

void takeKeyboardFocus(Display* display, unsigned long window, unsigned long time)
{
    if (!display || window == 0) return;
    const X11ErrorTrap trap(display);
    // RevertToParent moves the focus to the parent if the window becomes unviewable; the trap
    // absorbs the error for a window already destroyed.
    XSetInputFocus(display, window, RevertToParent, time);
}

} // namespace kq
