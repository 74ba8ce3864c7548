#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kq
{

// File-type filters of the file dialogs, written as one filter text: entries separated
// by ';', each a label, ':', and extensions without the dot separated by ','
// ("Preset files:kqpreset", "Images:png,jpg").

// One parsed entry.
struct FileFilter
{
    std::string label;
    std::vector<std::string> extensions;
};

// The entries in order. An empty entry or one without ':' is skipped; empty extensions are
// skipped; an entry may end up with no extension.
std::vector<FileFilter> parseFileFilters(const std::string& spec);

// The filter list handed to a native dialog: malloc'd blocks and strings, freed as a whole with
// freeDialogFilters.
struct DialogPattern
{
    char* extension;
    DialogPattern* next;
};

struct DialogFilter
{
    char* label;
    DialogPattern* patterns;
    DialogFilter* next;
};

// The dialog filter list of a NUL-terminated filter text, parsed as parseFileFilters does, so
// entries without a label and ':' are skipped. Null for a null or empty filter text, when no
// entry is left, or when memory runs out.
DialogFilter* parseDialogFilters(const char* spec);

// Free a list with every label, pattern and string in it; null is accepted.
void freeDialogFilters(DialogFilter* filters);
void freeDialogPatterns(DialogPattern* patterns);

// Size of the buffer that holds a dialog's filter text.
constexpr size_t kDialogFilterTextBytes = 4096;

// Writes the filter text of a system dialog: per entry its label, NUL, its patterns "*.ext"
// joined by ';', NUL; after the last entry one more NUL. Entries that would not fit in the
// capacity are left out whole. Returns the bytes written including the final NUL, 0 when not
// even the final NUL fits or no entry fits.
size_t buildDialogFilterText(const DialogFilter* filters, char* buffer, size_t capacity);

} // namespace kq
