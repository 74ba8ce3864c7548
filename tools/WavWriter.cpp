/*
 * Implements WavWriter on top of libsndfile. open checks the layout, creates the file with the
 * system call so any errno reaches the caller, and hands the descriptor to libsndfile with
 * clipping turned on. write interleaves each planar block into a reused buffer and counts samples
 * beyond full scale. close finishes the file and, for float files, reopens it to patch the format
 * chunk in place. discard closes and unlinks after a failed rendering.
 */
#include "tools/WavWriter.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace testhost
{

namespace
{

// Sets error only when a pointer is given, and always returns false so callers can write return
// fail(...).
bool fail(std::string* error, const std::string& text)
{
    if (error) *error = text;
    return false;
}

// Reads a little-endian field; bytes 10 00 00 00 give 16.
uint32_t le32(const uint8_t* p)
{
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void putLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// libsndfile writes the format chunk of float samples in its 16-byte form,
// without the extension size that a non-PCM WAVEFORMATEX carries, and readers
// such as sox warn about it. The 18-byte form (extension size 0) fits in place
// of the PEAK chunk's first 2 bytes: fmt grows by 2, PEAK becomes a JUNK chunk
// 2 bytes shorter, and the samples stay where they are. Any other layout is
// left untouched.
bool addFormatExtensionSize(int fd)
{
    uint8_t h[512];
    // Only the first 512 bytes are examined, so a data chunk starting later leaves the file
    // unchanged.
    const ssize_t n = ::pread(fd, h, sizeof h, 0);
    if (n < 12 || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0)
        return false;
    const size_t size = static_cast<size_t>(n);
    size_t fmt = 0, peak = 0, data = 0;
    // Each chunk has an 8-byte id and length header and a body padded to even length; the walk
    // stops at data without skipping it.
    for (size_t at = 12; at + 8 <= size;)
    {
        const uint32_t length = le32(h + at + 4);
        if (std::memcmp(h + at, "fmt ", 4) == 0) fmt = at;
        if (std::memcmp(h + at, "PEAK", 4) == 0) peak = at;
        if (std::memcmp(h + at, "data", 4) == 0)
        {
            data = at;
            break;
        }
        // A length larger than the bytes read ends the walk with no change.
        if (length > size) return false;
        at += 8 + length + (length & 1);
    }
    // Requires fmt directly after the 12-byte RIFF/WAVE header, in the order fmt, PEAK, data.
    if (fmt != 12 || !peak || !data || peak < fmt || data < peak) return false;
    // Only a 16-byte fmt with format tag 3 (IEEE float) is rewritten.
    if (le32(h + fmt + 4) != 16 || h[fmt + 8] != 3 || h[fmt + 9] != 0) return false;
    const uint32_t peakLength = le32(h + peak + 4);
    // PEAK must be able to give up 2 bytes and keep an even length, so no pad byte appears or
    // vanishes.
    if (peakLength < 2 || (peakLength & 1)) return false;

    uint8_t fixed[512];
    size_t w = 0;
    std::memcpy(fixed, h + fmt, 8 + 16); // fmt with 16 bytes
    putLe32(fixed + 4, 18);
    fixed[24] = fixed[25] = 0; // extension size
    w = 26;
    // The chunks between fmt and PEAK (fact), then the PEAK's room as JUNK.
    std::memcpy(fixed + w, h + fmt + 24, peak - (fmt + 24));
    w += peak - (fmt + 24);
    std::memcpy(fixed + w, "JUNK", 4);
    putLe32(fixed + w + 4, peakLength - 2);
    std::memset(fixed + w + 8, 0, peakLength - 2);
    w += 8 + peakLength - 2;
    // Chunks after PEAK up to data move along unchanged.
    std::memcpy(fixed + w, h + peak + 8 + peakLength, data - (peak + 8 + peakLength));
    w += data - (peak + 8 + peakLength);
    // The rewritten span must equal the original one, so the data offset and RIFF size stay valid.
    // For example, fmt grows from 24 to 26 bytes while a PEAK of length 24 (32 bytes) becomes JUNK
    // of length 22 (30 bytes).
    if (w != data - fmt) return false;
    return ::pwrite(fd, fixed, w, static_cast<off_t>(fmt)) == static_cast<ssize_t>(w);
}

} // namespace

WavWriter::~WavWriter()
{
    if (mFile) sf_close(static_cast<SNDFILE*>(mFile));
}

bool WavWriter::open(const std::string& path, int channels, uint32_t sampleRate,
                     WavSampleFormat format, std::string* error)
{
    if (mFile) return fail(error, path + ": the writer already has " + mPath + " open");
    // The rate must fit SF_INFO's int field.
    if (channels < 1 || channels > 64 || sampleRate == 0 || sampleRate > 0x7FFFFFFFu)
        return fail(error, path + ": cannot write " + std::to_string(channels) +
                               " channels at " + std::to_string(sampleRate) + " Hz");
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (format == WavSampleFormat::Int16   ? SF_FORMAT_PCM_16
                                   : format == WavSampleFormat::Int24 ? SF_FORMAT_PCM_24
                                                                      : SF_FORMAT_FLOAT);
    if (!sf_format_check(&info))
        return fail(error, path + ": libsndfile cannot write this WAV format");

    // Opened here rather than by libsndfile, so a failure has the system's reason.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(error, path + ": " + std::strerror(errno));
    // SF_TRUE lets sf_close close the descriptor too.
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file)
    {
        // With no handle, sf_strerror reports the error from the last failed open.
        const std::string reason = sf_strerror(nullptr);
        ::close(fd);
        ::unlink(path.c_str());
        return fail(error, path + ": " + reason);
    }
    // Integer formats then saturate at full scale instead of wrapping.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    mFile = file;
    mFloat = format == WavSampleFormat::Float32;
    mPath = path;
    mChannels = channels;
    mFrames = 0;
    mClipped = 0;
    return true;
}

bool WavWriter::write(const float* const* channels, size_t frames, std::string* error)
{
    if (!mFile) return fail(error, "no WAV file is open");
    // The buffer only ever grows and is reused across calls.
    const size_t count = frames * static_cast<size_t>(mChannels);
    if (mInterleaved.size() < count) mInterleaved.resize(count);
    uint64_t clipped = 0;
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < mChannels; ++c)
        {
            const float x = channels[c][i];
            clipped += std::fabs(x) > 1.f;
            mInterleaved[i * static_cast<size_t>(mChannels) + static_cast<size_t>(c)] = x;
        }
    auto* file = static_cast<SNDFILE*>(mFile);
    const sf_count_t written = sf_writef_float(file, mInterleaved.data(), static_cast<sf_count_t>(frames));
    // A short write leaves the frame and clip counts as they were.
    if (written != static_cast<sf_count_t>(frames))
        return fail(error, mPath + ": " + sf_strerror(file));
    mFrames += frames;
    // Float files store values beyond 1 as they are, so nothing is counted for them.
    if (!mFloat) mClipped += clipped;
    return true;
}

bool WavWriter::close(std::string* error)
{
    if (!mFile) return fail(error, "no WAV file is open");
    auto* file = static_cast<SNDFILE*>(mFile);
    // Cleared before closing, so the destructor never closes the handle a second time, even when
    // sf_close fails.
    mFile = nullptr;
    sf_write_sync(file);
    const int err = sf_close(file);
    if (err != 0) return fail(error, mPath + ": " + sf_error_number(err));
    if (mFloat)
    {
        const int fd = ::open(mPath.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return fail(error, mPath + ": " + std::strerror(errno));
        // The result is ignored: an unrecognised layout leaves the file exactly as libsndfile
        // wrote it.
        addFormatExtensionSize(fd);
        if (::close(fd) != 0) return fail(error, mPath + ": " + std::strerror(errno));
    }
    return true;
}

void WavWriter::discard()
{
    if (mFile)
    {
        sf_close(static_cast<SNDFILE*>(mFile));
        mFile = nullptr;
    }
    // mPath persists after close, so discard also removes a file that was closed successfully.
    if (!mPath.empty()) ::unlink(mPath.c_str());
}

} // namespace testhost
