/*
 * Reads a Standard MIDI File into memory. load reads the file in pieces, bounded by kMaxFileBytes,
 * and hands the bytes to parse, which clears the object and calls readImage. readImage checks the
 * MThd header and the time division, walks the chunks, and gives each MTrk chunk to readTrack,
 * which appends channel messages to the shared mMessages and tempo events to a local list. After
 * the last track the messages are stably sorted by tick, and buildTempoMap turns the tempo list
 * into segments that seconds searches. A refused parse leaves the object cleared, with the reason
 * in error.
 */
#include "tools/MidiFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace testhost
{

namespace
{

uint32_t be32(const uint8_t* p)
{
    // Every multi-byte field of the format is big-endian: the bytes 00 00 01 E0 give 480.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

uint16_t be16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Returns false so that callers can write return fail(...); error may be null, and then only the
// result reports the failure.
bool fail(std::string* error, const std::string& text)
{
    if (error) *error = text;
    return false;
}

std::string at(size_t offset)
{
    // The offset is counted from the start of the whole image, not the track, because readTrack
    // passes absolute positions.
    return "at byte " + std::to_string(offset) + ": ";
}

// A variable-length quantity of at most 4 bytes (28 bits) from p[*pos] before end.
bool readVlq(const uint8_t* p, size_t end, size_t* pos, uint32_t* value)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
    {
        // Running out before the final byte fails; *pos has already moved past the bytes consumed,
        // so callers report the event's start instead.
        if (*pos >= end) return false;
        const uint8_t b = p[(*pos)++];
        // Seven bits per byte, most significant first, and a set top bit means more bytes follow:
        // 81 00 gives 128, and 7F gives 127.
        v = (v << 7) | (b & 0x7Fu);
        if (!(b & 0x80u))
        {
            *value = v;
            return true;
        }
    }
    // A fourth byte that still has its top bit set is refused, which keeps every value within 28
    // bits.
    return false;
}

} // namespace

bool MidiFile::load(const std::string& path, std::string* error)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return fail(error, path + ": " + std::strerror(errno));
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n = 0;
    bool tooLarge = false;
    // Stops as soon as the next piece would pass kMaxFileBytes, so no more than that limit is ever
    // held in bytes.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    {
        if (bytes.size() + n > kMaxFileBytes)
        {
            tooLarge = true;
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    const bool readError = std::ferror(f) != 0;
    // errno is taken before fclose, because fclose may change it.
    const int readErrno = errno;
    std::fclose(f);
    if (readError) return fail(error, path + ": " + std::strerror(readErrno));
    // The limit shifted right by 20 is in MiB: 64 for the limit of 64 << 20 bytes.
    if (tooLarge)
        return fail(error, path + ": larger than " + std::to_string(kMaxFileBytes >> 20) +
                               " MiB, not a MIDI file this reader takes");
    std::string reason;
    if (!parse(bytes.data(), bytes.size(), &reason))
        return fail(error, path + ": not a usable Standard MIDI File: " + reason);
    return true;
}

void MidiFile::clear()
{
    mFormat = mTrackCount = mDivision = 0;
    mSmpte = false;
    mSmpteTicksPerSecond = 0.;
    mEndTick = 0;
    mMessages.clear();
    mTempo.clear();
}

bool MidiFile::parse(const uint8_t* data, size_t size, std::string* error)
{
    // Clearing first means a successful parse never mixes its messages or tempo with an earlier
    // file's.
    clear();
    if (readImage(data, size, error)) return true;
    clear(); // a refused file leaves nothing half read
    return false;
}

bool MidiFile::readImage(const uint8_t* data, size_t size, std::string* error)
{

    // 14 bytes is the smallest possible header: 4 for the type, 4 for the length, and 6 for
    // format, track count and division.
    if (!data || size < 14 || std::memcmp(data, "MThd", 4) != 0)
        return fail(error, "no MThd header at the start");
    const uint32_t headerLength = be32(data + 4);
    // size is at least 14 here, so size - 8 cannot wrap. A length above 6 is allowed, and the
    // extra header bytes are skipped when offset starts after them.
    if (headerLength < 6 || headerLength > size - 8)
        return fail(error, "the MThd header's length " + std::to_string(headerLength) +
                               " does not fit the file");
    const uint16_t format = be16(data + 8);
    const uint16_t tracks = be16(data + 10);
    const uint16_t division = be16(data + 12);
    if (format > 1)
        return fail(error, "format " + std::to_string(format) +
                               " (independent sequences) is not supported, only formats 0 and 1");
    if (tracks == 0) return fail(error, "the header declares no tracks");
    if (format == 0 && tracks != 1)
        return fail(error, "format 0 with " + std::to_string(tracks) + " tracks (it has one)");
    if (division & 0x8000u)
    {
        // SMPTE: the high byte is minus the frames per second, the low byte ticks per frame.
        const int fps = -static_cast<int>(static_cast<int8_t>(division >> 8));
        // For example, division 0xE728: the high byte E7 read as signed is -25, so 25 frames per
        // second, and the low byte 0x28 is 40 ticks per frame, giving 1000 ticks per second.
        const int ticksPerFrame = division & 0xFF;
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || ticksPerFrame == 0)
            return fail(error, "an SMPTE time division of " + std::to_string(fps) +
                                   " frames per second and " + std::to_string(ticksPerFrame) +
                                   " ticks per frame");
        mSmpte = true;
        // 29 stands for 29.97 frames per second (drop frame).
        mSmpteTicksPerSecond = (fps == 29 ? 29.97 : fps) * ticksPerFrame;
        // Rounded only for division(): 29 frames at 80 ticks is 2397.6 ticks per second, reported
        // as 2398, while buildTempoMap uses the exact value.
        mDivision = static_cast<int>(mSmpteTicksPerSecond + 0.5);
    }
    else
    {
        if (division == 0) return fail(error, "a time division of 0 ticks per quarter note");
        mDivision = division;
    }
    mFormat = format;

    std::vector<TempoChange> tempi;
    size_t offset = 8 + size_t{headerLength};
    int found = 0;
    // Stops once the declared number of tracks has been read, so any chunks after them are never
    // looked at.
    while (offset < size && found < tracks)
    {
        if (size - offset < 8)
            return fail(error, at(offset) + "a chunk header cut short by the end of the file");
        const uint32_t length = be32(data + offset + 4);
        // Written as a subtraction so that a length near 4 GiB cannot overflow offset + 8 +
        // length; the check above guarantees that size - offset is at least 8.
        if (length > size - offset - 8)
            return fail(error, at(offset) + "a chunk of " + std::to_string(length) +
                                   " bytes runs past the end of the file");
        if (std::memcmp(data + offset, "MTrk", 4) == 0)
        {
            // The chunk's end is passed as the limit, so a track can never read into the next
            // chunk; found is the zero-based track index.
            if (!readTrack(data, offset + 8 + length, offset + 8, found, tempi, error))
                return false;
            ++found;
        }
        // Chunks of other types are skipped, as readers must.
        offset += 8 + size_t{length};
    }
    if (found < tracks)
        return fail(error, "the header declares " + std::to_string(tracks) +
                               " tracks but the file holds " + std::to_string(found));
    mTrackCount = found;

    // Tracks were appended one after the other: a stable sort by tick keeps
    // track order, then file order, among equal ticks.
    std::stable_sort(mMessages.begin(), mMessages.end(),
                     [](const MidiMessage& a, const MidiMessage& b) { return a.tick < b.tick; });
    buildTempoMap(tempi);
    return true;
}

bool MidiFile::readTrack(const uint8_t* data, size_t end, size_t offset, int track,
                         std::vector<TempoChange>& tempi, std::string* error)
{
    // Tracks are numbered from 1 in error messages.
    const std::string where = "track " + std::to_string(track + 1) + ", ";
    uint64_t tick = 0;
    uint8_t running = 0;
    size_t pos = offset;
    while (pos < end)
    {
        const size_t eventStart = pos;
        uint32_t delta = 0;
        if (!readVlq(data, end, &pos, &delta))
            return fail(error, where + at(eventStart) + "a delta time that is cut short or "
                                                        "longer than 4 bytes");
        tick += delta;
        if (pos >= end)
            return fail(error, where + at(pos) + "the track ends after a delta time");
        // A byte with its top bit set is a new status and is consumed; otherwise it is the first
        // data byte under running status and stays for the data loop below.
        uint8_t status = data[pos];
        if (status & 0x80u)
            ++pos;
        else if (running)
            status = running;
        else
            return fail(error, where + at(pos) + "a data byte without a status (no running status)");

        if (status < 0xF0)
        {
            running = status;
            // Only 0xC0 (program change) and 0xD0 (channel pressure) match this mask; every other
            // channel status takes two data bytes.
            const size_t count = (status & 0xE0u) == 0xC0u ? 1 : 2; // 0xC0, 0xD0: one data byte
            if (end - pos < count)
                return fail(error, where + at(pos) + "a channel message cut short");
            uint8_t d[2] = {0, 0};
            for (size_t i = 0; i < count; ++i)
            {
                d[i] = data[pos + i];
                if (d[i] & 0x80u)
                    return fail(error, where + at(pos + i) + "a data byte above 127");
            }
            pos += count;
            // The limit counts messages across all tracks, since every track appends to the same
            // mMessages.
            if (mMessages.size() >= kMaxMessages)
                return fail(error, "more than " + std::to_string(kMaxMessages) + " messages");
            // A note-on with velocity 0 becomes a note-off on the same channel and key with
            // velocity 0x40.
            if ((status & 0xF0u) == 0x90u && d[1] == 0)
                mMessages.push_back({tick, static_cast<uint8_t>(0x80u | (status & 0x0Fu)), d[0],
                                     0x40});
            else
                mMessages.push_back({tick, status, d[0], d[1]});
            mEndTick = std::max(mEndTick, tick);
            continue;
        }

        // System-exclusive and meta events cancel running status.
        running = 0;
        if (status == 0xF0 || status == 0xF7)
        {
            uint32_t length = 0;
            // The body is length-prefixed and skipped whole; comparing against end - pos avoids an
            // overflow in pos + length.
            if (!readVlq(data, end, &pos, &length) || length > end - pos)
                return fail(error, where + at(eventStart) + "a system-exclusive event cut short");
            pos += length;
            mEndTick = std::max(mEndTick, tick);
            continue;
        }
        // Only 0xF0, 0xF7 and 0xFF may follow a delta time in a file; the status byte has already
        // been consumed, hence pos - 1 in the message.
        if (status != 0xFF)
            return fail(error, where + at(pos - 1) + "the status byte " + std::to_string(status) +
                                   ", which has no place in a file");
        if (pos >= end) return fail(error, where + at(pos) + "a meta event cut short");
        const uint8_t type = data[pos++];
        uint32_t length = 0;
        if (!readVlq(data, end, &pos, &length) || length > end - pos)
            return fail(error, where + at(eventStart) + "a meta event cut short");
        const uint8_t* body = data + pos;
        pos += length;
        mEndTick = std::max(mEndTick, tick);
        if (type == 0x2F) return true; // end of track: anything after it is ignored
        if (type == 0x51)
        {
            if (length < 3)
                return fail(error, where + at(eventStart) + "a tempo event shorter than 3 bytes");
            // Three big-endian bytes give microseconds per quarter note: 07 A1 20 is 500000, which
            // is 120 beats per minute; any bytes after the third are ignored.
            const uint32_t micros = (uint32_t{body[0]} << 16) | (uint32_t{body[1]} << 8) | body[2];
            if (micros == 0)
                return fail(error, where + at(eventStart) + "a tempo of 0 microseconds per beat");
            // The tempo list is shared by every track, so this limit is counted over the whole
            // file.
            if (tempi.size() >= kMaxTempoChanges)
                return fail(error, "more than " + std::to_string(kMaxTempoChanges) +
                                       " tempo changes");
            tempi.push_back({tick, micros});
        }
    }
    return true; // a track without its end-of-track event ends with its chunk
}

void MidiFile::buildTempoMap(std::vector<TempoChange>& tempi)
{
    mTempo.clear();
    // With SMPTE time the rate is fixed by the division, so tempo events are collected but not
    // used, and one segment covers every tick.
    if (mSmpte)
    {
        mTempo.push_back({0, 0., 1. / mSmpteTicksPerSecond});
        return;
    }
    // The stable sort keeps track order, then file order, among equal ticks, so at one tick the
    // last change in that order wins below.
    std::stable_sort(tempi.begin(), tempi.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    const double quarter = static_cast<double>(mDivision);
    mTempo.push_back({0, 0., 0.5 / quarter}); // 120 beats per minute
    for (const TempoChange& t : tempi)
    {
        TempoSegment& last = mTempo.back();
        const double perTick = t.microsPerQuarter * 1e-6 / quarter;
        if (t.tick == last.tick)
        {
            // A change at tick 0 lands here and replaces the 120 beats-per-minute default.
            last.secondsPerTick = perTick; // the latest change at one tick wins
            continue;
        }
        // For example, with division 480 and a change to 250000 microseconds at tick 960: the
        // segment starts at 960 × 0.5 / 480 = 1.0 s and then runs at 0.25 / 480 s per tick.
        const double s = last.seconds + static_cast<double>(t.tick - last.tick) * last.secondsPerTick;
        mTempo.push_back({t.tick, s, perTick});
    }
}

double MidiFile::seconds(uint64_t tick) const
{
    // Empty only before any successful parse, or after a refused one.
    if (mTempo.empty()) return 0.;
    auto it = std::upper_bound(mTempo.begin(), mTempo.end(), tick,
                               [](uint64_t t, const TempoSegment& s) { return t < s.tick; });
    // upper_bound finds the first segment starting after the tick, so the one before it holds the
    // tick. With the map above, tick 1440 falls in the segment at 960 and gives 1.0 + 480 × 0.25 /
    // 480 = 1.25 s.
    const TempoSegment& s = *(it - 1); // the first segment starts at tick 0
    return s.seconds + static_cast<double>(tick - s.tick) * s.secondsPerTick;
}

} // namespace testhost
