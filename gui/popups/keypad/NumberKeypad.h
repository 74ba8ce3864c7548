#pragma once

// The text of the parameter popup's number keypad and how each key edits it.
// Two modes: following (the text shows the target parameter's value and the
// next editing key starts a new entry) and typing. The keys are "0" to "9",
// "point", "sign", "clear", "backspace", "enter", and from the computer
// keyboard "plus" and "minus"; any other key name is typed like a digit.
// The field that shows the text, its range and its value-to-text rule belong
// to the caller. [main-thread]

#include <functional>

#include "core/text/Path.h"
#include "core/text/Symbol.h"
#include "core/text/Text.h"
#include "core/values/Interval.h"

namespace kq
{

class NumberKeypad
{
public:
    // The text of a value as the field shows it.
    using ValueText = std::function<Text(float)>;

    // Digits and the point are refused once the text, without its sign, is
    // this long.
    static constexpr int kMaxDigits = 10;

    // The widget name of a key below the keypad page: "key_sign" for "sign",
    // "plus" and "minus", else "key_" followed by the key name.
    static Path keyWidgetName(Symbol key);
    // The keys that read the shown text rather than replace it in following
    // mode: "sign", "plus", "minus", "backspace", "enter".
    static bool keepsShownText(Symbol key);

    // One key other than "enter": edits numberText and leaves following mode
    // unless the key only changes the sign.
    void editKey(Symbol key);

    // The value of "enter": the text read as a number (an empty text or one
    // without a leading number reads 0), clamped into the range (its ends in
    // either order) and, for integer parameters, rounded to the nearest
    // integer, halves away from zero, kept inside the range. A text that reads
    // as not-a-number (only a shown value can hold one) gives false: nothing
    // is to be sent. Either way the keypad follows the target again; with a
    // value, it shows that value through valueText.
    bool enter(Interval range, bool integerValues, const ValueText& valueText, float& value);

    // Following mode: the text shows the value when it differs from the value
    // shown last. Returns true when the text changed. Nothing while typing.
    bool follow(float value, const ValueText& valueText);

    // Back to following, so the next follow shows the target's value again.
    void reset();

    // The text a parsed entry reads as: the longest leading number of the
    // digits ("12.5", "1.", "inf"), 0 when there is none; never depends on
    // the locale.
    static float readNumber(const Text& digits);

    Text numberText;        // shown in the field
    bool numberFresh = true; // following the target's value
    float numberValue = 0.f; // the value whose text is shown while following
    bool numberValueValid = false;
};

} // namespace kq
