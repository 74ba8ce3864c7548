#pragma once

// Writes a WAV file through libsndfile: 32-bit float samples, or 16- or 24-bit
// integer samples (clipped to full scale, and counted when they are). Opening creates the file, so a
// place that cannot be written is found before anything is rendered; samples
// then arrive in blocks of planar channels. Errors carry the file's name and
// the system's or the library's reason. Main-thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testhost
{

enum class WavSampleFormat
{
    Float32,
    Int16,
    Int24,
};

class WavWriter
{
public:
    WavWriter() = default;
    ~WavWriter(); // closes without reporting
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates (or truncates) the file; false with the reason in error.
    bool open(const std::string& path, int channels, uint32_t sampleRate, WavSampleFormat format,
              std::string* error);
    // Appends frames of each channel (channels[c][0..frames)); false with the reason.
    bool write(const float* const* channels, size_t frames, std::string* error);
    // Finishes the header; false with the reason.
    bool close(std::string* error);
    // Closes and removes the file (after a failed rendering).
    void discard();

    bool isOpen() const { return mFile != nullptr; }
    uint64_t framesWritten() const { return mFrames; }
    // Samples of an integer format that lay beyond full scale (|x| > 1) and
    // were clipped to it, over all channels since open; 0 for float files.
    uint64_t samplesClipped() const { return mClipped; }

private:
    void* mFile{nullptr}; // SNDFILE*
    std::string mPath;
    int mChannels{0};
    bool mFloat{false};
    uint64_t mFrames{0};
    uint64_t mClipped{0};
    std::vector<float> mInterleaved;
};

} // namespace testhost
