/*
 * Builds CLAP event lists and byte streams for a test host, and turns timed phrases into per-block
 * event lists for rendering. Every event is kept as a copy of its raw record in a vector of 64-bit
 * words, so its bytes stay aligned for reading back as any CLAP event struct. InputEvents and
 * OutputEvents hand these to the plug-in through CLAP's C callbacks, which find the object again
 * through the list's ctx. Phrase keeps events sorted by absolute sample time, and PhraseRenderer
 * walks that list block by block, rewriting each copy's time relative to the block start before
 * calling PluginInstance::process. The memory streams can cap each call to a chunk size, and the
 * output stream can refuse bytes beyond a limit.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/TestHost.h"

namespace testhost
{

namespace
{

// Rounds the size up to whole 64-bit words and zeroes the tail, e.g. size 20 gives 3 words (24
// bytes). Exactly header->size bytes are copied, so the header must describe the whole record.
std::vector<uint64_t> copyRecord(const clap_event_header_t* header)
{
    std::vector<uint64_t> record((header->size + 7) / 8, 0);
    std::memcpy(record.data(), header, header->size);
    return record;
}

// A spaceId of 0 is CLAP's core event space, which every note, MIDI and parameter record here uses
// unless a caller passes another.
clap_event_header_t headerOf(uint32_t size, uint32_t time, uint16_t type, uint16_t spaceId = 0)
{
    clap_event_header_t h{};
    h.size = size;
    h.time = time;
    h.space_id = spaceId;
    h.type = type;
    return h;
}

// Note records always go to port 0. Phrase passes noteId -1, CLAP's wildcard for "no particular
// note id".
clap_event_note_t noteRecord(uint16_t type, uint32_t time, int16_t key, double velocity,
                             int16_t channel, int32_t noteId)
{
    clap_event_note_t e{};
    e.header = headerOf(sizeof(e), time, type);
    e.note_id = noteId;
    e.port_index = 0;
    e.channel = channel;
    e.key = key;
    e.velocity = velocity;
    return e;
}

clap_event_midi_t midiRecord(uint32_t time, uint8_t status, uint8_t d1, uint8_t d2)
{
    clap_event_midi_t e{};
    e.header = headerOf(sizeof(e), time, CLAP_EVENT_MIDI);
    e.port_index = 0;
    e.data[0] = status;
    e.data[1] = d1;
    e.data[2] = d2;
    return e;
}

// Note id, port, channel and key are all -1 (CLAP wildcards), so the value applies to the
// parameter as a whole rather than to one note.
clap_event_param_value_t paramRecord(uint32_t time, clap_id id, double value, void* cookie,
                                     uint16_t spaceId)
{
    clap_event_param_value_t e{};
    e.header = headerOf(sizeof(e), time, CLAP_EVENT_PARAM_VALUE, spaceId);
    e.param_id = id;
    e.cookie = cookie;
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    return e;
}

} // namespace

// ---- InputEvents ----

InputEvents::InputEvents()
{
    // The static callbacks cast ctx back to this object, so the list is only usable while the
    // object stays at this address.
    mList.ctx = this;
    mList.size = sizeOf;
    mList.get = get;
}

uint32_t InputEvents::sizeOf(const clap_input_events_t* list)
{
    return static_cast<uint32_t>(static_cast<const InputEvents*>(list->ctx)->mEvents.size());
}

// Returns nullptr both for indices past the end and for slots added by nullEntry, which size still
// counts.
const clap_event_header_t* InputEvents::get(const clap_input_events_t* list, uint32_t index)
{
    const auto* self = static_cast<const InputEvents*>(list->ctx);
    if (index >= self->mEvents.size() || self->mEvents[index].empty()) return nullptr;
    return reinterpret_cast<const clap_event_header_t*>(self->mEvents[index].data());
}

void InputEvents::noteOn(uint32_t time, int16_t key, double velocity, int16_t channel,
                         int32_t noteId)
{
    const clap_event_note_t e =
        noteRecord(CLAP_EVENT_NOTE_ON, time, key, velocity, channel, noteId);
    raw(&e.header);
}

void InputEvents::noteOff(uint32_t time, int16_t key, double velocity, int16_t channel,
                          int32_t noteId)
{
    const clap_event_note_t e =
        noteRecord(CLAP_EVENT_NOTE_OFF, time, key, velocity, channel, noteId);
    raw(&e.header);
}

void InputEvents::noteExpression(uint32_t time, int32_t expression, int16_t key, int16_t channel,
                                 double value)
{
    clap_event_note_expression_t e{};
    e.header = headerOf(sizeof(e), time, CLAP_EVENT_NOTE_EXPRESSION);
    e.expression_id = expression;
    e.note_id = -1;
    e.port_index = 0;
    e.channel = channel;
    e.key = key;
    e.value = value;
    raw(&e.header);
}

void InputEvents::midi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2)
{
    const clap_event_midi_t e = midiRecord(time, status, data1, data2);
    raw(&e.header);
}

void InputEvents::paramValue(uint32_t time, clap_id id, double value, void* cookie,
                             uint16_t spaceId)
{
    const clap_event_param_value_t e = paramRecord(time, id, value, cookie, spaceId);
    raw(&e.header);
}

void InputEvents::raw(const clap_event_header_t* header)
{
    mEvents.push_back(copyRecord(header));
}

void InputEvents::nullEntry()
{
    mEvents.emplace_back();
}

// stable_sort keeps events of equal time in insertion order. Null entries count as time 0 and move
// to the front.
void InputEvents::sortByTime()
{
    auto timeOf = [](const std::vector<uint64_t>& r)
    { return r.empty() ? 0u : reinterpret_cast<const clap_event_header_t*>(r.data())->time; };
    std::stable_sort(mEvents.begin(), mEvents.end(),
                     [&](const auto& a, const auto& b) { return timeOf(a) < timeOf(b); });
}

// ---- OutputEvents ----

OutputEvents::OutputEvents(bool accept) : mAccept(accept)
{
    mList.ctx = this;
    mList.try_push = tryPush;
}

// There is no range check here, so i must be below the number of pushed events.
const clap_event_header_t* OutputEvents::at(size_t i) const
{
    return reinterpret_cast<const clap_event_header_t*>(mEvents[i].data());
}

// Refuses every push when built with accept false, and refuses null events. Otherwise the event is
// copied, so the plug-in's own buffer need not outlive the call.
bool OutputEvents::tryPush(const clap_output_events_t* list, const clap_event_header_t* event)
{
    auto* self = static_cast<OutputEvents*>(list->ctx);
    if (!self->mAccept || !event) return false;
    self->mEvents.push_back(copyRecord(event));
    return true;
}

// ---- streams ----

MemoryOStream::MemoryOStream(size_t chunk, size_t failAfter) : mChunk(chunk), mFailAfter(failAfter)
{
    mStream.ctx = this;
    mStream.write = write;
}

// Once mFailAfter bytes are held, every call returns -1. Before that, each call takes at most
// mChunk bytes (0 means no cap) and never goes past mFailAfter. Example: chunk 4, failAfter 10, 8
// bytes held, 6 offered: 2 bytes are taken, and the next call returns -1.
int64_t MemoryOStream::write(const clap_ostream_t* stream, const void* buffer, uint64_t size)
{
    auto* self = static_cast<MemoryOStream*>(stream->ctx);
    if (self->bytes.size() >= self->mFailAfter) return -1;
    uint64_t n = size;
    if (self->mChunk) n = std::min<uint64_t>(n, self->mChunk);
    n = std::min<uint64_t>(n, self->mFailAfter - self->bytes.size());
    const auto* b = static_cast<const uint8_t*>(buffer);
    self->bytes.insert(self->bytes.end(), b, b + n);
    return static_cast<int64_t>(n);
}

MemoryIStream::MemoryIStream(std::vector<uint8_t> data, size_t chunk)
    : mData(std::move(data)), mChunk(chunk)
{
    mStream.ctx = this;
    mStream.read = read;
}

// Returns at most size bytes from the current position, capped by mChunk when it is nonzero. At
// the end it returns 0 and the position stays put.
int64_t MemoryIStream::read(const clap_istream_t* stream, void* buffer, uint64_t size)
{
    auto* self = static_cast<MemoryIStream*>(stream->ctx);
    uint64_t n = std::min<uint64_t>(size, self->mData.size() - self->mPosition);
    if (self->mChunk) n = std::min<uint64_t>(n, self->mChunk);
    if (n) std::memcpy(buffer, self->mData.data() + self->mPosition, n);
    self->mPosition += n;
    return static_cast<int64_t>(n);
}

// ---- phrases ----

void Phrase::add(uint64_t time, const clap_event_header_t* header)
{
    // upper_bound places the event after any already held at the same time, so equal times keep
    // the order of the add calls. A note-off and a later note-on at one frame therefore stay
    // off-then-on.
    TimedEvent e{time, copyRecord(header)};
    const auto at = std::upper_bound(mEvents.begin(), mEvents.end(), time,
                                     [](uint64_t t, const TimedEvent& x) { return t < x.time; });
    mEvents.insert(at, std::move(e));
}

void Phrase::note(uint64_t start, uint64_t length, int16_t key, double velocity, int16_t channel)
{
    // Header times are left 0 here: the absolute frame lives in TimedEvent, and the renderer
    // writes the block-relative offset into a copy.
    const clap_event_note_t on = noteRecord(CLAP_EVENT_NOTE_ON, 0, key, velocity, channel, -1);
    const clap_event_note_t off = noteRecord(CLAP_EVENT_NOTE_OFF, 0, key, 0., channel, -1);
    add(start, &on.header);
    add(start + length, &off.header);
}

void Phrase::midi(uint64_t time, uint8_t status, uint8_t data1, uint8_t data2)
{
    const clap_event_midi_t e = midiRecord(0, status, data1, data2);
    add(time, &e.header);
}

void Phrase::param(uint64_t time, clap_id id, double value)
{
    const clap_event_param_value_t e = paramRecord(0, id, value, nullptr, 0);
    add(time, &e.header);
}

// Both halves are already sorted. inplace_merge is stable, so at equal times this phrase's events
// stay ahead of other's.
void Phrase::append(const Phrase& other)
{
    const auto middle = static_cast<std::ptrdiff_t>(mEvents.size());
    mEvents.insert(mEvents.end(), other.mEvents.begin(), other.mEvents.end());
    std::inplace_merge(mEvents.begin(), mEvents.begin() + middle, mEvents.end(),
                       [](const TimedEvent& a, const TimedEvent& b) { return a.time < b.time; });
}

// This is the time of the last event, e.g. the last note-off, not the end of any sound after it.
uint64_t Phrase::length() const
{
    return mEvents.empty() ? 0 : mEvents.back().time;
}

PhraseRenderer::PhraseRenderer(PluginInstance& instance, const Phrase& phrase, uint32_t blockSize,
                               const clap_event_transport_t* transport)
    : mInstance(instance), mPhrase(phrase), mTransport(transport), mBlockSize(blockSize)
{
}

// Takes every event that falls before the end of this block, each copied so the phrase itself
// never changes. Example: position 512, n 256, an event at 700 goes in at offset 188. An event
// already behind the position goes in at offset 0. No output event list is passed.
clap_process_status PhraseRenderer::renderBlock(uint32_t frames)
{
    const uint32_t n = std::min(frames, mBlockSize);
    const std::vector<TimedEvent>& events = mPhrase.events();
    mIn.clear();
    while (mNext < events.size() && events[mNext].time < mPosition + n)
    {
        std::vector<uint64_t> record = events[mNext].record;
        auto* header = reinterpret_cast<clap_event_header_t*>(record.data());
        header->time =
            static_cast<uint32_t>(events[mNext].time < mPosition ? 0 : events[mNext].time - mPosition);
        mIn.raw(header);
        ++mNext;
    }
    const clap_process_status status = mInstance.process(n, &mIn, nullptr, mTransport);
    // The position advances by n whatever status the plug-in returns.
    mPosition += n;
    return status;
}

// Returns four channels of frames samples, all silent when blockSize is 0. The last block is
// shortened: 1000 frames at block 256 render 256, 256, 256 and 232. The whole of each
// instance.outputs buffer is copied at the block's start, so each buffer's length has to match the
// block just rendered.
std::vector<std::vector<float>> renderPhrase(PluginInstance& instance, const Phrase& phrase,
                                             uint32_t blockSize, uint64_t frames,
                                             const clap_event_transport_t* transport)
{
    std::vector<std::vector<float>> result(4, std::vector<float>(frames, 0.f));
    if (blockSize == 0) return result;
    PhraseRenderer renderer(instance, phrase, blockSize, transport);
    while (renderer.position() < frames)
    {
        const uint64_t start = renderer.position();
        renderer.renderBlock(static_cast<uint32_t>(std::min<uint64_t>(blockSize, frames - start)));
        for (size_t c = 0; c < 4; ++c)
            std::copy(instance.outputs[c].begin(), instance.outputs[c].end(),
                      result[c].begin() + static_cast<std::ptrdiff_t>(start));
    }
    return result;
}

Phrase makeDemoPhrase(double sampleRate, clap_id automationId, clap_id gainId)
{
    Phrase p;
    // Seconds to frames, rounded: at 48000 Hz, 1.5 s gives 72000.
    auto at = [sampleRate](double seconds)
    { return static_cast<uint64_t>(std::llround(seconds * sampleRate)); };

    if (gainId != CLAP_INVALID_ID) p.param(0, gainId, kDemoGainDb);

    // Chords of CLAP notes on channel 0.
    const int16_t chords[3][3] = {{57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    // Three chords start at 0, 1.5 and 3 s and last 1.3 s each, with velocities 0.7, 0.8 and 0.9
    // across each chord's three keys.
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k)
            p.note(at(1.5 * c), at(1.3), chords[c][k], 0.7 + 0.1 * k);

    // A melody of MIDI notes on channel 2.
    const uint8_t melody[] = {69, 72, 76, 74, 72, 71, 72, 76};
    for (int i = 0; i < 8; ++i)
    {
        // Status 0x91/0x81 is note-on/off in the low nibble 1. Eight notes start every 0.5 s from
        // 0.25 s, and each is released 0.4 s later.
        p.midi(at(0.25 + 0.5 * i), 0x91, melody[i], 100);
        p.midi(at(0.25 + 0.5 * i + 0.4), 0x81, melody[i], 0);
    }

    // The mod wheel up and down.
    for (int i = 0; i <= 40; ++i)
    {
        // CC 1 every 0.1 s: x climbs from 0 to 1 over i = 0..20 and falls back to 0 at i = 40,
        // e.g. i = 10 sends lround(63.5) = 64.
        const double x = i <= 20 ? i / 20.0 : (40 - i) / 20.0;
        p.midi(at(0.1 * i), 0xB0, 1, static_cast<uint8_t>(std::lround(127 * x)));
    }

    // A closing chord.
    for (int16_t key : {45, 57, 64, 69})
        p.note(at(4.5), at(1.2), key, 0.8);

    // 61 values at 0.1 s steps over 0..6 s, each 3·sin²(0.15 i), so between 0 and 3, e.g. i = 10
    // gives about 2.985.
    if (automationId != CLAP_INVALID_ID)
        for (int i = 0; i <= 60; ++i)
            p.param(at(0.1 * i), automationId, 3.0 * std::sin(i * 0.15) * std::sin(i * 0.15));
    return p;
}

// Every file message goes through unchanged at its time. Note-ons still unmatched and sustain
// pedals still down at the file's end tick get a note-off (velocity 0x40) or a pedal release
// there, so nothing is left held when the phrase ends.
Phrase makeMidiPhrase(const MidiFile& file, double sampleRate)
{
    Phrase p;
    auto at = [&](uint64_t tick)
    { return static_cast<uint64_t>(std::llround(file.seconds(tick) * sampleRate)); };

    // Note-ons not yet matched by a note-off, per channel and key, and the
    // sustain pedal per channel.
    std::vector<uint16_t> held(16 * 128, 0);
    bool pedal[16] = {};
    for (const MidiMessage& m : file.messages())
    {
        const int channel = m.status & 0x0F;
        switch (m.status & 0xF0)
        {
        // Counts per channel and key, so a key struck twice before release needs two note-offs to
        // reach 0.
        case 0x90: ++held[static_cast<size_t>(channel * 128 + m.data1)]; break;
        case 0x80:
        {
            uint16_t& h = held[static_cast<size_t>(channel * 128 + m.data1)];
            // An unmatched note-off leaves the count at 0 instead of wrapping.
            if (h) --h;
            break;
        }
        case 0xB0:
            // Controller 64 is the sustain pedal. A value of 64 or more means down.
            if (m.data1 == 64) pedal[channel] = m.data2 >= 64;
            break;
        default: break;
        }
        p.midi(at(m.tick), m.status, m.data1, m.data2);
    }
    // The closing messages land at the same frame as any final file messages and, through
    // Phrase::add, after them.
    const uint64_t end = at(file.endTick());
    for (int channel = 0; channel < 16; ++channel)
    {
        for (int key = 0; key < 128; ++key)
            for (uint16_t h = held[static_cast<size_t>(channel * 128 + key)]; h > 0; --h)
                p.midi(end, static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0x40);
        if (pedal[channel]) p.midi(end, static_cast<uint8_t>(0xB0 | channel), 64, 0);
    }
    return p;
}

// One value every 0.1 s, from 0 s up to floor(seconds·10) tenths inclusive, on a triangle with a 4
// s period. Example: min 0, max 10, i = 5 gives 2.5, or 3 when stepped. i = 45 repeats i = 5.
void addParamSweep(Phrase& phrase, clap_id id, double min, double max, bool stepped,
                   double sampleRate, double seconds)
{
    const long steps = std::lround(std::floor(seconds * 10.));
    for (long i = 0; i <= steps; ++i)
    {
        // a triangle: 0 at i = 0, 1 at i = 20, 0 again at i = 40
        const long k = i % 40;
        const double x = (k <= 20 ? k : 40 - k) / 20.0;
        double value = min + (max - min) * x;
        if (stepped) value = std::round(value);
        phrase.param(static_cast<uint64_t>(std::llround(0.1 * static_cast<double>(i) * sampleRate)),
                     id, value);
    }
}

} // namespace testhost
