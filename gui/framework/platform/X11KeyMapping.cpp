/*
 * Maps X key symbols to Win32 virtual-key codes and characters, chooses which of a key's symbols a
 * press stands for, and turns X modifier masks into the editor's bit flags. Letters, digits,
 * F-keys and keypad digits are computed by range arithmetic, and every other symbol is looked up
 * in a constant table by linear search. A caller first picks the symbol with selectX11KeySym and
 * then maps it with mapX11KeySym. Nothing here holds state, so any thread may call it.
 */
#include "gui/framework/platform/X11KeyMapping.h"

#include <X11/X.h>
#include <X11/keysym.h>

namespace kq
{

namespace
{
// Win32 virtual-key codes used below.
enum : int32_t
{
    kBack = 0x08, kTab = 0x09, kClear = 0x0C, kReturn = 0x0D, kShift = 0x10, kControl = 0x11,
    kMenu = 0x12, kPause = 0x13, kCapital = 0x14, kEscape = 0x1B, kSpace = 0x20, kPrior = 0x21,
    kNext = 0x22, kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28,
    kSnapshot = 0x2C, kInsert = 0x2D, kDelete = 0x2E, kLWin = 0x5B, kRWin = 0x5C, kApps = 0x5D,
    kNumpad0 = 0x60, kMultiply = 0x6A, kAdd = 0x6B, kSubtract = 0x6D, kDecimal = 0x6E,
    kDivide = 0x6F, kF1 = 0x70, kNumLock = 0x90, kScroll = 0x91, kOem1 = 0xBA, kOemPlus = 0xBB,
    kOemComma = 0xBC, kOemMinus = 0xBD, kOemPeriod = 0xBE, kOem2 = 0xBF, kOem3 = 0xC0,
    kOem4 = 0xDB, kOem5 = 0xDC, kOem6 = 0xDD, kOem7 = 0xDE,
};

// One row of the lookup table: an X key symbol and the code and character it maps to; mapX11KeySym
// returns the first row whose symbol matches.
struct Entry
{
    unsigned long keySym;
    MappedKey key;
};

// Everything that is not a letter, a digit, an F-key or a keypad digit.
// Key presses are read without shift, so a symbol that is shifted on a US
// keyboard arrives only from a layout that gives it without shift: it maps to
// its own character, with the code of the US key that carries it.
constexpr Entry kTable[] = {
    {XK_BackSpace, {kBack, 8}}, {XK_Tab, {kTab, 9}}, {XK_ISO_Left_Tab, {kTab, 9}},
    {XK_Return, {kReturn, 13}}, {XK_Escape, {kEscape, 27}}, {XK_space, {kSpace, ' '}},
    {XK_Pause, {kPause, 0}}, {XK_Print, {kSnapshot, 0}}, {XK_Menu, {kApps, 0}},
    {XK_Prior, {kPrior, 0}}, {XK_Next, {kNext, 0}}, {XK_End, {kEnd, 0}}, {XK_Home, {kHome, 0}},
    {XK_Left, {kLeft, 0}}, {XK_Up, {kUp, 0}}, {XK_Right, {kRight, 0}}, {XK_Down, {kDown, 0}},
    {XK_Insert, {kInsert, 0}}, {XK_Delete, {kDelete, 0}}, {XK_Clear, {kClear, 0}},
    {XK_Shift_L, {kShift, 0}}, {XK_Shift_R, {kShift, 0}},
    {XK_Control_L, {kControl, 0}}, {XK_Control_R, {kControl, 0}},
    {XK_Alt_L, {kMenu, 0}}, {XK_Alt_R, {kMenu, 0}}, {XK_Meta_L, {kMenu, 0}}, {XK_Meta_R, {kMenu, 0}},
    {XK_ISO_Level3_Shift, {kMenu, 0}},
    {XK_Super_L, {kLWin, 0}}, {XK_Super_R, {kRWin, 0}},
    {XK_Caps_Lock, {kCapital, 0}}, {XK_Num_Lock, {kNumLock, 0}}, {XK_Scroll_Lock, {kScroll, 0}},
    // Keypad, NumLock on.
    {XK_KP_Decimal, {kDecimal, '.'}}, {XK_KP_Separator, {kDecimal, '.'}},
    // Keypad, either way.
    {XK_KP_Enter, {kReturn, 13}}, {XK_KP_Add, {kAdd, '+'}}, {XK_KP_Subtract, {kSubtract, '-'}},
    {XK_KP_Multiply, {kMultiply, '*'}}, {XK_KP_Divide, {kDivide, '/'}}, {XK_KP_Equal, {kOemPlus, '='}},
    {XK_KP_Space, {kSpace, ' '}}, {XK_KP_Tab, {kTab, 9}},
    // Keypad, NumLock off: the keys they stand for.
    {XK_KP_Home, {kHome, 0}}, {XK_KP_End, {kEnd, 0}}, {XK_KP_Prior, {kPrior, 0}},
    {XK_KP_Next, {kNext, 0}}, {XK_KP_Left, {kLeft, 0}}, {XK_KP_Up, {kUp, 0}},
    {XK_KP_Right, {kRight, 0}}, {XK_KP_Down, {kDown, 0}}, {XK_KP_Insert, {kInsert, 0}},
    {XK_KP_Delete, {kDelete, 0}}, {XK_KP_Begin, {kClear, 0}},
    // Punctuation (OEM keys), unshifted and shifted on a US keyboard.
    {XK_semicolon, {kOem1, ';'}}, {XK_colon, {kOem1, ':'}},
    {XK_equal, {kOemPlus, '='}}, {XK_plus, {kOemPlus, '+'}},
    {XK_comma, {kOemComma, ','}}, {XK_less, {kOemComma, '<'}},
    {XK_minus, {kOemMinus, '-'}}, {XK_underscore, {kOemMinus, '_'}},
    {XK_period, {kOemPeriod, '.'}}, {XK_greater, {kOemPeriod, '>'}},
    {XK_slash, {kOem2, '/'}}, {XK_question, {kOem2, '?'}},
    {XK_grave, {kOem3, '`'}}, {XK_asciitilde, {kOem3, '~'}},
    {XK_bracketleft, {kOem4, '['}}, {XK_braceleft, {kOem4, '{'}},
    {XK_backslash, {kOem5, '\\'}}, {XK_bar, {kOem5, '|'}},
    {XK_bracketright, {kOem6, ']'}}, {XK_braceright, {kOem6, '}'}},
    {XK_apostrophe, {kOem7, '\''}}, {XK_quotedbl, {kOem7, '"'}},
    // Shifted digits of a US keyboard.
    {XK_exclam, {'1', '!'}}, {XK_at, {'2', '@'}}, {XK_numbersign, {'3', '#'}},
    {XK_dollar, {'4', '$'}}, {XK_percent, {'5', '%'}}, {XK_asciicircum, {'6', '^'}},
    {XK_ampersand, {'7', '&'}}, {XK_asterisk, {'8', '*'}}, {XK_parenleft, {'9', '('}},
    {XK_parenright, {'0', ')'}},
};

// This range spans the keypad block of X symbol values, which holds both the digit symbols (KP_0 …
// KP_9) and the NumLock-off symbols such as KP_Home.
bool isKeypadSym(unsigned long keySym)
{
    return keySym >= XK_KP_Space && keySym <= XK_KP_Equal;
}
} // namespace

// The range tests are disjoint, so their order does not matter; the table is searched only when
// none of them matches.
MappedKey mapX11KeySym(unsigned long keySym)
{
    if (keySym >= XK_a && keySym <= XK_z)
    {
        // Lower-case letters fold to upper case in both fields, because a Win32 letter key's code
        // is its upper-case character; for example, XK_q gives 'A' + 16 = 'Q' for both.
        const auto c = static_cast<int32_t>('A' + (keySym - XK_a));
        return {c, c};
    }
    // X symbols for upper-case letters and digits equal their ASCII codes, which are also the
    // Win32 codes of those keys, so the value is passed through unchanged.
    if ((keySym >= XK_A && keySym <= XK_Z) || (keySym >= XK_0 && keySym <= XK_9))
    {
        const auto c = static_cast<int32_t>(keySym);
        return {c, c};
    }
    if (keySym >= XK_KP_0 && keySym <= XK_KP_9)
    {
        // For example, XK_KP_7 gives digit 7, so the code is kNumpad0 + 7 and the character is
        // '7'.
        const auto digit = static_cast<int32_t>(keySym - XK_KP_0);
        return {kNumpad0 + digit, '0' + digit};
    }
    // F-keys are contiguous in both numberings, so XK_F5 gives kF1 + 4; they carry no character.
    if (keySym >= XK_F1 && keySym <= XK_F24) return {kF1 + static_cast<int32_t>(keySym - XK_F1), 0};
    // An unmatched symbol falls through to {0, 0}.
    for (const Entry& entry : kTable)
        if (entry.keySym == keySym) return entry.key;
    return {};
}

// For example, the keypad 7 key has unshifted KP_Home and second symbol KP_7: with NumLock on it
// gives KP_7 (VK_NUMPAD7, '7'), and with it off it gives KP_Home (VK_HOME). A second symbol
// outside the keypad block, such as the shifted symbol of a digit key, is never taken, even with
// NumLock on.
unsigned long selectX11KeySym(unsigned long unshifted, unsigned long second, bool numLock)
{
    if (numLock && isKeypadSym(second)) return second;
    return unshifted;
}

// Only Shift, Control, Mod1 and Mod4 are read, so Lock and the other modifier bits are dropped;
// for example, Shift together with Control gives 3.
int32_t modifiersFromX11State(unsigned int state)
{
    int32_t bits = 0;
    if (state & ShiftMask) bits |= 1;
    if (state & ControlMask) bits |= 2;
    if (state & Mod1Mask) bits |= 4;
    if (state & Mod4Mask) bits |= 8;
    return bits;
}

} // namespace kq
