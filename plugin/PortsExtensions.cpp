// The plug-in's fixed shape: audio ports, note ports, voice info and the AUv2
// parameter order. Constant tables; the records are written only on success.

#include <cstdio>
#include <cstring>

#include "plugin/PluginExtensions.h"
#include "plugin/RovovClapPlugin.h"

namespace
{

// One output port, given as a display name and a channel count.
struct OutputPort
{
    const char* name;
    uint32_t channels;
};

constexpr OutputPort kOutputPorts[] = {{"Front", 2}, {"Rear", 2}};
// Must equal the number of kOutputPorts entries, because audioPortsGet uses it as the bound for
// indexing that table.
constexpr uint32_t kOutputPortCount = 2;

} // namespace

const clap_plugin_audio_ports_t kAudioPortsExtension = {audioPortsCount, audioPortsGet};
const clap_plugin_note_ports_t kNotePortsExtension = {notePortsCount, notePortsGet};
const clap_plugin_voice_info_t kVoiceInfoExtension = {voiceInfoGet};
const clap_plugin_auv2_param_ordering_t kAuv2ParamOrderingExtension = {auv2ParamOrdering};

uint32_t audioPortsCount(const clap_plugin_t*, bool isInput)
{
    return isInput ? 0 : kOutputPortCount;
}

bool audioPortsGet(const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t* info)
{
    if (isInput || index >= kOutputPortCount || !info) return false;
    const OutputPort& port = kOutputPorts[index];
    // Port ids are simply the indices, 0 and 1.
    info->id = index;
    // snprintf cuts an overlong name to the field and always terminates it.
    std::snprintf(info->name, sizeof info->name, "%s", port.name);
    info->flags = index == 0 ? CLAP_AUDIO_PORT_IS_MAIN : 0;
    info->channel_count = port.channels;
    // Both entries have two channels, so both ports report stereo; the mono case applies only to a
    // one-channel entry.
    info->port_type = port.channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    // There are no input ports, so no port is paired in place.
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}

uint32_t notePortsCount(const clap_plugin_t*, bool isInput)
{
    return isInput ? 1 : 0;
}

bool notePortsGet(const clap_plugin_t*, uint32_t index, bool isInput, clap_note_port_info_t* info)
{
    // Only input 0 exists; an output query or any other index fails and leaves info untouched.
    if (!isInput || index != 0 || !info) return false;
    info->id = 0;
    info->supported_dialects =
        CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI | CLAP_NOTE_DIALECT_MIDI_MPE;
    info->preferred_dialect = CLAP_NOTE_DIALECT_MIDI_MPE;
    std::snprintf(info->name, sizeof info->name, "%s", "MIDI Input");
    return true;
}

bool voiceInfoGet(const clap_plugin_t*, clap_voice_info_t* info)
{
    if (!info) return false;
    // Count and capacity are both the engine's fixed voice count.
    info->voice_count = RodezEruvi::kNumVoices;
    info->voice_capacity = RodezEruvi::kNumVoices;
    info->flags = 0;
    return true;
}

bool auv2ParamOrdering(const clap_plugin_t* plugin, uint64_t* order, uint64_t count)
{
    const RovovClapPlugin* self = RovovClapPlugin::fromClap(plugin);
    // The host must ask for exactly the host parameter count; the order is then the identity,
    // matching the index order of paramsGetInfo.
    if (!self || !order || count != self->hostParams.size()) return false;
    for (uint64_t i = 0; i < count; ++i)
        order[i] = i;
    return true;
}
