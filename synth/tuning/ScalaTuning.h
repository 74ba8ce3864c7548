#pragma once

// Frequencies of keys 0-255 from a Scala scale and keyboard mapping.

#include <array>
#include <string>

#include "synth/tuning/ScalaFiles.h"

namespace kq
{

class ScalaTuning
{
public:
    static constexpr int kKeys = 256;

    // Log-scaled frequencies are in octaves above 440 * 2^(-69/12) Hz (key 0 of
    // the 12-tone equal scale), which puts 440 Hz at 5.75.
    static constexpr double kLogScaledA440 = 5.75;

    // The 12-tone equal scale under the default mapping.
    ScalaTuning();

    // Tunes every key by the mapping: a mapped key plays its degree, shifted by
    // one formal octave per repetition of the map pattern; the reference key
    // gets the reference frequency. False (out untouched) when the reference key
    // is unmapped, the octave degree lies beyond the scale, or a pitch is not
    // finite.
    [[nodiscard]] static bool build(const ScalaScale& scale, const KeyboardMapping& mapping,
                                    ScalaTuning& out, std::string* error = nullptr);

    // A copy in which each unmapped key gets a frequency: linear in log
    // frequency between the nearest mapped keys on either side, or that of the
    // nearest mapped key when there is one on one side only. Scale positions
    // stay -1 for unmapped keys.
    ScalaTuning withUnmappedInterpolated() const;

    // NaN for an unmapped key before interpolation and for a key outside 0-255.
    double logScaledFrequency(int key) const;

    // The key's degree within the period (0 .. note count - 1); -1 for an
    // unmapped key and for a key outside 0-255.
    int scalePosition(int key) const;

private:
    std::array<double, kKeys> mLogFrequency{};
    std::array<int, kKeys> mPosition{};
};

} // namespace kq
