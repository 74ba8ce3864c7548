/*
 * Orders file and preset names. composeCombiningMarks rewrites an ASCII letter followed by a
 * combining mark as its precomposed letter from kCompositionTable, and collateLess composes both
 * names first so decomposed and precomposed spellings compare alike. foldAccent maps a composed
 * letter back to its ASCII base through the same table, letting collateLess compare by base
 * letter, then by case, and only then by accent. naturalTextLess works on raw bytes instead and
 * compares runs of digits by numeric value.
 */
#include "core/text/TextOrder.h"

#include <cstring>
#include <vector>

namespace kq
{

namespace
{

// One combining mark, the ASCII letters it composes with, and for each letter the canonical
// composition (NFC) of letter + mark.
struct CompositionRow
{
    char32_t mark;
    const char* letters;
    // One entry per letter of letters, in the same order; entries past strlen(letters) stay zero
    // and are never read.
    char32_t composed[24];
};

// Row and letter order matter: composition searches rows in this order, and folding takes the
// first row and letter that hold a composed letter.
constexpr CompositionRow kCompositionTable[] = {
    {0x0300,
     "AEIOUaeiou",
     {0x00C0, 0x00C8, 0x00CC, 0x00D2, 0x00D9, 0x00E0, 0x00E8, 0x00EC, 0x00F2, 0x00F9}},
    {0x0301, "AEIOUYaeiouyCcLlNnRrSsZz", {0x00C1, 0x00C9, 0x00CD, 0x00D3, 0x00DA, 0x00DD,
                                          0x00E1, 0x00E9, 0x00ED, 0x00F3, 0x00FA, 0x00FD,
                                          0x0106, 0x0107, 0x0139, 0x013A, 0x0143, 0x0144,
                                          0x0154, 0x0155, 0x015A, 0x015B, 0x0179, 0x017A}},
    {0x0302, "AEIOUaeiouCcGgHhJjSsWwYy", {0x00C2, 0x00CA, 0x00CE, 0x00D4, 0x00DB, 0x00E2,
                                          0x00EA, 0x00EE, 0x00F4, 0x00FB, 0x0108, 0x0109,
                                          0x011C, 0x011D, 0x0124, 0x0125, 0x0134, 0x0135,
                                          0x015C, 0x015D, 0x0174, 0x0175, 0x0176, 0x0177}},
    {0x0303,
     "ANOanoIiUu",
     {0x00C3, 0x00D1, 0x00D5, 0x00E3, 0x00F1, 0x00F5, 0x0128, 0x0129, 0x0168, 0x0169}},
    {0x0304,
     "AaEeIiOoUu",
     {0x0100, 0x0101, 0x0112, 0x0113, 0x012A, 0x012B, 0x014C, 0x014D, 0x016A, 0x016B}},
    {0x0306,
     "AaEeGgIiOoUu",
     {0x0102, 0x0103, 0x0114, 0x0115, 0x011E, 0x011F, 0x012C, 0x012D, 0x014E, 0x014F, 0x016C,
      0x016D}},
    {0x0307, "CcEeGgIZz", {0x010A, 0x010B, 0x0116, 0x0117, 0x0120, 0x0121, 0x0130, 0x017B, 0x017C}},
    {0x0308,
     "AEIOUaeiouyY",
     {0x00C4, 0x00CB, 0x00CF, 0x00D6, 0x00DC, 0x00E4, 0x00EB, 0x00EF, 0x00F6, 0x00FC, 0x00FF,
      0x0178}},
    {0x030A, "AaUu", {0x00C5, 0x00E5, 0x016E, 0x016F}},
    {0x030B, "OoUu", {0x0150, 0x0151, 0x0170, 0x0171}},
    {0x030C,
     "CcDdEeLlNnRrSsTtZz",
     {0x010C, 0x010D, 0x010E, 0x010F, 0x011A, 0x011B, 0x013D, 0x013E, 0x0147, 0x0148, 0x0158,
      0x0159, 0x0160, 0x0161, 0x0164, 0x0165, 0x017D, 0x017E}},
    {0x0327,
     "CcGgKkLlNnRrSsTt",
     {0x00C7, 0x00E7, 0x0122, 0x0123, 0x0136, 0x0137, 0x013B, 0x013C, 0x0145, 0x0146, 0x0156,
      0x0157, 0x015E, 0x015F, 0x0162, 0x0163}},
    {0x0328, "AaEeIiUu", {0x0104, 0x0105, 0x0118, 0x0119, 0x012E, 0x012F, 0x0172, 0x0173}},
};

// The base letter of a composed letter of the table, or the code point itself.
char32_t foldAccent(char32_t c)
{
    // Every composed value in the table lies in U+00C0..U+017E, so anything outside skips the
    // scan.
    if (c < 0x00C0 || c > 0x017E) return c;
    for (const auto& row : kCompositionTable)
    {
        const size_t n = std::strlen(row.letters);
        for (size_t i = 0; i < n; ++i)
            if (row.composed[i] == c) return static_cast<unsigned char>(row.letters[i]);
    }
    return c;
}

inline char32_t asciiLower(char32_t c)
{
    return (c >= U'A' && c <= U'Z') ? c + 32 : c;
}

inline bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

Text composeCombiningMarks(const Text& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.getText());
    bool hasMarkLead = false;
    // Every combining mark of the table encodes with lead byte 0xCC, and marks up to U+036F with
    // 0xCC or 0xCD, so without those bytes no pair can compose and a copy is returned.
    for (size_t i = 0; i < text.lengthInBytes(); ++i)
        if (p[i] == 0xCC || p[i] == 0xCD) hasMarkLead = true;
    if (!hasMarkLead) return text;

    // Cleaning first makes every element a valid code point; malformed bytes become U+FFFD here,
    // unlike in the early return above.
    const std::vector<char32_t> in = textToCodePoints(cleanUTF8(text));
    std::vector<char32_t> out;
    out.reserve(in.size());
    size_t j = 0;
    while (j < in.size())
    {
        const char32_t c = in[j];
        bool composed = false;
        // The letter must be ASCII because strchr compares one char, and not 0, because strchr
        // finds the terminator for 0 and the index would point past the letters.
        if (j + 1 < in.size() && c <= 0x7F && c != 0)
        {
            for (const auto& row : kCompositionTable)
            {
                // Each mark has one row, so the search ends at the first row with this mark
                // whether or not the letter composes: 'e' then U+0301 finds 'e' at index 7 and
                // yields U+00E9.
                if (row.mark != in[j + 1]) continue;
                const char* hit = std::strchr(row.letters, static_cast<int>(c));
                if (hit)
                {
                    out.push_back(row.composed[hit - row.letters]);
                    composed = true;
                }
                break;
            }
        }
        if (composed)
        {
            // Letter and mark are both consumed; a second mark after them is kept as it stands.
            j += 2;
        }
        else
        {
            out.push_back(c);
            j += 1;
        }
    }
    return codePointsToText(std::move(out));
}

bool collateLess(const Text& a, const Text& b)
{
    // Composing first lets e + U+0301 compare like the precomposed U+00E9.
    const Text ca = composeCombiningMarks(a);
    const Text cb = composeCombiningMarks(b);
    auto ia = ca.begin();
    auto ib = cb.begin();
    const auto ea = ca.end();
    const auto eb = cb.end();
    // Two empty names are equal, so neither is less.
    if (ia == ea && ib == eb) return false;

    enum class Tie
    {
        kNone,
        kAFirst,
        kBFirst
    };
    Tie tie = Tie::kNone;
    for (;;)
    {
        // An ended text reads as 0 only when it was empty from the start, since the loop returns
        // as soon as either text ends.
        const char32_t x = (ia == ea) ? 0 : *ia;
        const char32_t y = (ib == eb) ? 0 : *ib;
        // Stray bytes decode above U+10FFFF and so stop the comparison here.
        if (!isValidCodePoint(x) || !isValidCodePoint(y)) return false;
        if (x != y)
        {
            const char32_t fx = foldAccent(x);
            const char32_t fy = foldAccent(y);
            // A code point that folds to 256 or above, such as U+0416, falls back to raw code
            // point order.
            if (fx >= 256 || fy >= 256) return x < y;
            // Compared as signed bytes: Latin-1 letters outside the table sort before ASCII.
            const auto lx = static_cast<signed char>(asciiLower(fx));
            const auto ly = static_cast<signed char>(asciiLower(fy));
            if (lx != ly) return lx < ly;
            // 'a' against 'A': both lower to 0x61, and fx 0x61 > fy 0x41, so the lower-case name
            // comes first and this decides at once.
            if (fx != fy) return fx > fy; // same letter, different case: lower case first
            // Only the first accent difference is kept: 'e' against 'é' (0x65 < 0xE9) records
            // kAFirst, used only if nothing else differs.
            if (tie == Tie::kNone) tie = (x < y) ? Tie::kAFirst : Tie::kBFirst;
        }
        if (ia != ea) ++ia;
        if (ib != eb) ++ib;
        const bool doneA = (ia == ea);
        const bool doneB = (ib == eb);
        // At equal length the recorded accent difference decides, and identical names give false.
        if (doneA && doneB) return tie == Tie::kAFirst;
        // A name that is a prefix of the other comes first.
        if (doneA) return true;
        if (doneB) return false;
    }
}

bool naturalTextLess(std::string_view a, std::string_view b)
{
    // An empty name sorts before any non-empty one; two empty names give false.
    if (a.empty() || b.empty()) return a.size() < b.size();
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size())
    {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j]))
        {
            size_t ei = i;
            while (ei < a.size() && isAsciiDigit(a[ei]))
                ++ei;
            size_t ej = j;
            while (ej < b.size() && isAsciiDigit(b[ej]))
                ++ej;
            // Skip leading zeros, keeping the last digit of each run.
            while (i + 1 < ei && a[i] == '0')
                ++i;
            while (j + 1 < ej && b[j] == '0')
                ++j;
            const size_t la = ei - i;
            const size_t lb = ej - j;
            // After zero skipping a shorter run has a smaller value: "a9" comes before "a10" since
            // 1 < 2 digits.
            if (la != lb) return la < lb;
            // Runs of equal length compare digit by digit in byte order, which matches numeric
            // order.
            const int c = std::memcmp(a.data() + i, b.data() + j, la);
            if (c != 0) return c < 0;
            // Equal values move both past their runs, so "a01b" against "a1c" is then decided by
            // 'b' against 'c'.
            i = ei;
            j = ej;
            continue;
        }
        // Other bytes compare unsigned, so 'B' (0x42) comes before 'a' (0x61) and the bytes of
        // multi-byte UTF-8 come after ASCII.
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[j]);
        if (x != y) return x < y;
        ++i;
        ++j;
    }
    // When one name is used up, fewer bytes left means less: "ab" comes before "abc"; equal
    // remainders give false both ways.
    return (a.size() - i) < (b.size() - j);
}

bool naturalTextLess(const Text& a, const Text& b)
{
    // The view spans the byte length, so inner NULs take part in the comparison.
    return naturalTextLess(a.view(), b.view());
}

} // namespace kq
