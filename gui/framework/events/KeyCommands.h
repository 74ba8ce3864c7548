#pragma once

// Key presses become named commands: through a table of key bindings, or,
// while a number keypad is open, through fixed keypad names. The empty symbol
// (hash 0) means no command, and the key is left to the host.

#include <cstdint>
#include <vector>

#include "core/text/Symbol.h"
#include "gui/framework/events/GUIEvent.h"

namespace kq
{

struct KeyBinding
{
    // (modifiers & 15) × 2^32 + the virtual-key code as unsigned 32-bit.
    uint64_t key{0};
    Symbol command;
};

// The key of a binding for a virtual-key code with modifier bits.
uint64_t makeBindingKey(int32_t modifiers, int32_t keyCode);

// The default table, every app view starts with a copy: ctrl+Z "undo",
// ctrl+shift+Z "redo", Backspace and Delete "delete", Escape "move_out", Left
// "move_left", Right "move_right". Made once, on first use. [thread-safe]
const std::vector<KeyBinding>& defaultKeyBindings();

// The command of the first entry whose key equals the event's key with its
// modifiers (exact match), or the empty symbol.
Symbol findKeyCommand(const std::vector<KeyBinding>& table, const GUIEvent& event);

// The keypad name of the event's key ("num_0" to "num_9", "num_point",
// "num_minus", "num_plus", "num_clear", "num_backspace", "num_enter"), or the
// empty symbol. Control, alt and the Windows key block it; shift does not.
Symbol keypadCommand(const GUIEvent& event);

} // namespace kq
