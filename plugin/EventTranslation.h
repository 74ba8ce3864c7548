#pragma once

// Translation of the host's note and MIDI events into the engine's 16-byte
// kq::NoteEvent records. Pure functions; every event is checked against its
// declared size before any field past the header is read.
// [audio-thread] (also callable anywhere: no state, no allocation)

#include "clap/events.h"
#include "dsp/events/NoteEvent.h"
#include "synth/engine/RodezEruvi.h"

// 1/127 as a 32-bit float (0.007874016).
inline constexpr float kMidiValueScale = 1.f / 127.f;

// The note event for a host event, or false when the event makes none:
// - NOTE_ON / NOTE_OFF with key 0..127 and channel 0..15: type 1 / 4, channel
//   + 1, number and value the key, value2 the velocity (limited to 0..1, NaN 0);
// - NOTE_EXPRESSION with key 0..127 and channel below 16 (negative: none):
//   TUNING 11, BRIGHTNESS 13, PRESSURE 12, others dropped; a value that is not
//   finite is dropped;
// - MIDI by the status byte (see translateMidiMessage);
// - anything else (parameters included): false.
bool translateNoteEvent(const clap_event_header_t* header, kq::NoteEvent& out);

// The note event of one raw MIDI message at a time, channel (status & 15) + 1:
// 0x90 with velocity > 0 note on, 0x80 or 0x90 with 0 note off (value2 d2/127),
// 0xA0 poly pressure, 0xB0 64 sustain pedal, other 0xB0 controller, 0xD0
// channel pressure (d1/127), 0xE0 bend ((d2·128 + d1) − 8192)/8192; program
// change, system messages and data bytes make none.
bool translateMidiMessage(const uint8_t data[3], uint32_t time, kq::NoteEvent& out);

// The raw MIDI bytes of a core-space MIDI event, or false.
bool readMidiEvent(const clap_event_header_t* header, HostMidiMessage& out);

// The parameter event of the core space with a finite value, or null.
const clap_event_param_value_t* asParamValueEvent(const clap_event_header_t* header);
