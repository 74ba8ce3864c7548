#pragma once

#include <cstdint>
#include <vector>

#include "core/text/Symbol.h"
#include "core/text/Text.h"

namespace kq
{

// Free functions on UTF-8 text. Positions count code points from 0. Searches end early at the
// first invalid code point (a stray byte included). None keeps state.

// Numbers in names. Digits are '0'..'9'.

// The value of the digit run at the start (12ab gives 12; 0 when there is none). A text of 16 or
// more code points gives 2^64 - 1 whatever it holds.
uint64_t textToNaturalNumber(const Text& text);
// Decimal text without sign or leading zeros; 10^15 or more gives "overflow".
Text naturalNumberToText(uint64_t n);
// The text followed by the decimal of n widened with its sign (a negative n appends "overflow").
Text appendNumber(Text text, int n);
// Without its trailing run of digits; unchanged when it does not end in a digit.
Text stripFinalNumber(Text text);
// The first run of digits (x12y3 gives 12); 0 when there is none. A run too large for an int
// gives INT32_MAX.
int getNumber(Text text);
// The registered symbol of the symbol's text followed by the decimal of n.
Symbol addFinalNumber(Symbol symbol, int n);
// The registered symbol of the symbol's text without its trailing digits; the same symbol when
// its text is empty or does not end in a digit.
Symbol stripFinalNumber(Symbol symbol);
int getNumber(Symbol symbol);

// Every occurrence of from written as to; invalid code points (in the text, or as to) are
// written as U+2639.
Text replaceCodePoint(const Text& text, char32_t from, char32_t to);
// The non-empty pieces between separators, in order; empty when the text holds an invalid code
// point anywhere.
std::vector<Text> splitText(Text text, char32_t separator);
// All texts joined in order with nothing between them.
Text joinTexts(const std::vector<Text>& texts);
// False exactly for the Unicode White_Space code points.
bool isNotWhitespace(char32_t c);
// A copy without leading and trailing white space.
Text trimWhitespace(const Text& text);

// File-name pieces.
// The text before the last '.'; the whole text when there is none.
Text stripFileExtension(const Text& text);
// The text after the last '.'; empty when there is none.
Text getFileExtension(const Text& text);
// The text after the last '/'; the whole text when there is none.
Text getLastPathElement(const Text& text);

// Base64 with the RFC 4648 alphabet, padded with '=' to a multiple of 4 characters.
Text base64Encode(const std::vector<uint8_t>& bytes);
// Decodes up to the first character outside the alphabet ('=', white space and any non-ASCII
// code point end it); leftover bits are dropped.
std::vector<uint8_t> base64Decode(const Text& text);

} // namespace kq
