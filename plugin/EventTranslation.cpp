/*
 * Turns host CLAP events and raw three-byte MIDI into kq::NoteEvent records, checking each
 * record's declared size, event space and value ranges before reading its fields.
 * translateNoteEvent dispatches on the event type, sending note and expression events to the
 * helpers and MIDI events through readMidiEvent and translateMidiMessage. asParamValueEvent
 * separately picks out parameter changes. A false return means the event yields no note event.
 */
#include "plugin/EventTranslation.h"

#include <cmath>

namespace
{

// The size is read first: a record declaring less than a header may end before
// the header's other fields.
bool isCoreEvent(const clap_event_header_t* header, uint16_t type, size_t size)
{
    return header && header->size >= size && header->space_id == CLAP_CORE_EVENT_SPACE_ID &&
           header->type == type;
}

float unitVelocity(double v)
{
    // Velocity 1.5 becomes 1; -0.2 and NaN become 0.
    if (!(v > 0.)) return 0.f; // NaN included
    return v >= 1. ? 1.f : static_cast<float>(v);
}

bool noteEvent(const clap_event_header_t* header, uint8_t type, kq::NoteEvent& out)
{
    const auto* e = reinterpret_cast<const clap_event_note_t*>(header);
    // A negative key or channel, the CLAP wildcard, is rejected for note on and off, as is
    // anything past MIDI's ranges.
    if (e->key < 0 || e->key > 127 || e->channel < 0 || e->channel > 15) return false;
    out = kq::NoteEvent{};
    out.type = type;
    // Channels become 1-based: CLAP channel 0 is stored as 1.
    out.channel = static_cast<uint8_t>(e->channel + 1);
    out.number = static_cast<uint16_t>(e->key);
    // Clamps the sample offset to the int32 maximum so a large time cannot wrap negative.
    out.time = static_cast<int32_t>(header->time > 0x7fffffffu ? 0x7fffffffu : header->time);
    out.value = static_cast<float>(e->key);
    out.value2 = unitVelocity(e->velocity);
    return true;
}

bool expressionEvent(const clap_event_header_t* header, kq::NoteEvent& out)
{
    const auto* e = reinterpret_cast<const clap_event_note_expression_t*>(header);
    // Unlike notes, a negative channel is accepted here and stored as channel 0.
    if (e->key < 0 || e->key > 127 || e->channel >= 16) return false;
    uint8_t type = 0;
    switch (e->expression_id)
    {
    case CLAP_NOTE_EXPRESSION_TUNING:
        type = kq::NoteEvent::kNoteTuning;
        break;
    case CLAP_NOTE_EXPRESSION_BRIGHTNESS:
        type = kq::NoteEvent::kNoteBrightness;
        break;
    case CLAP_NOTE_EXPRESSION_PRESSURE:
        type = kq::NoteEvent::kNotePressure;
        break;
    default:
        return false;
    }
    // Checked only after the expression type is known, so unknown expressions are rejected first.
    if (!std::isfinite(e->value)) return false;
    out = kq::NoteEvent{};
    out.type = type;
    out.channel = e->channel >= 0 ? static_cast<uint8_t>(e->channel + 1) : 0;
    out.number = static_cast<uint16_t>(e->key);
    out.time = static_cast<int32_t>(header->time > 0x7fffffffu ? 0x7fffffffu : header->time);
    out.value = static_cast<float>(e->value);
    return true;
}

} // namespace

bool translateMidiMessage(const uint8_t data[3], uint32_t time, kq::NoteEvent& out)
{
    const uint8_t status = data[0];
    // Accepts only channel-voice status bytes; system messages and data bytes in the status
    // position are rejected.
    if (status < 0x80 || status > 0xEF) return false;
    const uint8_t d1 = data[1] & 0x7f;
    // Masks stray high bits so no data value exceeds 127.
    const uint8_t d2 = data[2] & 0x7f;
    out = kq::NoteEvent{};
    out.channel = static_cast<uint8_t>((status & 0x0F) + 1);
    out.time = static_cast<int32_t>(time > 0x7fffffffu ? 0x7fffffffu : time);
    switch (status & 0xF0)
    {
    case 0x90:
        // Following the MIDI convention, a note-on with velocity 0 is treated as a note-off.
        out.type = d2 > 0 ? kq::NoteEvent::kNoteOn : kq::NoteEvent::kNoteOff;
        out.number = d1;
        out.value = static_cast<float>(d1);
        out.value2 = static_cast<float>(d2) * kMidiValueScale;
        return true;
    case 0x80:
        out.type = kq::NoteEvent::kNoteOff;
        out.number = d1;
        out.value = static_cast<float>(d1);
        out.value2 = static_cast<float>(d2) * kMidiValueScale;
        return true;
    case 0xA0:
        out.type = kq::NoteEvent::kPolyPressure;
        out.number = d1;
        out.value = static_cast<float>(d2) * kMidiValueScale;
        return true;
    case 0xB0:
        if (d1 == 64)
        {
            out.type = kq::NoteEvent::kSustainPedal;
            out.number = 0;
        }
        else
        {
            out.type = kq::NoteEvent::kController;
            out.number = d1;
        }
        out.value = static_cast<float>(d2) * kMidiValueScale;
        return true;
    case 0xD0:
        out.type = kq::NoteEvent::kChannelPressure;
        out.value = static_cast<float>(d1) * kMidiValueScale;
        return true;
    case 0xE0:
        // 14-bit bend centred on 8192, scaled by 2^-13: -1 .. 8191/8192
        out.type = kq::NoteEvent::kPitchBend;
        // Example: d2 0x40 and d1 0 give 8192, so 0; d1 and d2 both 0 give -1.
        out.value = static_cast<float>((d2 * 128 + d1) - 8192) * (1.f / 8192.f);
        return true;
    default: // 0xC0 program change: taken by the engine's MIDI scan
        return false;
    }
}

bool readMidiEvent(const clap_event_header_t* header, HostMidiMessage& out)
{
    // The bytes are copied unmasked; translateMidiMessage masks the data bytes.
    if (!isCoreEvent(header, CLAP_EVENT_MIDI, sizeof(clap_event_midi_t))) return false;
    const auto* e = reinterpret_cast<const clap_event_midi_t*>(header);
    out.data[0] = e->data[0];
    out.data[1] = e->data[1];
    out.data[2] = e->data[2];
    return true;
}

bool translateNoteEvent(const clap_event_header_t* header, kq::NoteEvent& out)
{
    // The size check comes first so that space_id and type are read only from a complete header.
    if (!header || header->size < sizeof(clap_event_header_t) ||
        header->space_id != CLAP_CORE_EVENT_SPACE_ID)
        return false;
    switch (header->type)
    {
    case CLAP_EVENT_NOTE_ON:
        return header->size >= sizeof(clap_event_note_t) &&
               noteEvent(header, kq::NoteEvent::kNoteOn, out);
    case CLAP_EVENT_NOTE_OFF:
        return header->size >= sizeof(clap_event_note_t) &&
               noteEvent(header, kq::NoteEvent::kNoteOff, out);
    case CLAP_EVENT_NOTE_EXPRESSION:
        return header->size >= sizeof(clap_event_note_expression_t) && expressionEvent(header, out);
    case CLAP_EVENT_MIDI:
    {
        HostMidiMessage m;
        // The event's time is passed on, and translateMidiMessage clamps it.
        return readMidiEvent(header, m) && translateMidiMessage(m.data, header->time, out);
    }
    default:
        return false;
    }
}

const clap_event_param_value_t* asParamValueEvent(const clap_event_header_t* header)
{
    if (!isCoreEvent(header, CLAP_EVENT_PARAM_VALUE, sizeof(clap_event_param_value_t)))
        return nullptr;
    const auto* e = reinterpret_cast<const clap_event_param_value_t*>(header);
    // A non-finite value gives null, the same result as an event that is not a parameter change.
    return std::isfinite(e->value) ? e : nullptr;
}
