/*
 * Tests key-binding lookup by building keydown events from modifier bits, key codes and
 * characters, then checking the command the default bindings return and the keypad name for each
 * case. Further tests check the default table's order and key packing, that the first matching
 * entry wins, and that only the low four modifier bits count. The last test checks that the
 * double-click value on an "up" event is not read as a modifier, so such an event matches no
 * binding.
 */
#include <gtest/gtest.h>

#include <string>

#include "gui/framework/events/KeyCommands.h"

using namespace kq;

namespace
{
// The character defaults to 0, as for the arrow keys and Delete in the case table.
GUIEvent keyDown(int modifiers, int keyCode, int character = 0)
{
    GUIEvent e;
    e.type = Symbol("keydown");
    e.modifiers = modifiers;
    e.keyCode = keyCode;
    e.character = character;
    return e;
}

// The empty Symbol becomes an empty string, so "no command" compares equal to the "" entries in
// the cases.
std::string text(Symbol s)
{
    return s == Symbol() ? std::string() : std::string(s.getText().getText());
}

constexpr int kShift = 1, kCtrl = 2, kAlt = 4, kWin = 8;

// One key press, its command from the default bindings and its keypad name.
struct KeyCase
{
    const char* what;
    int modifiers;
    int keyCode;
    int character;
    const char* command;
    const char* keypad;
};

// An empty command or keypad string means no match is expected; for example, shift+Left finds
// nothing because the Left binding has no modifiers, while shift+5 still gets the keypad name
// num_5.
const KeyCase kKeyCases[] = {
    {"ctrl+Z", kCtrl, 90, 'Z', "undo", ""},
    {"ctrl+shift+Z", kCtrl | kShift, 90, 'Z', "redo", ""},
    {"Z alone", 0, 90, 'Z', "", ""},
    {"ctrl+alt+Z", kCtrl | kAlt, 90, 'Z', "", ""},
    {"win+ctrl+Z", kWin | kCtrl, 90, 'Z', "", ""},
    {"Backspace", 0, 8, 8, "delete", "num_backspace"},
    {"shift+Backspace", kShift, 8, 8, "", "num_backspace"},
    {"Delete", 0, 46, 0, "delete", "num_backspace"},
    {"Escape", 0, 27, 27, "move_out", ""},
    {"Left", 0, 37, 0, "move_left", ""},
    {"shift+Left", kShift, 37, 0, "", ""},
    {"Right", 0, 39, 0, "move_right", ""},
    {"Enter", 0, 13, 13, "", "num_enter"},
    {"0", 0, 48, '0', "", "num_0"},
    {"5", 0, 53, '5', "", "num_5"},
    {"9", 0, 57, '9', "", "num_9"},
    {"shift+5", kShift, 53, '5', "", "num_5"},
    {"ctrl+5", kCtrl, 53, '5', "", ""},
    {"alt+5", kAlt, 53, '5', "", ""},
    {"win+5", kWin, 53, '5', "", ""},
    {"point", 0, 190, '.', "", "num_point"},
    {"minus", 0, 189, '-', "", "num_minus"},
    {"plus", 0, 107, '+', "", "num_plus"},
    {"=", 0, 187, '=', "", ""},
    {"shift+=", kShift, 187, '=', "", "num_plus"},
    {"C", 0, 67, 'C', "", "num_clear"},
    {"c", 0, 67, 'c', "", "num_clear"},
    {"x", 0, 88, 'x', "", ""},
    // Enter and the erasing keys go by key code, whatever the character.
    {"Enter with a digit character", 0, 13, '7', "", "num_enter"},
};
} // namespace

TEST(KeyCommands, DefaultBindingsAndKeypadNames)
{
    for (const KeyCase& c : kKeyCases)
    {
        const GUIEvent e = keyDown(c.modifiers, c.keyCode, c.character);
        EXPECT_EQ(text(findKeyCommand(defaultKeyBindings(), e)), c.command) << c.what;
        EXPECT_EQ(text(keypadCommand(e)), c.keypad) << c.what;
    }
}

TEST(KeyCommands, DefaultTableOrderAndKeys)
{
    const auto& table = defaultKeyBindings();
    ASSERT_EQ(table.size(), 7u);
    // A key holds the modifiers above bit 32 and the key code below: ctrl (2) with Z (90) gives (2
    // << 32) + 90, and ctrl+shift (3) gives the redo entry.
    EXPECT_EQ(table[0].key, (uint64_t{2} << 32) + 90);
    EXPECT_EQ(table[1].key, (uint64_t{3} << 32) + 90);
    EXPECT_EQ(text(table[6].command), "move_right");
    // Made once: the same table on every call.
    EXPECT_EQ(&table, &defaultKeyBindings());
}

TEST(KeyCommands, FirstMatchingEntryWinsAndModifiersAboveFifteenAreIgnored)
{
    std::vector<KeyBinding> table = defaultKeyBindings();
    // Escape is already bound to move_out further down, so getting close_popup shows that the
    // earlier entry wins.
    table.insert(table.begin(), KeyBinding{makeBindingKey(0, 27), Symbol("close_popup")});
    EXPECT_EQ(text(findKeyCommand(table, keyDown(0, 27))), "close_popup");
    // Only the four modifier bits take part in the key.
    EXPECT_EQ(text(findKeyCommand(table, keyDown(16 | kCtrl, 90))), "undo");
    // A negative key code is taken as its unsigned 32-bit pattern.
    EXPECT_EQ(makeBindingKey(0, -1), uint64_t{0xffffffffu});
    // An empty table yields the empty Symbol.
    EXPECT_EQ(text(findKeyCommand({}, keyDown(kCtrl, 90))), "");
}

TEST(GUIEvent, BitEightOnAnUpIsADoubleClickNotTheWindowsKey)
{
    // The helper only builds the event; its type is then switched to "up".
    GUIEvent up = keyDown(GUIEvent::kDoubleClick, 0);
    up.type = Symbol("up");
    EXPECT_TRUE(isDoubleClick(up));
    up.modifiers = GUIEvent::kShift;
    EXPECT_FALSE(isDoubleClick(up));
    GUIEvent down = up;
    down.type = Symbol("down");
    down.modifiers = GUIEvent::kWindowsKey;
    EXPECT_FALSE(isDoubleClick(down));
    // A double-clicked "up" never matches a binding: no entry holds bit 8.
    up.modifiers = GUIEvent::kDoubleClick | GUIEvent::kControl;
    up.keyCode = 90;
    EXPECT_EQ(text(findKeyCommand(defaultKeyBindings(), up)), "");
}
