// The one symbol the plug-in binary exports; everything behind it lives in
// the plug-in layer library.

#include "clap/entry.h"
#include "plugin/PluginEntry.h"

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {
    ROVOV_CLAP_VERSION_INIT,
    entryInit,
    entryDeinit,
    entryGetFactory,
};
