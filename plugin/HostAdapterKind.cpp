/*
 * Classifies the host by searching its name for each wrapper pattern in table order, so the first
 * listed pattern wins when several occur.
 */
#include "plugin/HostAdapterKind.h"

#include <cstring>

namespace
{

char lowerAscii(char c)
{
    // Only ASCII capitals are lowered; every other byte compares as it is.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool containsIgnoringCase(const char* text, const char* pattern)
{
    const size_t n = std::strlen(pattern);
    for (const char* p = text; *p; ++p)
    {
        size_t i = 0;
        // Only the text is lowered, so every pattern must be written in lowercase; "Clap-As-VST3
        // Wrapper" matches "clap-as-vst3".
        while (i < n && p[i] && lowerAscii(p[i]) == pattern[i])
            ++i;
        if (i == n) return true;
    }
    return false;
}

} // namespace

HostAdapterKind hostAdapterKindFromName(const char* name)
{
    if (!name || !*name) return HostAdapterKind::kNone;
    static constexpr struct
    {
        const char* pattern;
        HostAdapterKind kind;
    } kPatterns[] = {{"clap-as-auv2", HostAdapterKind::kAuv2},
                     {"clap-as-auv3", HostAdapterKind::kAuv3},
                     {"clap-as-vst3", HostAdapterKind::kVst3},
                     {"clap-as-aax", HostAdapterKind::kAax}};
    for (const auto& p : kPatterns)
        if (containsIgnoringCase(name, p.pattern)) return p.kind;
    return HostAdapterKind::kNone;
}
