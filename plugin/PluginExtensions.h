#pragma once

// The static extension tables an instance hands out (shared by every
// instance) and the functions behind them. Each function finds its instance
// through plugin_data and fails quietly (false, 0, nothing) for a null record,
// null plugin_data or null out pointers; none throws.

#include "clap/ext/audio-ports.h"
#include "clap/ext/gui.h"
#include "clap/ext/note-ports.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/ext/timer-support.h"
#include "plugin/ClapExtensions.h"

// ---- "clap.params" (ParamsExtension.cpp) ----
extern const clap_plugin_params_t kParamsExtension;

// [main-thread] The host parameter count; 0 before init.
uint32_t paramsCount(const clap_plugin_t* plugin);
// [main-thread] Id, flags, path as name, module, range and default in host values.
bool paramsGetInfo(const clap_plugin_t* plugin, uint32_t index, clap_param_info_t* info);
// [main-thread] The current host value.
bool paramsGetValue(const clap_plugin_t* plugin, clap_id id, double* value);
// [main-thread] A list's item, a normalized parameter's real value with 3
// significant decimals (0 to 6 places), or "%.3f" of the value. A zero-sized
// buffer gets nothing and the result is false.
bool paramsValueToText(const clap_plugin_t* plugin, clap_id id, double value, char* display,
                       uint32_t size);
// [main-thread] A list's item text to its index; otherwise a number (leading
// white space allowed, nothing after it) read as a real value.
bool paramsTextToValue(const clap_plugin_t* plugin, clap_id id, const char* display, double* value);
// [audio-thread while active, main-thread otherwise] Parameter events in, the
// editor's queued changes out.
void paramsFlush(const clap_plugin_t* plugin, const clap_input_events_t* in,
                 const clap_output_events_t* out);

// ---- "clap.state" (RovovClapPluginState.cpp) ----
extern const clap_plugin_state_t kStateExtension;
bool stateSave(const clap_plugin_t* plugin, const clap_ostream_t* stream); // [main-thread]
bool stateLoad(const clap_plugin_t* plugin, const clap_istream_t* stream); // [main-thread]

// ---- "clap.audio-ports", "clap.note-ports", "clap.voice-info",
//      "clap.plugin-auv2-param-ordering/0" (PortsExtensions.cpp) ----
extern const clap_plugin_audio_ports_t kAudioPortsExtension;
extern const clap_plugin_note_ports_t kNotePortsExtension;
extern const clap_plugin_voice_info_t kVoiceInfoExtension;
extern const clap_plugin_auv2_param_ordering_t kAuv2ParamOrderingExtension;

uint32_t audioPortsCount(const clap_plugin_t* plugin, bool isInput); // 0 inputs, 2 outputs
// Output 0 "Front" (main), output 1 "Rear", two channels each, no in-place pair.
bool audioPortsGet(const clap_plugin_t* plugin, uint32_t index, bool isInput,
                   clap_audio_port_info_t* info);
uint32_t notePortsCount(const clap_plugin_t* plugin, bool isInput); // 1 input, 0 outputs
// Input 0 "MIDI Input": CLAP, MIDI and MPE dialects, MPE preferred.
bool notePortsGet(const clap_plugin_t* plugin, uint32_t index, bool isInput,
                  clap_note_port_info_t* info);
bool voiceInfoGet(const clap_plugin_t* plugin, clap_voice_info_t* info); // 8 voices, fixed
// order[i] = i when count is the host parameter count; false otherwise.
bool auv2ParamOrdering(const clap_plugin_t* plugin, uint64_t* order, uint64_t count);

// ---- "clap.gui" (GuiExtension.cpp): an X11 child window, never floating ----
extern const clap_plugin_gui_t kGuiExtension;

// ---- "clap.timer-support", plug-in side (RovovClapPlugin.cpp) ----
extern const clap_plugin_timer_support_t kTimerSupportExtension;
