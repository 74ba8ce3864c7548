#pragma once

// The parts of the CLAP 1.2 interface that the installed CLAP 1.1 headers lack,
// laid out exactly as the published ABI: the host log, voice info and the two
// AUv2 tables that clap-wrapper reads. Plus the version this plug-in reports.

#include <stdint.h>

#include "clap/plugin.h"
#include "clap/version.h"

// The CLAP version the entry and the descriptor report.
#define ROVOV_CLAP_VERSION_INIT                                                                    \
    {                                                                                              \
        1u, 2u, 10u                                                                                \
    }

#ifdef __cplusplus
extern "C"
{
#endif

    // ---- clap.log ----

    static CLAP_CONSTEXPR const char CLAP_EXT_LOG[] = "clap.log";

    enum
    {
        CLAP_LOG_DEBUG = 0,
        CLAP_LOG_INFO = 1,
        CLAP_LOG_WARNING = 2,
        CLAP_LOG_ERROR = 3,
        CLAP_LOG_FATAL = 4,
        CLAP_LOG_HOST_MISBEHAVING = 5,
        CLAP_LOG_PLUGIN_MISBEHAVING = 6,
    };
    typedef int32_t clap_log_severity;

    typedef struct clap_host_log
    {
        // [thread-safe]
        void(CLAP_ABI* log)(const clap_host_t* host, clap_log_severity severity, const char* msg);
    } clap_host_log_t;

    // ---- clap.voice-info ----

    static CLAP_CONSTEXPR const char CLAP_EXT_VOICE_INFO[] = "clap.voice-info";

    enum
    {
        CLAP_VOICE_INFO_SUPPORTS_OVERLAPPING_NOTES = 1 << 0,
    };

    typedef struct clap_voice_info
    {
        uint32_t voice_count;
        uint32_t voice_capacity;
        uint64_t flags;
    } clap_voice_info_t;

    typedef struct clap_plugin_voice_info
    {
        // [main-thread && active]
        bool(CLAP_ABI* get)(const clap_plugin_t* plugin, clap_voice_info_t* info);
    } clap_plugin_voice_info_t;

    typedef struct clap_host_voice_info
    {
        // [main-thread]
        void(CLAP_ABI* changed)(const clap_host_t* host);
    } clap_host_voice_info_t;

    // ---- AUv2 information of the plug-in factory (clap-wrapper) ----

    static CLAP_CONSTEXPR const char CLAP_PLUGIN_FACTORY_INFO_AUV2[] =
        "clap.plugin-factory-info-as-auv2.draft0";

    typedef struct clap_plugin_info_as_auv2
    {
        char au_type[5]; // four characters and a zero byte, "aumu" for an instrument
        char au_subt[5]; // four characters and a zero byte
    } clap_plugin_info_as_auv2_t;

    typedef struct clap_plugin_factory_as_auv2
    {
        const char* manufacturer_code; // four characters
        const char* manufacturer_name;
        bool(CLAP_ABI* get_auv2_info)(const struct clap_plugin_factory_as_auv2* factory,
                                      uint32_t index, clap_plugin_info_as_auv2_t* info);
    } clap_plugin_factory_as_auv2_t;

    // ---- AUv2 parameter ordering (clap-wrapper) ----

    static CLAP_CONSTEXPR const char CLAP_EXT_AUV2_PARAM_ORDERING[] =
        "clap.plugin-auv2-param-ordering/0";

    typedef struct clap_plugin_auv2_param_ordering
    {
        // Fills order[0 .. count) with host parameter indices in display order.
        // [main-thread]
        bool(CLAP_ABI* get_param_ordering)(const clap_plugin_t* plugin, uint64_t* order,
                                           uint64_t count);
    } clap_plugin_auv2_param_ordering_t;

#ifdef __cplusplus
}
#endif
