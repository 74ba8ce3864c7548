/*
 * Tests the display-free key translation functions. mapX11KeySym turns a keysym into a key code
 * and character, selectX11KeySym picks between a key's two keysyms by NumLock, and
 * modifiersFromX11State turns an X state mask into modifier bits. The last test builds keydown
 * events from these and checks that the default key bindings and keypadCommand find the expected
 * commands.
 */
#include "gui/framework/platform/X11KeyMapping.h"

#include <gtest/gtest.h>

#include "gui/framework/events/GUIEvent.h"
#include "gui/framework/events/KeyCommands.h"

// Last: Xlib's macros (None, Bool) clash with names in other headers.
#include <X11/X.h>
#include <X11/keysym.h>

namespace
{

using kq::mapX11KeySym;

// One expected mapping: a keysym with the key code and character it must give, where 0 means none.
struct KeyCase
{
    unsigned long keySym;
    int32_t keyCode;
    int32_t character;
};

TEST(X11KeyMapping, KeySymsGiveTheVirtualKeyAndTheUnshiftedCharacter)
{
    // Function, arrow, navigation and modifier keys give a code and character 0, while Backspace,
    // Tab, Return, Escape and Space give their own code as the character. With NumLock off, keypad
    // keys share the codes of the main navigation keys, so both KP_Home and Home give 0x24.
    // Shifted symbols such as '#', '!' and '*' take the code of their digit key but keep their own
    // character.
    const KeyCase cases[] = {
        {XK_a, 'A', 'A'}, {XK_z, 'Z', 'Z'}, {XK_Z, 'Z', 'Z'}, {XK_c, 'C', 'C'},
        {XK_0, '0', '0'}, {XK_9, '9', '9'},
        {XK_F1, 0x70, 0}, {XK_F12, 0x7B, 0}, {XK_F24, 0x87, 0},
        {XK_Left, 0x25, 0}, {XK_Up, 0x26, 0}, {XK_Right, 0x27, 0}, {XK_Down, 0x28, 0},
        {XK_Home, 0x24, 0}, {XK_End, 0x23, 0}, {XK_Prior, 0x21, 0}, {XK_Next, 0x22, 0},
        {XK_Insert, 0x2D, 0}, {XK_Delete, 0x2E, 0},
        {XK_BackSpace, 8, 8}, {XK_Tab, 9, 9}, {XK_ISO_Left_Tab, 9, 9}, {XK_Return, 13, 13},
        {XK_Escape, 27, 27}, {XK_space, 32, ' '},
        // Keypad with NumLock on.
        {XK_KP_0, 0x60, '0'}, {XK_KP_5, 0x65, '5'}, {XK_KP_9, 0x69, '9'},
        {XK_KP_Decimal, 0x6E, '.'}, {XK_KP_Add, 0x6B, '+'}, {XK_KP_Subtract, 0x6D, '-'},
        {XK_KP_Multiply, 0x6A, '*'}, {XK_KP_Divide, 0x6F, '/'}, {XK_KP_Enter, 13, 13},
        // Keypad with NumLock off: the keys they stand for.
        {XK_KP_Insert, 0x2D, 0}, {XK_KP_Delete, 0x2E, 0}, {XK_KP_Home, 0x24, 0}, {XK_KP_End, 0x23, 0},
        {XK_KP_Left, 0x25, 0}, {XK_KP_Right, 0x27, 0}, {XK_KP_Up, 0x26, 0}, {XK_KP_Down, 0x28, 0},
        {XK_KP_Prior, 0x21, 0}, {XK_KP_Next, 0x22, 0}, {XK_KP_Begin, 0x0C, 0},
        // Modifiers.
        {XK_Shift_L, 0x10, 0}, {XK_Shift_R, 0x10, 0}, {XK_Control_L, 0x11, 0}, {XK_Control_R, 0x11, 0},
        {XK_Alt_L, 0x12, 0}, {XK_Alt_R, 0x12, 0}, {XK_Super_L, 0x5B, 0}, {XK_Super_R, 0x5C, 0},
        {XK_Caps_Lock, 0x14, 0}, {XK_Num_Lock, 0x90, 0},
        // Punctuation: OEM codes of the US key; each symbol gives its own
        // character, as a layout that has it without shift gives it.
        {XK_semicolon, 0xBA, ';'}, {XK_colon, 0xBA, ':'}, {XK_equal, 0xBB, '='}, {XK_plus, 0xBB, '+'},
        {XK_comma, 0xBC, ','}, {XK_less, 0xBC, '<'}, {XK_minus, 0xBD, '-'}, {XK_underscore, 0xBD, '_'},
        {XK_period, 0xBE, '.'}, {XK_slash, 0xBF, '/'}, {XK_grave, 0xC0, '`'}, {XK_bracketleft, 0xDB, '['},
        {XK_backslash, 0xDC, '\\'}, {XK_bracketright, 0xDD, ']'}, {XK_apostrophe, 0xDE, '\''},
        {XK_numbersign, '3', '#'}, {XK_exclam, '1', '!'}, {XK_asterisk, '8', '*'},
        // Unknown symbols map to nothing.
        {XK_VoidSymbol, 0, 0}, {XK_eacute, 0, 0},
    };
    for (const KeyCase& c : cases)
    {
        const kq::MappedKey key = mapX11KeySym(c.keySym);
        // The keysym in hex names the failing case.
        EXPECT_EQ(key.keyCode, c.keyCode) << "keysym 0x" << std::hex << c.keySym;
        EXPECT_EQ(key.character, c.character) << "keysym 0x" << std::hex << c.keySym;
    }
}

TEST(X11KeyMapping, NumLockChoosesTheKeypadsSecondSymbol)
{
    // For keypad keys, NumLock on picks the second keysym (a digit or the decimal point) and
    // NumLock off picks the first (a navigation key).
    EXPECT_EQ(kq::selectX11KeySym(XK_KP_Home, XK_KP_7, true), XK_KP_7);
    EXPECT_EQ(kq::selectX11KeySym(XK_KP_Home, XK_KP_7, false), XK_KP_Home);
    EXPECT_EQ(kq::selectX11KeySym(XK_KP_Delete, XK_KP_Decimal, true), XK_KP_Decimal);
    EXPECT_EQ(kq::selectX11KeySym(XK_KP_Delete, XK_KP_Decimal, false), XK_KP_Delete);
    // Not a keypad key: NumLock changes nothing (the second symbol is the shifted one).
    EXPECT_EQ(kq::selectX11KeySym(XK_a, XK_A, true), XK_a);
    EXPECT_EQ(kq::selectX11KeySym(XK_1, XK_exclam, true), XK_1);
}

TEST(X11KeyMapping, ModifierBitsFromTheXState)
{
    // Shift, Control, Mod1 and Mod4 give bits 1, 2, 4 and 8, which combine by OR to 15.
    EXPECT_EQ(kq::modifiersFromX11State(0), 0);
    EXPECT_EQ(kq::modifiersFromX11State(ShiftMask), 1);
    EXPECT_EQ(kq::modifiersFromX11State(ControlMask), 2);
    EXPECT_EQ(kq::modifiersFromX11State(Mod1Mask), 4);
    EXPECT_EQ(kq::modifiersFromX11State(Mod4Mask), 8);
    EXPECT_EQ(kq::modifiersFromX11State(ShiftMask | ControlMask | Mod1Mask | Mod4Mask), 15);
    // NumLock (Mod2), CapsLock and held buttons are no modifiers.
    EXPECT_EQ(kq::modifiersFromX11State(Mod2Mask | LockMask | Button1Mask | Mod3Mask | Mod5Mask), 0);
}

// The mapped keys drive the key tables as Windows keys do.
TEST(X11KeyMapping, MappedKeysFindTheirCommands)
{
    // Builds the keydown event a platform layer would make from a keysym and X state, with no
    // display needed.
    const auto keydown = [](unsigned long keySym, unsigned int state) {
        const kq::MappedKey key = mapX11KeySym(keySym);
        kq::GUIEvent event;
        event.type = kq::Symbol("keydown");
        event.keyCode = key.keyCode;
        event.character = key.character;
        event.modifiers = kq::modifiersFromX11State(state);
        return event;
    };
    const auto& table = kq::defaultKeyBindings();
    // Control+z gives undo and Control+Shift+Z gives redo, while z alone has no command. Backspace
    // and keypad Delete both give delete.
    EXPECT_EQ(kq::findKeyCommand(table, keydown(XK_z, ControlMask)), kq::Symbol("undo"));
    EXPECT_EQ(kq::findKeyCommand(table, keydown(XK_Z, ControlMask | ShiftMask)), kq::Symbol("redo"));
    EXPECT_EQ(kq::findKeyCommand(table, keydown(XK_BackSpace, 0)), kq::Symbol("delete"));
    EXPECT_EQ(kq::findKeyCommand(table, keydown(XK_KP_Delete, 0)), kq::Symbol("delete"));
    EXPECT_EQ(kq::findKeyCommand(table, keydown(XK_Escape, 0)), kq::Symbol("move_out"));
    EXPECT_EQ(kq::findKeyCommand(table, keydown(XK_KP_Left, 0)), kq::Symbol("move_left"));
    EXPECT_EQ(kq::findKeyCommand(table, keydown(XK_Right, 0)), kq::Symbol("move_right"));
    EXPECT_EQ(kq::findKeyCommand(table, keydown(XK_z, 0)), kq::Symbol());

    // keypadCommand sees only the event's code, character and modifiers, so the main 7 key gives
    // num_7 just as keypad 7 does. Shift plus '=' gives num_plus while '=' alone gives nothing,
    // and 'c' and Backspace give num_clear and num_backspace.
    EXPECT_EQ(kq::keypadCommand(keydown(XK_KP_7, Mod2Mask)), kq::Symbol("num_7"));
    EXPECT_EQ(kq::keypadCommand(keydown(XK_7, 0)), kq::Symbol("num_7"));
    EXPECT_EQ(kq::keypadCommand(keydown(XK_KP_Decimal, 0)), kq::Symbol("num_point"));
    EXPECT_EQ(kq::keypadCommand(keydown(XK_KP_Add, 0)), kq::Symbol("num_plus"));
    EXPECT_EQ(kq::keypadCommand(keydown(XK_KP_Subtract, 0)), kq::Symbol("num_minus"));
    EXPECT_EQ(kq::keypadCommand(keydown(XK_KP_Enter, 0)), kq::Symbol("num_enter"));
    EXPECT_EQ(kq::keypadCommand(keydown(XK_equal, ShiftMask)), kq::Symbol("num_plus"));
    EXPECT_EQ(kq::keypadCommand(keydown(XK_equal, 0)), kq::Symbol());
    // A layout whose '+' needs no shift (German): the key gives '+' itself.
    EXPECT_EQ(kq::keypadCommand(keydown(XK_plus, 0)), kq::Symbol("num_plus"));
    EXPECT_EQ(kq::keypadCommand(keydown(XK_minus, 0)), kq::Symbol("num_minus"));
    EXPECT_EQ(kq::keypadCommand(keydown(XK_period, 0)), kq::Symbol("num_point"));
    EXPECT_EQ(kq::keypadCommand(keydown(XK_c, 0)), kq::Symbol("num_clear"));
    EXPECT_EQ(kq::keypadCommand(keydown(XK_BackSpace, 0)), kq::Symbol("num_backspace"));
}

} // namespace
