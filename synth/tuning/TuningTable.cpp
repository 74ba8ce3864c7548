/*
 * Fills the 256-note table, either with 12-tone equal pitches or from Scala text, and reads
 * pitches back for fractional notes. fromScala parses the scale and the optional mapping, builds a
 * ScalaTuning, and fills in the unmapped notes. It then moves the origin from key 0 to 440 Hz. Any
 * refusal or exception resets the table to the default.
 */
#include "synth/tuning/TuningTable.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include "synth/tuning/ScalaFiles.h"
#include "synth/tuning/ScalaTuning.h"

// pitch and mapped are indexed by the same numbers as ScalaTuning keys, so the two sizes must
// agree.
static_assert(TuningTable::kNotes == kq::ScalaTuning::kKeys);

TuningTable::TuningTable()
{
    makeDefault();
}

void TuningTable::makeDefault()
{
    name = kq::Text("12-equal");
    description = kq::Text("The chromatic equal-tempered scale.");
    for (int n = 0; n < kNotes; ++n)
    {
        // Note 69 gives 0 (440 Hz) and note 57 gives -1, one octave lower.
        pitch[n] = (n - 69) / 12.0;
        mapped[n] = true;
    }
}

bool TuningTable::fromScala(std::string_view scl, std::string_view kbm, std::string* why)
{
    // Resetting through makeDefault rewrites every pitch, flag, name and description, so a refusal
    // partway through never leaves a mixed table.
    const auto refuse = [this, why](std::string reason)
    {
        if (why) *why = std::move(reason);
        makeDefault();
        return false;
    };
    try
    {
        kq::ScalaScale scale;
        std::string error;
        if (!kq::parseScalaScale(scl, scale, &error)) return refuse("scale: " + error);
        kq::KeyboardMapping mapping = kq::defaultKeyboardMapping();
        if (!kbm.empty() && !kq::parseKeyboardMapping(kbm, mapping, &error))
            return refuse("keyboard mapping: " + error);
        kq::ScalaTuning tuning;
        if (!kq::ScalaTuning::build(scale, mapping, tuning))
            return refuse("the keyboard mapping does not fit the scale");
        const kq::ScalaTuning filled = tuning.withUnmappedInterpolated();
        for (int n = 0; n < kNotes; ++n)
        {
            // Subtracting 5.75 moves the origin to 440 Hz: key 60 under the default mapping gives
            // 5.0 - 5.75 = -0.75.
            pitch[n] = filled.logScaledFrequency(n) - kq::ScalaTuning::kLogScaledA440;
            // scalePosition stays -1 for interpolated keys, so the mapping's gaps remain marked as
            // unmapped.
            mapped[n] = filled.scalePosition(n) >= 0;
        }
        name = kq::Text();
        description = kq::cleanUTF8(kq::Text(scale.description)); // shown in the editor
        return true;
    }
    catch (const std::exception& e)
    {
        return refuse(e.what());
    }
}

double TuningTable::pitchAt(double note) const
{
    if (std::isnan(note)) return 0.0;
    if (note < 0.0) return pitch[0];
    const double y = std::min(note, static_cast<double>(kNotes - 1));
    const int i = static_cast<int>(y);
    // At note 255 there is no next note, so the slope is 0 and the result is pitch[255]; note
    // 60.25 gives pitch[60] + 0.25 * (pitch[61] - pitch[60]).
    const double next = i < kNotes - 1 ? pitch[i + 1] : pitch[kNotes - 1];
    return pitch[i] + (y - i) * (next - pitch[i]);
}

kq::Text kbmNameForScale(const kq::Text& scaleFileName)
{
    const std::string_view name = scaleFileName.view();
    constexpr std::string_view kScl = ".scl";
    // A name of exactly ".scl" is refused too, since it has nothing before the extension.
    if (name.size() <= kScl.size() || name.substr(name.size() - kScl.size()) != kScl)
        return kq::Text();
    return kq::concat(name.substr(0, name.size() - kScl.size()), std::string_view(".kbm"));
}
