/*
 * Chooses the table or the MTS-ESP master for note filtering and pitch, by the switch.
 */
#include "synth/tuning/NoteTuning.h"

#include <cmath>

#include "synth/tuning/MtsEspConnection.h"
#include "synth/tuning/TuningTable.h"

int mtsEspChannel(bool mpe, int channelByte)
{
    // Example: channel byte 1 gives 0 and 16 gives 15; under MPE every note is asked on no
    // particular channel.
    return (mpe || channelByte == 0) ? -1 : channelByte - 1;
}

bool tuningFiltersNote(const TuningTable& live, const MtsEspConnection& mts, bool mtsEspOn,
                       bool mpe, int note, int channelByte)
{
    if (mtsEspOn) return mts.shouldFilterNote(note, mtsEspChannel(mpe, channelByte));
    return !live.isNoteMapped(note);
}

double tunedNotePitch(const TuningTable& live, const MtsEspConnection& mts, bool mtsEspOn,
                      double note, int channel)
{
    if (!mtsEspOn) return live.pitchAt(note);
    // A NaN note would otherwise reach the oscillators as a NaN pitch.
    if (std::isnan(note)) return 0.0;
    // Example: note 81 with no retuning gives (0 + 12) / 12 = 1 octave above 440 Hz.
    return (mts.retuning(note, channel) + note - 69.0) / 12.0;
}
