/*
 * Holds the keypad's shown text and the rules by which each key changes it. editKey rewrites
 * numberText one key at a time; enter reads that text with readNumber, clamps and rounds it and
 * returns the keypad to following mode; follow refreshes the text from the target only while
 * following; reset forces the next follow to rewrite. numberFresh is the shared switch: while it
 * is set, the first digit, point or clear discards the shown text.
 */
#include "gui/popups/keypad/NumberKeypad.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <string>

namespace kq
{

namespace
{
Symbol keySymbol(const char* name) { return Symbol::hashOnly(name); }

bool isOneOf(Symbol key, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (key == keySymbol(n)) return true;
    return false;
}
} // namespace

Path NumberKeypad::keyWidgetName(Symbol key)
{
    // The three sign keys share one widget.
    if (isOneOf(key, {"sign", "plus", "minus"})) return Path("key_sign");
    std::string name("key_");
    // For example "7" gives "key_7" and "point" gives "key_point".
    name.append(key.getText().view());
    return Path(name.c_str());
}

bool NumberKeypad::keepsShownText(Symbol key)
{
    return isOneOf(key, {"sign", "plus", "minus", "backspace", "enter"});
}

void NumberKeypad::editKey(Symbol key)
{
    std::string text = numberText.toString();
    // The sign is split off and the text rebuilt at the end, so the sign never counts toward
    // kMaxDigits.
    bool negative = !text.empty() && text[0] == '-';
    std::string digits = negative ? text.substr(1) : text;
    // For example, a shown "12.5" followed by "3" gives "3", while backspace gives "12.".
    if (numberFresh && !keepsShownText(key)) digits.clear();

    if (key == keySymbol("sign"))
        negative = !negative;
    else if (key == keySymbol("plus"))
        negative = false;
    else if (key == keySymbol("minus"))
        negative = true;
    else if (key == keySymbol("clear"))
    {
        digits.clear();
        negative = false;
    }
    else if (key == keySymbol("backspace"))
    {
        // Drops one whole character (a code point, not a byte).
        if (!digits.empty())
        {
            size_t cut = digits.size() - 1;
            // Steps back over UTF-8 continuation bytes (10xxxxxx) to the first byte of the last
            // character.
            while (cut > 0 && (static_cast<unsigned char>(digits[cut]) & 0xC0) == 0x80)
                --cut;
            digits.erase(cut);
        }
    }
    else if (key == keySymbol("point"))
    {
        // Refused when a point is already present or the text is full; an empty entry becomes
        // "0.".
        if (static_cast<int>(Text(digits).lengthInCodePoints()) < kMaxDigits &&
            digits.find('.') == std::string::npos)
            digits = digits.empty() ? "0." : digits + ".";
    }
    else
    {
        // A lone "0" is replaced, so "0" then "5" gives "5"; "0." is kept.
        if (digits == "0") digits.clear();
        if (static_cast<int>(Text(digits).lengthInCodePoints()) < kMaxDigits)
            digits += key.getText().toString();
    }

    std::string shown;
    // A sign with no digits is dropped, and because the sign is reread from the text, "minus" on
    // "0" still shows "0".
    if (negative && !digits.empty()) shown.push_back('-');
    shown.append(digits.empty() ? std::string_view("0") : std::string_view(digits));
    numberText = Text(shown);
    // Sign keys keep following mode, so a digit typed afterwards still replaces the shown value.
    if (!isOneOf(key, {"sign", "plus", "minus"})) numberFresh = false;
}

float NumberKeypad::readNumber(const Text& digits)
{
    const char* first = digits.data();
    const char* last = first + digits.lengthInBytes();
    // std::from_chars refuses a leading '+', so one is skipped.
    if (first != last && *first == '+') ++first;
    double value = 0.0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Too large or too small for a double: infinity or zero by the sign of
        // the exponent, as the C library reads it.
        const std::string_view read(first, static_cast<size_t>(result.ptr - first));
        // ptr marks the end of the matched number; "1e-999" gives 0 and "1e999" infinity.
        const size_t e = read.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < read.size() && read[e + 1] == '-';
        return tiny ? 0.f : std::numeric_limits<float>::infinity();
    }
    // Text without a leading number, such as "abc" or "", reads 0.
    if (result.ec != std::errc()) return 0.f;
    // A double beyond the float range reads as infinity.
    if (std::fabs(value) > std::numeric_limits<float>::max() && !std::isinf(value))
        return value > 0 ? std::numeric_limits<float>::infinity()
                         : -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

bool NumberKeypad::enter(Interval range, bool integerValues, const ValueText& valueText,
                         float& value)
{
    const std::string text = numberText.toString();
    const bool negative = !text.empty() && text[0] == '-';
    // Removes one leading '-' before reading, so readNumber never sees it, and the sign is applied
    // again afterwards.
    float v = readNumber(Text(negative ? text.substr(1) : text));
    if (negative) v = -v;

    // Set before the NaN check, so both outcomes return to following mode.
    numberFresh = true;
    if (std::isnan(v))
    {
        numberValueValid = false;
        return false;
    }
    // Ends in either order: a range of (10, 0) clamps into [0, 10].
    const float lo = std::min(range.first, range.second);
    const float hi = std::max(range.first, range.second);
    v = v < lo ? lo : std::min(v, hi);
    if (integerValues)
    {
        // For example range [0.2, 0.8] with v 0.5: round gives 1, over hi so floor gives 0, under
        // lo so ceil gives 1, still over hi, so v ends at 0.2.
        v = std::round(v); // halves away from zero
        // Rounding may step past an end that is not an integer.
        if (v > hi) v = std::floor(hi);
        if (v < lo) v = std::ceil(lo);
        if (v > hi) v = lo; // no integer inside the range
    }
    v += 0.f; // -0 reads as 0
    value = v;
    numberValue = v;
    numberValueValid = true;
    // Without valueText the field is left empty.
    numberText = valueText ? valueText(v) : Text();
    return true;
}

bool NumberKeypad::follow(float value, const ValueText& valueText)
{
    if (!numberFresh) return false;
    // An unchanged value keeps the text as it is; numberValueValid false forces a rewrite.
    if (numberValueValid && value == numberValue) return false;
    numberValue = value;
    numberValueValid = true;
    numberText = valueText ? valueText(value) : Text();
    return true;
}

void NumberKeypad::reset()
{
    numberFresh = true;
    // Clearing validity makes the next follow rewrite the text even for the same value.
    numberValueValid = false;
}

} // namespace kq
