#pragma once

// Reading of Scala scale (.scl) and keyboard mapping (.kbm) text.
//
// Both formats are line based: lines whose first non-blank character is '!'
// are comments; line ends may be LF, CR LF or CR. Values are read from the
// start of a line and anything after a value is ignored ("3/2 fifth").
// Parsing never throws for bad input: it returns false with a short reason.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kq
{

// Texts longer than this are refused unread (a scale of several thousand
// notes stays far below it).
inline constexpr size_t kMaxScalaTextBytes = 1 << 20;

// Largest note count of a scale and largest keyboard-map size accepted.
inline constexpr int kMaxScaleNotes = 4096;
inline constexpr int kMaxKeyboardMapSize = 4096;

// Highest key number a keyboard mapping may name (keys 0-255 are tuned).
inline constexpr int kMaxMappedKey = 255;

// A scale: degrees 1..n in cents above the implicit degree 0 (1/1).
// The last degree is the period that repeats the scale (usually the octave).
struct ScalaScale
{
    std::string description;
    std::vector<double> cents; // never empty after a successful parse

    int noteCount() const { return static_cast<int>(cents.size()); }
};

// A keyboard mapping: which scale degree each key plays, and the tuning
// reference. mapSize 0 is a linear mapping: consecutive keys play consecutive
// degrees, with degree 0 on middleNote.
struct KeyboardMapping
{
    static constexpr int kUnmapped = -1; // a key entry written 'x'

    int mapSize{0};
    int firstNote{0}; // retune range: read and checked, every key is tuned
    int lastNote{127};
    int middleNote{60};                           // key of the mapping's first entry
    int referenceNote{60};                        // key whose frequency is given
    double referenceFrequency{261.6255653005986}; // in Hz; 440 * 2^(-9/12)
    int octaveDegree{0};   // degree that is the pattern's formal octave; 0: the period
    std::vector<int> keys; // up to mapSize degrees (>= 0) or kUnmapped; missing
                           // entries at the end are unmapped
};

// Linear mapping with degree 0 on key 60 tuned to 261.6256 Hz, so the
// 12-tone equal scale puts key 69 at 440 Hz.
KeyboardMapping defaultKeyboardMapping();

// Each returns true and fills out on success; on failure returns false,
// may leave out partly filled and, when error is given, describes why.
[[nodiscard]] bool parseScalaScale(std::string_view text, ScalaScale& out,
                                   std::string* error = nullptr);
[[nodiscard]] bool parseKeyboardMapping(std::string_view text, KeyboardMapping& out,
                                        std::string* error = nullptr);

} // namespace kq
