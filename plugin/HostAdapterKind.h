#pragma once

#include <cstdint>

// How the plug-in is hosted, found in the host's name. Handed to the editor.
enum class HostAdapterKind : int32_t
{
    kNone = 0,
    kAuv2 = 1, // "clap-as-auv2"
    kAuv3 = 2, // "clap-as-auv3"
    kVst3 = 3, // "clap-as-vst3"
    kAax = 4,  // "clap-as-aax"
};

// The first of the patterns "clap-as-auv2", "clap-as-auv3", "clap-as-vst3",
// "clap-as-aax" found in the name, ASCII letters compared without case; kNone
// for none, an empty name or null. [thread-safe]
HostAdapterKind hostAdapterKindFromName(const char* name);
