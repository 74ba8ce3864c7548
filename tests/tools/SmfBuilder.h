/*
 * Assembles Standard MIDI File images in memory for the tests. A Track collects events into a raw
 * body, putting each event's delta time in front of it as a variable-length quantity. file()
 * writes an MThd header holding the format, the track count and the division. It then wraps each
 * Track's body in its own MTrk chunk, in the given order. A Track gets no end-of-track event
 * unless end() is called last.
 */
#pragma once

// Builds Standard MIDI File images for the tests: tracks of events with delta
// times, wrapped in MThd and MTrk chunks.

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace testhost::smf
{

// Emits seven bits per byte, most significant group first, with the top bit set on every byte but
// the last. For 200 the groups are 1 and 72, written 0x81 0x48. At most four bytes come out, so
// only the low 28 bits of v are kept.
inline void vlq(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t bytes[4];
    int n = 0;
    do
    {
        bytes[n++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v && n < 4);
    while (n-- > 0)
        out.push_back(static_cast<uint8_t>(bytes[n] | (n ? 0x80 : 0)));
}

// Writes the low `bytes` bytes of v, most significant first; 500000 in 3 bytes gives 0x07 0xA1
// 0x20.
inline void be(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct Track
{
    std::vector<uint8_t> bytes;

    // An event after delta ticks: its bytes as given (status optional for running status).
    Track& event(uint32_t delta, std::initializer_list<uint8_t> data)
    {
        vlq(bytes, delta);
        bytes.insert(bytes.end(), data);
        return *this;
    }
    Track& tempo(uint32_t delta, uint32_t microsPerQuarter)
    {
        vlq(bytes, delta);
        bytes.insert(bytes.end(), {0xFF, 0x51, 0x03});
        be(bytes, microsPerQuarter, 3);
        return *this;
    }
    Track& meta(uint32_t delta, uint8_t type, const std::string& text)
    {
        vlq(bytes, delta);
        bytes.push_back(0xFF);
        bytes.push_back(type);
        // The text's length goes in as a variable-length quantity ahead of its bytes.
        vlq(bytes, static_cast<uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    Track& end(uint32_t delta = 0) { return event(delta, {0xFF, 0x2F, 0x00}); }
};

inline std::vector<uint8_t> chunk(const char* id, const std::vector<uint8_t>& body)
{
    // Takes exactly the first four characters of id, with no terminator.
    std::vector<uint8_t> out(id, id + 4);
    be(out, static_cast<uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline std::vector<uint8_t> file(uint16_t format, uint16_t division, const std::vector<Track>& tracks)
{
    std::vector<uint8_t> header;
    be(header, format, 2);
    be(header, static_cast<uint32_t>(tracks.size()), 2);
    be(header, division, 2);
    std::vector<uint8_t> out = chunk("MThd", header);
    for (const Track& t : tracks)
    {
        const std::vector<uint8_t> c = chunk("MTrk", t.bytes);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

inline bool save(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closes the file even after a short write; success needs both the full write and the close.
    return std::fclose(f) == 0 && ok;
}

} // namespace testhost::smf
