#pragma once

// X key symbols and modifier state in the Win32 terms the key tables use: the
// virtual-key code and the character the key gives without shift on the
// keyboard's own layout (the symbol the layout puts on it, not a US key's).

#include <cstdint>

namespace kq
{

struct MappedKey
{
    int32_t keyCode{0};   // Win32 virtual-key code; 0 = the key has none
    int32_t character{0}; // the symbol's character (letters upper case), 0 for none
};

// The key code and character of one X key symbol (X11/keysymdef.h values).
// A printable symbol gives its own character whichever layout put it on the
// key: '+' is '+' where it needs no shift (German), and the key code of the
// US key that carries it.
// Keypad symbols map as the keypad does with NumLock on (KP_5 → VK_NUMPAD5,
// '5') or off (KP_Home → VK_HOME); which one a key press means is chosen by
// selectX11KeySym. Unknown symbols give {0, 0}. [thread-safe]
MappedKey mapX11KeySym(unsigned long keySym);

// The symbol a key press stands for: the key's unshifted symbol, except that
// with NumLock on a keypad key gives its NumLock symbol (the key's second
// symbol), as the keypad prints digits then. [thread-safe]
unsigned long selectX11KeySym(unsigned long unshifted, unsigned long second, bool numLock);

// Modifier bits (shift 1, control 2, alt 4, Super 8) of an X state mask
// (ShiftMask, ControlMask, Mod1Mask, Mod4Mask). [thread-safe]
int32_t modifiersFromX11State(unsigned int state);

} // namespace kq
