/*
 * Feeds hand-built Xlib events to X11EventTranslator on a test display and checks the GUIEvents it
 * yields. Buttons become down and up, motion with a held button becomes drag, wheel buttons become
 * scroll, and a lost grab ends a press with one up. Key presses become keydown events with key
 * codes, characters and repeat flags. translate returns a count, the events, and takeFocus and
 * forwardToHost flags. The helpers for top-level lookup, key forwarding, focus and detectable
 * auto-repeat are tested too. TearDown requires that no X error reached the outer handler.
 */
#include "gui/framework/platform/X11EventTranslator.h"

#include <gtest/gtest.h>

#include <vector>

#include "gui/framework/events/KeyCommands.h"
#include "tests/support/X11DisplayTest.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace
{

using kq::GUIEvent;
using kq::Symbol;
using kq::X11EventTranslator;


class X11EventTranslatorTest : public kq::test::X11DisplayTest
{
protected:
    // Builds a top window that selects key events, a child that selects button and motion events,
    // and a grandchild inside the child. All are mapped and synced, then drain discards the
    // resulting events so each test starts with an empty queue.
    void SetUp() override
    {
        X11DisplayTest::SetUp();
        // Stops if the base fixture's SetUp failed, leaving the window ids at 0.
        if (setUpFailed()) return;
        mTop = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 200, 150, 0, 0, 0);
        XSelectInput(mDisplay, mTop, KeyPressMask | KeyReleaseMask);
        mChild = XCreateSimpleWindow(mDisplay, mTop, 10, 10, 100, 80, 0, 0, 0);
        XSelectInput(mDisplay, mChild, ButtonPressMask | ButtonReleaseMask | PointerMotionMask);
        mGrandchild = XCreateSimpleWindow(mDisplay, mChild, 5, 5, 50, 40, 0, 0, 0);
        XMapWindow(mDisplay, mTop);
        XMapSubwindows(mDisplay, mTop);
        XMapSubwindows(mDisplay, mChild);
        XSync(mDisplay, False);
        drain();
    }
    void TearDown() override
    {
        if (mDisplay)
        {
            // Syncing first delivers the errors of requests still queued, so outerErrors covers
            // every request the test sent.
            XSync(mDisplay, False);
            EXPECT_EQ(outerErrors, 0);
        }
        X11DisplayTest::TearDown();
    }

    void drain()
    {
        // Reads and discards every queued event; XPending also flushes the output buffer.
        XEvent event;
        while (XPending(mDisplay)) XNextEvent(mDisplay, &event);
    }

    // Builds a button event on the child window. The root coordinates are the window coordinates
    // plus 10, so expected screen positions are x + 10 and y + 10. The time is in milliseconds and
    // reads as seconds after translation, so 1500 gives 1.5.
    XEvent button(int type, unsigned int which, int x, int y, unsigned int state = 0, Time time = 1000)
    {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = mDisplay;
        event.xbutton.window = mChild;
        event.xbutton.button = which;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.x_root = x + 10;
        event.xbutton.y_root = y + 10;
        event.xbutton.state = state;
        event.xbutton.time = time;
        return event;
    }
    // Builds a motion event on the child in the same way as button, with the held buttons and
    // modifiers in state.
    XEvent motion(int x, int y, unsigned int state, Time time = 1000)
    {
        XEvent event{};
        event.xmotion.type = MotionNotify;
        event.xmotion.display = mDisplay;
        event.xmotion.window = mChild;
        event.xmotion.x = x;
        event.xmotion.y = y;
        event.xmotion.x_root = x + 10;
        event.xmotion.y_root = y + 10;
        event.xmotion.state = state;
        event.xmotion.time = time;
        return event;
    }
    // Builds an Enter or Leave event with a mode such as NotifyGrab or NotifyNormal, at time 5000.
    XEvent crossing(int type, int mode)
    {
        XEvent event{};
        event.xcrossing.type = type;
        event.xcrossing.display = mDisplay;
        event.xcrossing.window = mChild;
        event.xcrossing.mode = mode;
        event.xcrossing.time = 5000;
        return event;
    }
    // Builds a FocusOut event with the given mode. X focus events carry no time field.
    XEvent focusOut(int mode)
    {
        XEvent event{};
        event.xfocus.type = FocusOut;
        event.xfocus.display = mDisplay;
        event.xfocus.window = mChild;
        event.xfocus.mode = mode;
        return event;
    }
    // The keycode is the display's own keycode for the keysym under the current mapping; a keysym
    // the keyboard lacks gives 0.
    XEvent key(int type, KeySym keySym, unsigned int state = 0)
    {
        XEvent event{};
        event.xkey.type = type;
        event.xkey.display = mDisplay;
        event.xkey.window = mChild;
        event.xkey.root = DefaultRootWindow(mDisplay);
        event.xkey.keycode = XKeysymToKeycode(mDisplay, keySym);
        event.xkey.state = state;
        event.xkey.same_screen = True;
        return event;
    }

    // Checks the type, window position and modifier bits of a translated pointer event.
    static void expectPointer(const GUIEvent& e, const char* type, float x, float y, int modifiers)
    {
        EXPECT_EQ(e.type, Symbol(type));
        EXPECT_FLOAT_EQ(e.position.x(), x);
        EXPECT_FLOAT_EQ(e.position.y(), y);
        EXPECT_EQ(e.modifiers, modifiers);
    }

    // The ids stay 0 when SetUp stopped early.
    Window mTop = 0, mChild = 0, mGrandchild = 0;
};

TEST_F(X11EventTranslatorTest, ButtonsGiveDownAndUpAndTheRightButtonReadsAsControl)
{
    X11EventTranslator translator;
    // Only the screen position is divided by the event scale; the window position stays as given.
    translator.setEventScale(2.f);
    auto r = translator.translate(button(ButtonPress, Button1, 20, 30, ShiftMask | Mod2Mask, 1500));
    ASSERT_EQ(r.count, 1);
    // Shift gives modifier bit 1, and NumLock (Mod2) adds nothing.
    expectPointer(r.events[0], "down", 20, 30, 1);
    EXPECT_FLOAT_EQ(r.events[0].screenPosition.x(), 15.f); // (20 + 10) / 2
    EXPECT_FLOAT_EQ(r.events[0].screenPosition.y(), 20.f);
    EXPECT_DOUBLE_EQ(r.events[0].time, 1.5);
    // A left press asks for the focus and marks the mouse pressed; the release below clears both.
    EXPECT_TRUE(r.takeFocus);
    EXPECT_TRUE(translator.mousePressed());

    r = translator.translate(button(ButtonRelease, Button1, 22, 31, Button1Mask, 1600));
    ASSERT_EQ(r.count, 1);
    // The release's Button1Mask is not counted as a modifier.
    expectPointer(r.events[0], "up", 22, 31, 0);
    EXPECT_DOUBLE_EQ(r.events[0].time, 1.6);
    EXPECT_FALSE(r.takeFocus);
    EXPECT_FALSE(translator.mousePressed());

    r = translator.translate(button(ButtonPress, Button3, 5, 6));
    ASSERT_EQ(r.count, 1);
    // The right button reads as the left one with the control bit set, so a right release with
    // Mod1 gives control plus alt.
    expectPointer(r.events[0], "down", 5, 6, GUIEvent::kControl);
    r = translator.translate(button(ButtonRelease, Button3, 5, 6, Button3Mask | Mod1Mask));
    ASSERT_EQ(r.count, 1);
    expectPointer(r.events[0], "up", 5, 6, GUIEvent::kControl | GUIEvent::kAlt);

    // The middle button is not the editor's; neither takes the focus.
    r = translator.translate(button(ButtonPress, Button2, 5, 6));
    EXPECT_EQ(r.count, 0);
    EXPECT_FALSE(r.takeFocus);
    EXPECT_EQ(translator.translate(button(ButtonRelease, Button2, 5, 6, Button2Mask)).count, 0);
}

TEST_F(X11EventTranslatorTest, MotionDragsOnlyWhilePressed)
{
    X11EventTranslator translator;
    // Motion before any press gives no event.
    EXPECT_EQ(translator.translate(motion(40, 50, 0)).count, 0);
    translator.translate(button(ButtonPress, Button1, 40, 50));
    auto r = translator.translate(motion(45, 52, Button1Mask | ControlMask, 2250));
    ASSERT_EQ(r.count, 1);
    // ControlMask gives bit 2, 2250 ms gives 2.25 s, and the screen x is 45 + 10 = 55.
    expectPointer(r.events[0], "drag", 45, 52, 2);
    EXPECT_FLOAT_EQ(r.events[0].screenPosition.x(), 55.f); // event scale 1
    EXPECT_DOUBLE_EQ(r.events[0].time, 2.25);
    translator.translate(button(ButtonRelease, Button1, 45, 52, Button1Mask));
    // After the release, motion is plain movement and gives nothing.
    EXPECT_EQ(translator.translate(motion(46, 53, 0)).count, 0);
}

TEST_F(X11EventTranslatorTest, WheelClicksAreOneStepEach)
{
    X11EventTranslator translator;
    auto r = translator.translate(button(ButtonPress, Button4, 7, 8, 0, 3000));
    ASSERT_EQ(r.count, 1);
    // Button 4 is one step with delta y +1 and delta x 0; Button 5 gives -1.
    expectPointer(r.events[0], "scroll", 7, 8, 0);
    EXPECT_FLOAT_EQ(r.events[0].delta.x(), 0.f);
    EXPECT_FLOAT_EQ(r.events[0].delta.y(), 1.f);
    EXPECT_DOUBLE_EQ(r.events[0].time, 3.0);
    // A wheel click neither takes the focus nor counts as a press.
    EXPECT_FALSE(r.takeFocus);
    r = translator.translate(button(ButtonPress, Button5, 7, 8, ShiftMask));
    ASSERT_EQ(r.count, 1);
    EXPECT_FLOAT_EQ(r.events[0].delta.y(), -1.f);
    EXPECT_EQ(r.events[0].modifiers, 1);
    // The wheel's releases and the horizontal buttons give nothing.
    EXPECT_EQ(translator.translate(button(ButtonRelease, Button4, 7, 8)).count, 0);
    EXPECT_EQ(translator.translate(button(ButtonPress, 6, 7, 8)).count, 0);
    EXPECT_EQ(translator.translate(button(ButtonPress, 7, 7, 8)).count, 0);
    // None of these buttons leaves the mouse marked pressed.
    EXPECT_FALSE(translator.mousePressed());
}

TEST_F(X11EventTranslatorTest, ALostGrabGivesOneUpAtTheLastPosition)
{
    struct Case
    {
        const char* name;
        XEvent loss;
    };
    // Three ways a press can end without its release: a Leave or FocusOut caused by a grab, or
    // motion whose state shows no button held.
    const Case losses[] = {
        {"LeaveNotify grab", crossing(LeaveNotify, NotifyGrab)},
        {"FocusOut grab", focusOut(NotifyGrab)},
        {"motion without a button", motion(90, 90, 0)},
    };
    for (const Case& c : losses)
    {
        SCOPED_TRACE(c.name);
        // A fresh translator for each case, so each one starts unpressed.
        X11EventTranslator translator;
        translator.translate(button(ButtonPress, Button1, 10, 10));
        // The drag sets 30, 40 as the last position, which the synthetic up must carry instead of
        // the press point 10, 10.
        translator.translate(motion(30, 40, Button1Mask, 4000));
        // Leaving the window while dragging, or the focus moving normally, ends nothing.
        EXPECT_EQ(translator.translate(crossing(LeaveNotify, NotifyNormal)).count, 0);
        EXPECT_EQ(translator.translate(focusOut(NotifyNormal)).count, 0);

        auto r = translator.translate(c.loss);
        ASSERT_EQ(r.count, 1);
        expectPointer(r.events[0], "up", 30, 40, 0);
        // The time is above zero even for FocusOut, whose X event carries no time.
        EXPECT_GT(r.events[0].time, 0.0);
        EXPECT_FALSE(translator.mousePressed());
        // Exactly one: neither a second loss nor the late release adds another.
        EXPECT_EQ(translator.translate(c.loss).count, 0);
        EXPECT_EQ(translator.translate(crossing(LeaveNotify, NotifyGrab)).count, 0);
        EXPECT_EQ(translator.translate(button(ButtonRelease, Button1, 30, 40, Button1Mask)).count, 0);
    }
}

TEST_F(X11EventTranslatorTest, KeyPressesGiveVirtualKeysWithRepeatsMarked)
{
    X11EventTranslator translator;
    // Letters give the upper-case letter as code and character whatever the shift. Function and
    // arrow keys give character 0. NumLock (Mod2) adds no modifier bit, but it turns keypad keys
    // into digits and the decimal point.
    const struct
    {
        KeySym keySym;
        unsigned int state;
        int keyCode;
        int character;
        int modifiers;
    } cases[] = {
        {XK_a, 0, 'A', 'A', 0},
        {XK_a, ShiftMask, 'A', 'A', 1},
        {XK_z, ControlMask, 'Z', 'Z', 2},
        {XK_Left, Mod1Mask, 0x25, 0, 4},
        {XK_F5, 0, 0x74, 0, 0},
        {XK_BackSpace, 0, 8, 8, 0},
        {XK_Delete, 0, 0x2E, 0, 0},
        {XK_minus, 0, 0xBD, '-', 0},
        {XK_1, ShiftMask, '1', '1', 1},
        {XK_KP_Enter, 0, 13, 13, 0},
        {XK_KP_Add, Mod2Mask, 0x6B, '+', 0},
        // The keypad with NumLock (Mod2) on and off.
        {XK_KP_Home, Mod2Mask, 0x67, '7', 0},
        {XK_KP_Home, 0, 0x24, 0, 0},
        {XK_KP_Delete, Mod2Mask, 0x6E, '.', 0},
        {XK_KP_Delete, 0, 0x2E, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(XKeysymToString(c.keySym));
        // A keysym missing from the test keyboard would send keycode 0, so the case stops here.
        ASSERT_NE(XKeysymToKeycode(mDisplay, c.keySym), 0);
        auto r = translator.translate(key(KeyPress, c.keySym, c.state));
        ASSERT_EQ(r.count, 1);
        EXPECT_EQ(r.events[0].type, Symbol("keydown"));
        EXPECT_EQ(r.events[0].keyCode, c.keyCode);
        EXPECT_EQ(r.events[0].character, c.character);
        EXPECT_EQ(r.events[0].modifiers, c.modifiers);
        EXPECT_FALSE(r.events[0].isRepeat);
        // A press yields a keydown that is not forwarded to the host and takes no focus; its
        // release yields nothing and is forwarded. Releasing after each press keeps the next case
        // from reading as a repeat.
        EXPECT_FALSE(r.forwardToHost);
        EXPECT_FALSE(r.takeFocus);
        r = translator.translate(key(KeyRelease, c.keySym, c.state));
        EXPECT_EQ(r.count, 0);
        EXPECT_TRUE(r.forwardToHost);
    }

    // A held key repeats as presses without releases.
    EXPECT_FALSE(translator.translate(key(KeyPress, XK_Right)).events[0].isRepeat);
    EXPECT_TRUE(translator.translate(key(KeyPress, XK_Right)).events[0].isRepeat);
    EXPECT_TRUE(translator.translate(key(KeyPress, XK_Right)).events[0].isRepeat);
    // Pressing a different key is not a repeat of the held one.
    EXPECT_FALSE(translator.translate(key(KeyPress, XK_Left)).events[0].isRepeat);
    translator.translate(key(KeyRelease, XK_Right));
    // After its release, the next press of the same key starts afresh.
    EXPECT_FALSE(translator.translate(key(KeyPress, XK_Right)).events[0].isRepeat);
}

// A German keyboard's table on the display: '+' (shift '*') needs no shift, the
// 7 key's shifted symbol is '/', and Y and Z change places. Keys are read by
// what this layout gives, never by a US keyboard's.
TEST_F(X11EventTranslatorTest, KeysFollowTheDisplaysOwnLayout)
{
    // Each entry names a US keysym whose keycode is found on the display and then given a new
    // plain and shifted symbol pair.
    const struct
    {
        KeySym usKey; // the key (keycode) that is remapped
        KeySym plain, shifted;
    } layout[] = {
        {XK_bracketright, XK_plus, XK_asterisk},
        {XK_7, XK_7, XK_slash},
        {XK_slash, XK_minus, XK_underscore},
        {XK_y, XK_z, XK_Z},
        {XK_z, XK_y, XK_Y},
    };
    std::vector<KeyCode> codes;
    for (const auto& k : layout)
    {
        // All keycodes are found before any remapping, so the Y and Z swap cannot make one lookup
        // find the other key's already changed symbols.
        const KeyCode code = XKeysymToKeycode(mDisplay, k.usKey);
        ASSERT_NE(code, 0) << XKeysymToString(k.usKey);
        codes.push_back(code);
    }
    for (size_t i = 0; i < codes.size(); ++i)
    {
        KeySym symbols[2] = {layout[i].plain, layout[i].shifted};
        // One keycode with two keysyms per code: the plain symbol, then the shifted one.
        XChangeKeyboardMapping(mDisplay, codes[i], 2, symbols, 1);
    }
    XSync(mDisplay, False);
    XEvent notice;
    // Xlib keeps its own copy of the keyboard map. Each MappingNotify is passed to
    // XRefreshKeyboardMapping so this client's later lookups see the new symbols.
    while (XPending(mDisplay))
    {
        XNextEvent(mDisplay, &notice);
        if (notice.type == MappingNotify) XRefreshKeyboardMapping(&notice.xmapping);
    }

    X11EventTranslator translator;
    // Sends a press of the remapped key with the given state, then its release so the next press
    // is not a repeat, and returns the keydown.
    const auto press = [&](size_t which, unsigned int state) {
        // XK_VoidSymbol only fills the other fields; the keycode is replaced on the next line.
        XEvent event = key(KeyPress, XK_VoidSymbol, state);
        event.xkey.keycode = codes[which];
        const auto r = translator.translate(event);
        EXPECT_EQ(r.count, 1);
        event.type = KeyRelease;
        translator.translate(event);
        return r.events[0];
    };
    // The character comes from the key's plain symbol, so shift never changes it: the 7 key gives
    // '7' even though its shifted symbol is now '/'. The '+' key reads as num_plus without shift.
    // Control with the key now carrying z finds undo, while the key now carrying y finds no
    // command.
    const struct
    {
        size_t key;
        unsigned int state;
        int keyCode, character;
        const char* keypad; // the keypad name in keypad mode, "" for none
        const char* command; // the key command, "" for none
    } cases[] = {
        {0, 0, 0xBB, '+', "num_plus", ""},
        {0, ShiftMask, 0xBB, '+', "num_plus", ""},
        {1, 0, '7', '7', "num_7", ""},
        {1, ShiftMask, '7', '7', "num_7", ""},
        {2, 0, 0xBD, '-', "num_minus", ""},
        {3, ControlMask, 'Z', 'Z', "", "undo"},
        {4, ControlMask, 'Y', 'Y', "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " state " << c.state);
        const GUIEvent e = press(c.key, c.state);
        EXPECT_EQ(e.keyCode, c.keyCode);
        EXPECT_EQ(e.character, c.character);
        // An empty name stands for no symbol and is compared against a default Symbol.
        const auto named = [](const char* name) { return *name ? Symbol(name) : Symbol(); };
        EXPECT_EQ(kq::keypadCommand(e), named(c.keypad));
        EXPECT_EQ(kq::findKeyCommand(kq::defaultKeyBindings(), e), named(c.command));
    }
}

TEST_F(X11EventTranslatorTest, SentEventsArriveAndTranslate)
{
    XEvent press = button(ButtonPress, Button1, 12, 13);
    // XSendEvent routes the press through the server to the child, which selected ButtonPressMask.
    ASSERT_NE(XSendEvent(mDisplay, mChild, False, ButtonPressMask, &press), 0);
    XSync(mDisplay, False);
    XEvent received;
    // SetUp drained the queue, so after the sync the sent press is the next event.
    XNextEvent(mDisplay, &received);
    ASSERT_EQ(received.type, ButtonPress);
    X11EventTranslator translator;
    const auto r = translator.translate(received);
    ASSERT_EQ(r.count, 1);
    expectPointer(r.events[0], "down", 12, 13, 0);
}

TEST_F(X11EventTranslatorTest, KeysGoOnToTheTopLevelWindow)
{
    EXPECT_EQ(kq::findTopLevelWindow(mDisplay, mGrandchild), mTop);
    EXPECT_EQ(kq::findTopLevelWindow(mDisplay, mTop), mTop);

    for (const int type : {KeyPress, KeyRelease})
    {
        const XEvent event = key(type, XK_q, ControlMask);
        // Each forwarded copy arrives as a sent event on the top window with the original keycode
        // and state. The top window selected key events in SetUp, so the test's own connection
        // receives it.
        ASSERT_TRUE(kq::forwardKeyEventToTopLevel(mDisplay, mGrandchild, event));
        XEvent received;
        XNextEvent(mDisplay, &received);
        EXPECT_EQ(received.type, type);
        EXPECT_TRUE(received.xkey.send_event);
        EXPECT_EQ(received.xkey.window, mTop);
        EXPECT_EQ(received.xkey.keycode, event.xkey.keycode);
        EXPECT_EQ(received.xkey.state, static_cast<unsigned int>(ControlMask));
    }
    // Only key events are forwarded.
    EXPECT_FALSE(kq::forwardKeyEventToTopLevel(mDisplay, mGrandchild, button(ButtonPress, Button1, 1, 1)));

    // A window the host destroyed: nothing to send to, and no X error.
    const Window gone = mGrandchild;
    XDestroyWindow(mDisplay, gone);
    XSync(mDisplay, False);
    // For a destroyed window the lookup gives 0 and forwarding gives false. TearDown's check of
    // outerErrors confirms that none of these calls, including takeKeyboardFocus, raised an X
    // error.
    EXPECT_EQ(kq::findTopLevelWindow(mDisplay, gone), 0u);
    EXPECT_FALSE(kq::forwardKeyEventToTopLevel(mDisplay, gone, key(KeyPress, XK_q)));
    kq::takeKeyboardFocus(mDisplay, gone, CurrentTime);
}

TEST_F(X11EventTranslatorTest, FocusAndDetectableAutoRepeat)
{
    // Enabling detectable auto-repeat succeeds on the display and fails on a null display.
    EXPECT_TRUE(kq::enableDetectableAutoRepeat(mDisplay));
    EXPECT_FALSE(kq::enableDetectableAutoRepeat(nullptr));
    // CurrentTime lets the server stamp the focus change with its own time.
    kq::takeKeyboardFocus(mDisplay, mChild, CurrentTime);
    Window focus = 0;
    int revert = 0;
    // XGetInputFocus is a round trip, so the server has processed the focus request before the
    // answer is read.
    XGetInputFocus(mDisplay, &focus, &revert);
    EXPECT_EQ(focus, mChild);
}

} // namespace
