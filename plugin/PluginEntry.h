#pragma once

// The constant records behind the exported `clap_entry`: the entry functions,
// the plug-in factory with its one descriptor and the AUv2 information table.
// No state of their own; every function may be called from any thread.

#include "clap/entry.h"
#include "clap/plugin-factory.h"
#include "plugin/ClapExtensions.h"

inline constexpr const char kRovovPluginId[] = "Rovov 2-id";

// The record the plug-in binary exports as `clap_entry`.
const clap_plugin_entry_t& rovovClapEntry();
// The one descriptor every instance points at.
const clap_plugin_descriptor_t& rovovDescriptor();

// Entry functions.
bool entryInit(const char* pluginPath); // true; the path is not used
void entryDeinit();
// The plug-in factory for "clap.plugin-factory", the AUv2 table for
// "clap.plugin-factory-info-as-auv2.draft0", null otherwise.
const void* entryGetFactory(const char* factoryId);

// Plug-in factory.
uint32_t factoryGetPluginCount(const clap_plugin_factory_t* factory);
const clap_plugin_descriptor_t* factoryGetPluginDescriptor(const clap_plugin_factory_t* factory,
                                                           uint32_t index);
// A new instance, or null for a null host, a host older than CLAP 1, a null id
// or any id but "Rovov 2-id".
const clap_plugin_t* factoryCreatePlugin(const clap_plugin_factory_t* factory,
                                         const clap_host_t* host, const char* pluginId);

// AUv2 table: type "aumu" and subtype "Ov2s" for index 0.
bool auv2FactoryGetInfo(const clap_plugin_factory_as_auv2_t* factory, uint32_t index,
                        clap_plugin_info_as_auv2_t* info);
