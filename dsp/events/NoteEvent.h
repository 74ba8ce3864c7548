#pragma once

// A timed performance event, 16 bytes, copied by value from the plug-in layer
// through kq::AudioContext into kq::EventConverter.

#include <cstdint>

namespace kq
{

struct NoteEvent
{
    // type codes; 2 and 3 are made only inside the converter, there is no 10
    static constexpr uint8_t kNoteOn = 1;         // number note, value pitch, value2 velocity 0..1
    static constexpr uint8_t kNoteOnTakeover = 2; // note on that takes over a sounding voice
    static constexpr uint8_t kNoteOffSustained = 3; // note off while the sustain pedal is down
    static constexpr uint8_t kNoteOff = 4;         // number note, value pitch, value2 velocity 0..1
    static constexpr uint8_t kSustainPedal = 5;    // value pedal position 0..1
    static constexpr uint8_t kController = 6;      // number controller, value 0..1
    static constexpr uint8_t kPitchBend = 7;       // value -1 to just below +1
    static constexpr uint8_t kPolyPressure = 8;    // number note, value 0..1
    static constexpr uint8_t kChannelPressure = 9; // value 0..1
    static constexpr uint8_t kNoteTuning = 11;     // number note, value offset in semitones
    static constexpr uint8_t kNotePressure = 12;   // number note, value 0..1
    static constexpr uint8_t kNoteBrightness = 13; // number note, value 0..1

    uint8_t type{0};
    uint8_t channel{0}; // MIDI channel 1..16, 0 when the source has none
    uint16_t number{0}; // note or controller number
    int32_t time{0};    // sample offset from the start of the current host block
    float value{0.f};
    float value2{0.f};
};

static_assert(sizeof(NoteEvent) == 16, "NoteEvent is a 16-byte record");

} // namespace kq
