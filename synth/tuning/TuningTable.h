#pragma once

// The pitch of each of 256 notes, from a Scala scale and keyboard mapping or
// the 12-tone equal scale.

#include <array>
#include <string>
#include <string_view>

#include "core/text/Text.h"

class TuningTable
{
public:
    static constexpr int kNotes = 256;

    // "12-equal".
    TuningTable();

    kq::Text name;
    kq::Text description;
    // In octaves relative to 440 Hz (log2(frequency / 440)); 12-equal: (n - 69) / 12.
    std::array<double, kNotes> pitch{};
    // False for a note that the keyboard mapping leaves out.
    std::array<bool, kNotes> mapped{};

    // The chromatic equal-tempered scale, every note mapped.
    void makeDefault();

    // Builds the table from scale text and optional keyboard-mapping text (an
    // empty text means the default mapping: degree 0 on note 60, tuned so that
    // the 12-tone equal scale gives note 69 = 440 Hz). Notes that the mapping
    // leaves out get pitches interpolated from their mapped neighbours. False
    // for text that does not parse or cannot be mapped; the table is then
    // "12-equal", and why (when given) says what was refused and why. name
    // stays empty: scale text carries no name.
    bool fromScala(std::string_view scl, std::string_view kbm, std::string* why = nullptr);
    bool fromScala(const kq::Text& scl, const kq::Text& kbm, std::string* why = nullptr)
    {
        return fromScala(scl.view(), kbm.view(), why);
    }

    // [audio-thread] Pitch of a fractional note, interpolated linearly between
    // neighbouring notes: NaN gives 0, below 0 gives pitch[0], above 255 pitch[255].
    double pitchAt(double note) const;

    // [audio-thread] False for a note outside 0-255.
    bool isNoteMapped(int note) const { return note >= 0 && note < kNotes && mapped[note]; }
};

// The keyboard-mapping file name that goes with a scale file name: "a.scl" gives
// "a.kbm"; a name of 4 bytes or fewer, or not ending exactly in ".scl", gives
// the empty text.
kq::Text kbmNameForScale(const kq::Text& scaleFileName);
