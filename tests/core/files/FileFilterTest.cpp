/*
 * Checks the filter-spec parser in its two output forms: the vector of FileFilter values and the
 * linked DialogFilter list with its pattern lists. Both describe overloads flatten a result into
 * one "label:ext,ext;..." string, so a single table of specs checks both parsers. A spec is made
 * of ';'-separated entries, each a label, a colon and ','-separated extensions. The table shows
 * entries without a colon, empty entries and empty extensions being dropped. The dialog tests then
 * write a list out as NUL-separated text and check that it stays inside the given buffer.
 */
#include "core/files/FileFilter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

using kq::FileFilter;

// A parsed filter as "label:ext,ext" for compact comparison.
std::string describe(const std::vector<FileFilter>& filters)
{
    std::string out;
    for (const auto& f : filters)
    {
        // The separator goes before every entry but the first, so there is no trailing ';' and an
        // empty list gives an empty string.
        if (!out.empty()) out += ';';
        out += f.label + ":";
        for (size_t i = 0; i < f.extensions.size(); ++i)
            out += (i ? "," : "") + f.extensions[i];
    }
    return out;
}

// Follows next pointers until null, so a null head gives an empty string, in the same format as
// the vector overload.
std::string describe(const kq::DialogFilter* filters)
{
    std::string out;
    for (const auto* f = filters; f; f = f->next)
    {
        if (!out.empty()) out += ';';
        out += std::string(f->label) + ":";
        for (const auto* p = f->patterns; p; p = p->next)
        {
            // Comparing with the list head puts a comma before every pattern but the first.
            if (p != f->patterns) out += ',';
            out += std::string(p->extension);
        }
    }
    return out;
}

struct SpecCase
{
    const char* spec;
    const char* parsed;
};

// Each spec is paired with its expected description, and both parser tests run over this table, so
// editing a row changes what both must agree on.
const SpecCase kSpecCases[] = {
    {"WAV audio:wav", "WAV audio:wav"},
    {"Preset files:kqpreset", "Preset files:kqpreset"},
    {"A:a,b,,c", "A:a,b,c"},
    {"no colon;Presets:kqpreset", "Presets:kqpreset"},
    {"WAV audio:wav;Peldor partials:pld", "WAV audio:wav;Peldor partials:pld"},
    {"Label:", "Label:"},
    {":x", ":x"},
    {"a:b:c", "a:b:c"},
    {";;", ""},
    {"", ""},
    {"trailing:x;", "trailing:x"},
};

TEST(FileFilter, ParseFilterTexts)
{
    for (const auto& c : kSpecCases)
    {
        EXPECT_EQ(describe(kq::parseFileFilters(c.spec)), c.parsed) << c.spec;
    }
    const auto wav = kq::parseFileFilters("WAV audio:wav");
    ASSERT_EQ(wav.size(), 1u);
    EXPECT_EQ(wav[0].label, "WAV audio");
    EXPECT_EQ(wav[0].extensions, std::vector<std::string>{"wav"});
}

TEST(FileFilter, DialogListsMatchTheParsedFilters)
{
    for (const auto& c : kSpecCases)
    {
        kq::DialogFilter* list = kq::parseDialogFilters(c.spec);
        EXPECT_EQ(describe(list), c.parsed) << c.spec;
        kq::freeDialogFilters(list);
    }
    // A null spec yields a null list, and both free functions must accept null.
    EXPECT_EQ(kq::parseDialogFilters(nullptr), nullptr);
    kq::freeDialogFilters(nullptr);
    kq::freeDialogPatterns(nullptr);
}

TEST(FileFilter, DialogFilterText)
{
    struct Case
    {
        const char* spec;
        std::string text;
    } cases[] = {
        {"Preset files:kqpreset", std::string("Preset files\0*.kqpreset\0\0", 25)},
        {"A:a,b;B:c", std::string("A\0*.a;*.b\0B\0*.c\0\0", 17)},
        {"Empty:", std::string("Empty\0\0\0", 8)},
    };
    // Expected text per entry is label, NUL, then "*.ext" patterns joined by ';' and a NUL, with
    // one more NUL ending the whole list; for example "A:a,b;B:c" gives 2+8+2+4+1 = 17 bytes, and
    // an entry with no extensions still writes its empty pattern's NUL.
    for (const auto& c : cases)
    {
        kq::DialogFilter* list = kq::parseDialogFilters(c.spec);
        char buffer[kq::kDialogFilterTextBytes];
        // The returned size includes the final NUL, so it is the full length to compare against.
        const size_t size = kq::buildDialogFilterText(list, buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer, size), c.text) << c.spec;
        kq::freeDialogFilters(list);
    }
}

TEST(FileFilter, FilterTextNeverOverrunsItsBuffer)
{
    const std::string huge(5000, 'L');
    kq::DialogFilter* list = kq::parseDialogFilters(("A:a;" + huge + ":x;B:b").c_str());
    char buffer[kq::kDialogFilterTextBytes + 16];
    // '#' fill exposes any byte written at or past the size passed in.
    std::memset(buffer, '#', sizeof buffer);
    // The entry that cannot fit is left out whole; the others keep their order.
    size_t size = kq::buildDialogFilterText(list, buffer, kq::kDialogFilterTextBytes);
    EXPECT_EQ(std::string(buffer, size), std::string("A\0*.a\0B\0*.b\0\0", 13));
    EXPECT_EQ(buffer[kq::kDialogFilterTextBytes], '#');

    // Room for the first entry only (6 bytes + final NUL).
    std::memset(buffer, '#', sizeof buffer);
    // 8 bytes hold "A\0*.a\0" (6) plus the closing NUL (7); B's further 6 bytes would not fit, so
    // B is dropped.
    size = kq::buildDialogFilterText(list, buffer, 8);
    EXPECT_EQ(std::string(buffer, size), std::string("A\0*.a\0\0", 7));
    EXPECT_EQ(buffer[8], '#');

    // Too small for any entry, or for nothing at all: the result is 0.
    EXPECT_EQ(kq::buildDialogFilterText(list, buffer, 3), 0u);
    EXPECT_EQ(kq::buildDialogFilterText(list, buffer, 0), 0u);
    EXPECT_EQ(kq::buildDialogFilterText(nullptr, buffer, sizeof buffer), 0u);
    kq::freeDialogFilters(list);
}

} // namespace
