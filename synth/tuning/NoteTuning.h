#pragma once

// How a note is tuned and whether it is played: from the live tuning table, or
// from the MTS-ESP master while the engine's MTS-ESP switch is on.

class MtsEspConnection;
class TuningTable;

// MTS-ESP channel of a note: -1 (none) under MPE or for channel byte 0, else the
// channel byte - 1 (channel bytes count MIDI channels from 1).
int mtsEspChannel(bool mpe, int channelByte);

// [audio-thread] True when a note-on is not to be played. Switch on: the
// master's answer for the note on mtsEspChannel(mpe, channelByte). Switch off:
// true for a note outside 0-255 or one the table leaves unmapped.
bool tuningFiltersNote(const TuningTable& live, const MtsEspConnection& mts, bool mtsEspOn,
                       bool mpe, int note, int channelByte);

// [audio-thread] Pitch of a fractional note in octaves relative to 440 Hz.
// Switch off: TuningTable::pitchAt. Switch on: (retuning + note - 69) / 12 with
// the master's retuning on channel (0-15, or any other value for none).
// A NaN note gives 0 either way.
double tunedNotePitch(const TuningTable& live, const MtsEspConnection& mts, bool mtsEspOn,
                      double note, int channel);
