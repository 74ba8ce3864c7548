#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gui/popups/keypad/NumberKeypad.h"

using namespace kq;

namespace
{

// The field's value text as the number field writes it for 3 decimals and
// for integers (trailing zeros kept), standing in for the real field.
Text decimals3(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(v));
    return Text(buf);
}

NumberKeypad showing(const char* text, bool following)
{
    NumberKeypad k;
    k.numberText = Text(text);
    k.numberFresh = following;
    return k;
}

// Presses the keys (names separated by spaces) and returns the shown text.
std::string press(NumberKeypad& k, const std::string& keys)
{
    size_t start = 0;
    while (start < keys.size())
    {
        size_t end = keys.find(' ', start);
        if (end == std::string::npos) end = keys.size();
        k.editKey(Symbol(keys.substr(start, end - start).c_str()));
        start = end + 1;
    }
    return k.numberText.toString();
}

} // namespace

// Each row: the text shown, whether the keypad follows the target, the keys
// pressed, the text then shown, and whether it still follows.
TEST(NumberKeypad, EditTable)
{
    struct Case
    {
        const char* shown;
        bool following;
        const char* keys;
        const char* result;
        bool stillFollowing;
    };
    const Case cases[] = {
        // A new entry replaces the value shown.
        {"1.5", true, "7", "7", false},
        // The sign reads the shown text and keeps following.
        {"1.5", true, "sign", "-1.5", true},
        {"1.5", true, "sign 7", "-7", false},
        {"1.5", true, "minus", "-1.5", true},
        {"-1.5", true, "plus", "1.5", true},
        // Backspace edits the shown text and starts typing.
        {"1.5", true, "backspace", "1.", false},
        {"7", false, "backspace", "0", false},
        {"0", false, "backspace backspace", "0", false},
        // A leading zero is replaced; a point keeps it.
        {"0", false, "0", "0", false},
        {"0", false, "5", "5", false},
        {"0", false, "point", "0.", false},
        {"", false, "point", "0.", false},
        {"", false, "sign", "0", false},
        {"", false, "sign 4", "4", false},
        {"12", false, "point 5 point 5", "12.55", false},
        // Clear empties the text and drops the sign.
        {"-12", false, "clear", "0", false},
        {"-12", false, "clear 3", "3", false},
        // Ten characters are accepted, an eleventh digit or point is not.
        {"", false, "1 2 3 4 5 6 7 8 9 0", "1234567890", false},
        {"1234567890", false, "1", "1234567890", false},
        {"1234567890", false, "point", "1234567890", false},
        {"-1234567890", false, "backspace", "-123456789", false},
        // An unknown key name is typed like a digit.
        {"1", false, "x", "1x", false},
    };
    for (const Case& c : cases)
    {
        NumberKeypad k = showing(c.shown, c.following);
        EXPECT_EQ(press(k, c.keys), c.result) << c.shown << " + " << c.keys;
        EXPECT_EQ(k.numberFresh, c.stillFollowing) << c.shown << " + " << c.keys;
    }
}

TEST(NumberKeypad, KeyWidgetNames)
{
    EXPECT_EQ(NumberKeypad::keyWidgetName(Symbol("7")), Path("key_7"));
    EXPECT_EQ(NumberKeypad::keyWidgetName(Symbol("point")), Path("key_point"));
    EXPECT_EQ(NumberKeypad::keyWidgetName(Symbol("minus")), Path("key_sign"));
    EXPECT_EQ(NumberKeypad::keyWidgetName(Symbol("plus")), Path("key_sign"));
    EXPECT_EQ(NumberKeypad::keyWidgetName(Symbol("enter")), Path("key_enter"));
}

// Each row: the text typed, the range, integer values, and the value sent.
TEST(NumberKeypad, EnterClampsAndRounds)
{
    struct Case
    {
        const char* typed;
        Interval range;
        bool integers;
        float sent;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"25", {10.f, -10.f}, false, 10.f},
        {"-25", {10.f, -10.f}, false, -10.f},
        {"25", {-10.f, 10.f}, false, 10.f},
        {"0.25", {0.f, 1.f}, false, 0.25f},
        {"2.5", {0.f, 10.f}, true, 3.f},
        {"-2.5", {-10.f, 10.f}, true, -3.f},
        {"2.4", {0.f, 10.f}, true, 2.f},
        // Rounding never steps past an end that is not an integer.
        {"2.5", {0.5f, 2.5f}, true, 2.f},
        {"0.5", {0.5f, 2.5f}, true, 1.f},
        {"", {0.f, 1.f}, false, 0.f},
        {"", {2.f, 5.f}, false, 2.f},
        {"0.", {-1.f, 1.f}, false, 0.f},
        {"-0", {-1.f, 1.f}, false, 0.f},
        // The number field shows "+inf" above its limit: the larger end.
        {"+inf", {0.f, 20.f}, false, 20.f},
        {"-inf", {0.f, 20.f}, false, 0.f},
        {"1e40", {0.f, 20.f}, false, 20.f},
        {"12abc", {0.f, 20.f}, false, 12.f},
        {"abc", {3.f, 20.f}, false, 3.f},
    };
    for (const Case& c : cases)
    {
        NumberKeypad k = showing(c.typed, false);
        float v = -99.f;
        ASSERT_TRUE(k.enter(c.range, c.integers, decimals3, v)) << c.typed;
        EXPECT_EQ(v, c.sent) << c.typed;
        EXPECT_FALSE(std::signbit(v) && v == 0.f) << c.typed << ": -0 is sent as 0";
        EXPECT_TRUE(k.numberFresh);
        EXPECT_TRUE(k.numberValueValid);
        EXPECT_EQ(k.numberValue, c.sent);
        EXPECT_EQ(k.numberText, decimals3(c.sent)) << c.typed;
    }
    (void)inf;
}

// A shown "nan" would send not-a-number to the engine: nothing is sent, and
// the keypad follows the target again.
TEST(NumberKeypad, EnterNeverSendsNotANumber)
{
    for (const char* text : {"nan", "-nan", "NaN"})
    {
        NumberKeypad k = showing(text, true);
        float v = 7.f;
        EXPECT_FALSE(k.enter({0.f, 1.f}, false, decimals3, v)) << text;
        EXPECT_EQ(v, 7.f);
        EXPECT_TRUE(k.numberFresh);
        EXPECT_FALSE(k.numberValueValid) << "the next step shows the target's value";
    }
}

// The entry is read the same way whatever the process's locale.
TEST(NumberKeypad, ReadingIgnoresTheLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    EXPECT_EQ(NumberKeypad::readNumber(Text("1.5")), 1.5f);
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!german) GTEST_LOG_(INFO) << "de_DE.UTF-8 not installed: read in the C locale only";
}

TEST(NumberKeypad, FollowsTheTargetOnlyWhileFresh)
{
    NumberKeypad k;
    EXPECT_TRUE(k.follow(0.5f, decimals3));
    EXPECT_EQ(k.numberText, Text("0.500"));
    EXPECT_FALSE(k.follow(0.5f, decimals3)) << "same value, nothing to do";
    EXPECT_TRUE(k.follow(0.75f, decimals3));
    EXPECT_EQ(k.numberText, Text("0.750"));

    press(k, "3");
    EXPECT_FALSE(k.follow(0.25f, decimals3)) << "typing is not overwritten";
    EXPECT_EQ(k.numberText, Text("3"));

    k.reset();
    EXPECT_TRUE(k.follow(0.75f, decimals3)) << "after a reset the same value is shown again";
    EXPECT_EQ(k.numberText, Text("0.750"));
}

// "enter" while following sends the shown value again.
TEST(NumberKeypad, EnterWhileFollowingSendsTheShownValue)
{
    NumberKeypad k;
    k.follow(0.5f, decimals3);
    float v = 0.f;
    ASSERT_TRUE(k.enter({0.f, 1.f}, false, decimals3, v));
    EXPECT_EQ(v, 0.5f);
}
