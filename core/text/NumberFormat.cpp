#include "core/text/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kq
{

namespace
{

constexpr const char* kNoteNames[12] = {"A",  "A#", "B", "C",  "C#", "D",
                                        "D#", "E",  "F", "F#", "G",  "G#"};

constexpr float kOneOverLowA = 0.036376864f; // 1 / 27.49: just below the lowest A, 27.5 Hz
constexpr float kLowA = 27.5f;
constexpr int kMaxWidth = 64;       // the text is cut at 15 bytes anyway
constexpr size_t kBufferBytes = 16; // at most 15 bytes and the NUL

// Formats with a template whose first character 'X' stands for the leading '%'. The template is
// filled into a 16-byte buffer first, then the value is formatted into another.
template <typename... Args> Text fillAndFormat(float value, const char* templ, Args... args)
{
    // The filled template is cut at 15 bytes, as a 16-byte buffer would hold it; the widths
    // and precisions are bounded so that its conversion is always complete.
    char format[2 * kBufferBytes];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(format, sizeof(format), templ, args...);
    format[kBufferBytes - 1] = 0;
    format[0] = '%';
    char out[kBufferBytes];
    const int n = std::snprintf(out, sizeof(out), format, static_cast<double>(value));
#pragma GCC diagnostic pop
    if (n < 0) return Text();
    return Text(out, std::min(static_cast<size_t>(n), sizeof(out) - 1));
}

// Index 0..11 into the note names for a semitone count from A at 27.5 Hz, also below it.
int noteIndex(int semitones)
{
    return ((semitones % 12) + 12) % 12;
}

} // namespace

Text formatNumber(float value, int width, int precision, bool showSign, Symbol mode)
{
    // Bounded so that the filled template always fits its buffer with its conversion complete.
    int w = std::clamp(width, 0, kMaxWidth);
    int p = std::clamp(precision, -kMaxWidth, kMaxWidth);

    if (p > 0) w = std::max(w, p + 1);
    const float digitsF = std::ceil(std::log10(std::fabs(value) + 1.0f));
    const int digits = std::isfinite(digitsF) ? static_cast<int>(digitsF) : 0;
    if (p + digits > w) p = w - digits;
    p = std::max(p, 0);

    const char* defaultTemplate = showSign ? "X-+0%1d.%1df" : "X-0%1d.%1df";

    switch (mode.getHash())
    {
    case "default"_hash:
        return fillAndFormat(value, defaultTemplate, w, p);

    case "ratio"_hash:
        for (int i = 1; i <= 8; ++i)
        {
            for (int h = 1; h <= 4; ++h)
            {
                if (std::fabs(value - static_cast<float>(i) / static_cast<float>(h)) < 0.001f)
                {
                    const char out[3] = {static_cast<char>('0' + i), '/',
                                         static_cast<char>('0' + h)}; // "%d/%d" of 1..8, 1..4
                    return Text(out, sizeof(out));
                }
            }
        }
        return fillAndFormat(value, defaultTemplate, w, p);

    case "pitch1"_hash:
    {
        const float octaves = std::trunc(std::log2(value * kOneOverLowA));
        // Values at or below 0, infinite or NaN have no octave.
        if (std::isfinite(octaves))
        {
            const int a = static_cast<int>(octaves);
            if (std::fabs(value - std::exp2(static_cast<float>(a)) * kLowA) < 0.01f)
                return fillAndFormat(value, "X-0%1d.%1df\nA%d", w, p, a);
        }
        return fillAndFormat(value, "X-0%1d.%1df", w, p);
    }

    case "pitch2"_hash:
    {
        const float semitones = std::trunc(12.0f * std::log2(value * kOneOverLowA));
        if (std::isfinite(semitones))
        {
            const int h = static_cast<int>(semitones);
            if (std::fabs(value - std::exp2(static_cast<float>(h) / 12.0f) * kLowA) < 0.01f)
            {
                // Below 27.5 Hz the count is negative: the name still comes from the table.
                return fillAndFormat(value, "X-0%1d.%1df\n%s%d", w, p, kNoteNames[noteIndex(h)],
                                     (h - 3) / 12);
            }
        }
        return fillAndFormat(value, "X-0%1d.%1df", w, p);
    }

    case "db"_hash:
        return fillAndFormat(value, showSign ? "X-+0%1d.%1dfdB" : "X-0%1d.%1dfdB", w, p);

    default:
        return Text();
    }
}

} // namespace kq
