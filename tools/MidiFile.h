#pragma once

// A Standard MIDI File read into memory: format 0 or 1, every track's channel
// messages merged into one list in time order, and the tempo map that turns
// ticks into seconds (metrical or SMPTE time division). System-exclusive and
// meta events other than tempo are skipped. Reading is bounded and never trusts
// a length: damaged or hostile files are refused with the reason and the byte
// offset where it was found. Main-thread only; no state besides the result.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testhost
{

// A channel message (status 0x80..0xEF) at an absolute tick. Note-on with
// velocity 0 is stored as note-off (0x80, velocity 0x40).
struct MidiMessage
{
    uint64_t tick;
    uint8_t status;
    uint8_t data1;
    uint8_t data2; // 0 for the one-byte messages (program change, channel pressure)
};

class MidiFile
{
public:
    static constexpr size_t kMaxFileBytes = size_t{64} << 20;
    static constexpr size_t kMaxMessages = size_t{1} << 22;
    static constexpr size_t kMaxTempoChanges = size_t{1} << 20;

    // Reads the file; false with the reason (naming the file) in error.
    bool load(const std::string& path, std::string* error);
    // Reads a file image; false with the reason in error, and then empty. Any
    // earlier content is dropped.
    bool parse(const uint8_t* data, size_t size, std::string* error);

    int format() const { return mFormat; }
    int trackCount() const { return mTrackCount; }
    // Ticks per quarter note (metrical), or ticks per second (SMPTE).
    int division() const { return mDivision; }
    // All tracks' channel messages by tick; equal ticks keep track, then file order.
    const std::vector<MidiMessage>& messages() const { return mMessages; }
    // The latest tick any track reaches (its end-of-track event or last event).
    uint64_t endTick() const { return mEndTick; }
    // Seconds from the start of the file to the tick, through the tempo map
    // (120 beats per minute until the first tempo event).
    double seconds(uint64_t tick) const;

private:
    struct TempoSegment
    {
        uint64_t tick;
        double seconds;        // at tick
        double secondsPerTick; // from tick on
    };
    struct TempoChange
    {
        uint64_t tick;
        uint32_t microsPerQuarter;
    };

    void clear();
    bool readImage(const uint8_t* data, size_t size, std::string* error);
    bool readTrack(const uint8_t* data, size_t size, size_t offset, int track,
                   std::vector<TempoChange>& tempi, std::string* error);
    void buildTempoMap(std::vector<TempoChange>& tempi);

    int mFormat{0};
    int mTrackCount{0};
    int mDivision{0};
    bool mSmpte{false};
    double mSmpteTicksPerSecond{0.};
    uint64_t mEndTick{0};
    std::vector<MidiMessage> mMessages;
    std::vector<TempoSegment> mTempo;
};

} // namespace testhost
