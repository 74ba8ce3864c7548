/*
 * Turns key events into command symbols in two ways. One is a linear search of a binding table
 * keyed by modifier bits and virtual-key code. The other is a fixed mapping of keypad keys that
 * looks at the key code first and then the character. Both return the empty Symbol when nothing
 * matches.
 */
#include "gui/framework/events/KeyCommands.h"

namespace kq
{

namespace
{
// Virtual-key codes.
constexpr int32_t kKeyBackspace = 8;
constexpr int32_t kKeyEnter = 13;
constexpr int32_t kKeyEscape = 27;
constexpr int32_t kKeyLeft = 37;
constexpr int32_t kKeyRight = 39;
constexpr int32_t kKeyDelete = 46;
constexpr int32_t kKeyZ = 90;

// Only the low four modifier bits (shift, control, alt, Windows key) take part in a binding key.
constexpr int kModifierMask = 15;
constexpr int kKeypadBlockingModifiers = GUIEvent::kControl | GUIEvent::kAlt | GUIEvent::kWindowsKey;
} // namespace

uint64_t makeBindingKey(int32_t modifiers, int32_t keyCode)
{
    // Example: ctrl+Z is (2 << 32) | 90. Going through uint32_t keeps a negative code in the low
    // 32 bits instead of sign-extending it into the modifier bits.
    return (static_cast<uint64_t>(modifiers & kModifierMask) << 32) |
           static_cast<uint64_t>(static_cast<uint32_t>(keyCode));
}

const std::vector<KeyBinding>& defaultKeyBindings()
{
    static const std::vector<KeyBinding> table{
        {makeBindingKey(GUIEvent::kControl, kKeyZ), Symbol("undo")},
        {makeBindingKey(GUIEvent::kControl | GUIEvent::kShift, kKeyZ), Symbol("redo")},
        {makeBindingKey(0, kKeyBackspace), Symbol("delete")},
        {makeBindingKey(0, kKeyDelete), Symbol("delete")},
        {makeBindingKey(0, kKeyEscape), Symbol("move_out")},
        {makeBindingKey(0, kKeyLeft), Symbol("move_left")},
        {makeBindingKey(0, kKeyRight), Symbol("move_right")},
    };
    return table;
}

Symbol findKeyCommand(const std::vector<KeyBinding>& table, const GUIEvent& event)
{
    const uint64_t key = makeBindingKey(event.modifiers, event.keyCode);
    // The first match wins, so a later entry with the same key is never reached.
    for (const KeyBinding& binding : table)
        if (binding.key == key) return binding.command;
    return Symbol();
}

Symbol keypadCommand(const GUIEvent& event)
{
    // Shift is not in the blocking set, so shifted characters such as '+' still reach the switch
    // below.
    if (event.modifiers & kKeypadBlockingModifiers) return Symbol();
    // Enter and the erasing keys are recognised by key code, before the character.
    if (event.keyCode == kKeyEnter) return Symbol("num_enter");
    if (event.keyCode == kKeyBackspace || event.keyCode == kKeyDelete) return Symbol("num_backspace");

    static const Symbol digits[10] = {"num_0", "num_1", "num_2", "num_3", "num_4",
                                      "num_5", "num_6", "num_7", "num_8", "num_9"};
    const int32_t c = event.character;
    // A digit indexes the table by its offset from '0'.
    if (c >= '0' && c <= '9') return digits[c - '0'];
    switch (c)
    {
    case '.': return Symbol("num_point");
    case '-': return Symbol("num_minus");
    case '+': return Symbol("num_plus");
    // '=' counts as plus only with shift held; without shift it gives no command.
    case '=': return (event.modifiers & GUIEvent::kShift) ? Symbol("num_plus") : Symbol();
    case 'C':
    case 'c': return Symbol("num_clear");
    default: return Symbol();
    }
}

} // namespace kq
