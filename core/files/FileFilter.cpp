/*
 * Parses filter text into FileFilter entries and copies them into malloc'd singly linked
 * DialogFilter and DialogPattern lists for native dialogs. It also frees those lists and flattens
 * one into the NUL-separated text some system dialogs take. parseDialogFilters builds on
 * parseFileFilters. On every failure path it hands the partial list to freeDialogFilters.
 */
#include "core/files/FileFilter.h"

#include <cstdlib>
#include <cstring>

namespace kq
{

namespace
{
// Copies s.size() + 1 bytes from c_str, so the terminating NUL comes along. Returns null when
// malloc fails; callers release the copy with std::free.
char* copyString(const std::string& s)
{
    char* copy = static_cast<char*>(std::malloc(s.size() + 1));
    if (copy) std::memcpy(copy, s.c_str(), s.size() + 1);
    return copy;
}
} // namespace

std::vector<FileFilter> parseFileFilters(const std::string& spec)
{
    std::vector<FileFilter> filters;
    size_t start = 0;
    // Running while start <= size reads the entry after the last ';'. For "A:x;" the final start
    // equals the size and gives an empty entry, which is skipped.
    while (start <= spec.size())
    {
        size_t end = spec.find(';', start);
        if (end == std::string::npos) end = spec.size();
        const std::string entry = spec.substr(start, end - start);
        const size_t colon = entry.find(':');
        if (!entry.empty() && colon != std::string::npos)
        {
            FileFilter filter;
            filter.label = entry.substr(0, colon);
            size_t piece = colon + 1;
            while (piece <= entry.size())
            {
                size_t comma = entry.find(',', piece);
                if (comma == std::string::npos) comma = entry.size();
                // Empty pieces are dropped. "Img:png,,jpg," gives png and jpg, because the pieces
                // at ",," and after the trailing ',' have comma == piece.
                if (comma > piece) filter.extensions.push_back(entry.substr(piece, comma - piece));
                piece = comma + 1;
            }
            filters.push_back(std::move(filter));
        }
        start = end + 1;
    }
    return filters;
}

DialogFilter* parseDialogFilters(const char* spec)
{
    if (!spec) return nullptr;
    DialogFilter* head = nullptr;
    DialogFilter** tail = &head;
    for (const FileFilter& filter : parseFileFilters(spec))
    {
        // calloc leaves next, label and patterns zeroed, so freeing a half-built node only meets
        // null pointers, which std::free and the free loops pass over.
        auto* entry = static_cast<DialogFilter*>(std::calloc(1, sizeof(DialogFilter)));
        if (!entry)
        {
            freeDialogFilters(head);
            return nullptr;
        }
        *tail = entry;
        tail = &entry->next;
        entry->label = copyString(filter.label);
        if (!entry->label)
        {
            freeDialogFilters(head);
            return nullptr;
        }
        DialogPattern** patternTail = &entry->patterns;
        for (const std::string& extension : filter.extensions)
        {
            auto* pattern = static_cast<DialogPattern*>(std::calloc(1, sizeof(DialogPattern)));
            if (!pattern)
            {
                freeDialogFilters(head);
                return nullptr;
            }
            *patternTail = pattern;
            patternTail = &pattern->next;
            pattern->extension = copyString(extension);
            if (!pattern->extension)
            {
                freeDialogFilters(head);
                return nullptr;
            }
        }
    }
    return head;
}

void freeDialogPatterns(DialogPattern* patterns)
{
    while (patterns)
    {
        DialogPattern* next = patterns->next;
        std::free(patterns->extension);
        std::free(patterns);
        patterns = next;
    }
}

void freeDialogFilters(DialogFilter* filters)
{
    while (filters)
    {
        DialogFilter* next = filters->next;
        std::free(filters->label);
        freeDialogPatterns(filters->patterns);
        std::free(filters);
        filters = next;
    }
}

size_t buildDialogFilterText(const DialogFilter* filters, char* buffer, size_t capacity)
{
    if (!buffer || capacity == 0) return 0;
    size_t used = 0;
    std::string entry;
    for (const DialogFilter* f = filters; f; f = f->next)
    {
        entry.assign(f->label ? f->label : "");
        entry.push_back('\0');
        bool first = true;
        for (const DialogPattern* p = f->patterns; p; p = p->next)
        {
            if (!first) entry.push_back(';');
            first = false;
            entry += "*.";
            entry += p->extension ? p->extension : "";
        }
        entry.push_back('\0');
        // Room for this entry and the closing NUL.
        if (used + entry.size() + 1 > capacity) continue;
        std::memcpy(buffer + used, entry.data(), entry.size());
        used += entry.size();
    }
    if (used == 0) return 0;
    // This byte always fits, because each written entry left room for one more byte (used + size +
    // 1 <= capacity).
    buffer[used++] = '\0';
    return used;
}

} // namespace kq
