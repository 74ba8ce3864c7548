/*
 * Holds the constant records of the plug-in's entry point and answers the host's factory queries.
 * The host gets a factory through entryGetFactory and reads the single descriptor at index 0. It
 * creates instances only for the matching id; each one is a RovovClapPlugin on the heap, returned
 * as its clap_plugin record. entryDeinit releases process-wide resources once the last instance is
 * gone.
 */
#include "plugin/PluginEntry.h"

#include <cstring>

#include "core/files/Clipboard.h"
#include "core/text/SymbolRegistry.h"
#include "plugin/RovovClapPlugin.h"

namespace
{

// The feature list ends with a null pointer, the form the descriptor's features field takes.
const char* const kFeatures[] = {"instrument", "synthesizer", "stereo", nullptr};

const clap_plugin_descriptor_t kDescriptor = {
    ROVOV_CLAP_VERSION_INIT,
    kRovovPluginId,
    "Rovov 2",
    "Revozur Labs",
    "https://revozur.example/rovov2",
    "",
    "",
    "2.0.3",
    "Polyphonic synthesizer",
    const_cast<const char**>(kFeatures),
};

const clap_plugin_factory_t kPluginFactory = {
    factoryGetPluginCount,
    factoryGetPluginDescriptor,
    factoryCreatePlugin,
};

const clap_plugin_factory_as_auv2_t kAuv2Factory = {
    "Zqvt",
    "Revozur Labs",
    auv2FactoryGetInfo,
};

const clap_plugin_entry_t kEntry = {
    ROVOV_CLAP_VERSION_INIT,
    entryInit,
    entryDeinit,
    entryGetFactory,
};

} // namespace

const clap_plugin_entry_t& rovovClapEntry()
{
    return kEntry;
}

const clap_plugin_descriptor_t& rovovDescriptor()
{
    return kDescriptor;
}

bool entryInit(const char*)
{
    return true;
}

void entryDeinit()
{
    // Every instance is gone by now (the host's promise): what the plug-in made
    // for the whole process goes too, so that unloading leaves nothing behind.
    // The shared timer driver went with the last instance; the symbol registry
    // itself goes with the library's static objects.
    kq::releasePlatformClipboard();
    kq::SymbolRegistry::instance().releaseRetiredTables();
}

const void* entryGetFactory(const char* factoryId)
{
    if (!factoryId) return nullptr;
    // Ids are compared as whole strings, and any other factory id gets null.
    if (std::strcmp(factoryId, CLAP_PLUGIN_FACTORY_ID) == 0) return &kPluginFactory;
    if (std::strcmp(factoryId, CLAP_PLUGIN_FACTORY_INFO_AUV2) == 0) return &kAuv2Factory;
    return nullptr;
}

uint32_t factoryGetPluginCount(const clap_plugin_factory_t*)
{
    return 1;
}

const clap_plugin_descriptor_t* factoryGetPluginDescriptor(const clap_plugin_factory_t*,
                                                           uint32_t index)
{
    return index == 0 ? &kDescriptor : nullptr;
}

const clap_plugin_t* factoryCreatePlugin(const clap_plugin_factory_t*, const clap_host_t* host,
                                         const char* pluginId)
{
    if (!host) return nullptr;
    // A host that reports major version 0 is refused.
    if (host->clap_version.major < 1) return nullptr;
    if (!pluginId || std::strcmp(pluginId, kRovovPluginId) != 0) return nullptr;
    try
    {
        // The instance is freed when the host calls destroy on the returned record. If the
        // constructor throws, the new-expression frees the memory and null is returned.
        auto* instance = new RovovClapPlugin(host, &kDescriptor);
        return instance->clapPlugin();
    }
    catch (...)
    {
        return nullptr;
    }
}

bool auv2FactoryGetInfo(const clap_plugin_factory_as_auv2_t*, uint32_t index,
                        clap_plugin_info_as_auv2_t* info)
{
    if (index != 0 || !info) return false;
    // Each code is copied as four characters without a terminator, then a zero is written at index
    // 4.
    std::memcpy(info->au_type, "aumu", 4);
    info->au_type[4] = 0;
    std::memcpy(info->au_subt, "Ov2s", 4);
    info->au_subt[4] = 0;
    return true;
}
