#pragma once

// Small routines of the per-voice processing: copying a converter row,
// reading a parameter row as moving or held, recording a row's range for the
// editor's scopes, publishing a row, running an envelope from its parameters
// and patcher inputs, and the sequencer's phase ramp locked to the host clock.
// All run inside RodezEruvi::processVoice, allocate nothing and take no
// lock. [audio-thread]

#include "core/text/Path.h"
#include "dsp/voice/EnvelopeGenerator.h"
#include "dsp/events/EventVoice.h"
#include "dsp/signal/SignalVector.h"
#include "dsp/signal/SignalVectorRows.h"
#include "synth/engine/PatcherRouting.h"
#include "synth/engine/RovovVoice.h"

#include <array>

class RodezEruvi;

// out = row index of a block of signal rows (the converter's voice rows).
template <size_t R>
inline void signalRow(const kq::SignalVectorRows<R>& rows, kq::SignalVector& out, size_t index)
{
    out.load(rows.row(index));
}
inline void signalRow(const kq::EventVoice& voice, kq::SignalVector& out, size_t index)
{
    signalRow(voice.rows, out, index);
}

// out = parameter row index (rows: the 73 rows by MeterParamTable index) when
// moving, else that row's last sample in every sample.
void parameterRow(const kq::SignalVector* rows, kq::SignalVector& out, int index, bool moving);
void parameterRow(const RodezEruvi& engine, kq::SignalVector& out, int index, bool moving);

// While the voice publishes: meter minimum / maximum of MeterParamTable index =
// factor × the smallest / largest sample of row. Nothing otherwise.
void recordMeterRange(RovovVoice& voice, int index, const kq::SignalVector& row,
                      float factor = 1.f);

// While the engine publishes and a monitor exists at path: the first n
// samples of row, each counted against the monitor's decimation, the kept
// ones appended to its ring in one write.
void publishSignalVector(RodezEruvi& engine, const kq::Path& path, const kq::SignalVector& row,
                         size_t n);

// Which trigger, parameters and patcher inputs make one envelope.
struct EnvelopeTable
{
    int trigger; // patcher input summed into the gate
    // MeterParamTable indices
    int delayIndex, repeatIndex, attackIndex, decayIndex, sustainIndex, releaseIndex;
    // patcher inputs
    int delayInput, repeatInput, attackInput, decayInput, sustainInput, releaseInput;
};

inline constexpr EnvelopeTable kEnvelope1Table{6, 65, 66, 22, 23, 24, 25, 7, 8, 9, 10, 11, 12};
inline constexpr EnvelopeTable kEnvelope2Table{14, 28, 27, 29, 30, 31, 32, 15, 16, 17, 18, 19, 20};

// Longest attack and decay, and longest release (above 60.0005 s the
// envelope's release is infinite), in seconds.
inline constexpr float kEnvelopeMaxTime = 60.f;
inline constexpr float kEnvelopeMaxRelease = 60.01f;

struct EnvelopeContext
{
    const PatcherContext* patcher;   // engine rows, masks and the voice
    const kq::SignalVector* gateRow; // the note's gate/velocity row (converter row 1)
};

// The envelope's repeat rate in Hz from its repeat parameter q and the last
// sample m of its repeat input: 0 when both are at most 0; else
// r = 880^m × max(0.25, q), 0 below 0.24975, 0.25 below 0.25, at most 220.
float envelopeRepeatRate(float q, float m);

// Builds the envelope's eight input rows from the table, runs it into out and,
// while the voice publishes, records the ranges of its six stage rows.
// Returns out.
kq::SignalVector& runEnvelope(const EnvelopeContext& context, kq::SignalVector& out,
                              kq::EnvelopeGenerator& envelope, const EnvelopeTable& table);

// The sequencer's phase ramp locked to the host's beat phase row: ratio cycles
// per beat, pulled toward the host (when ratio or 1/ratio is whole) by
// correction × 4 per cycle of error; zeros and not running while the host
// clock row starts with -1.
void syncedPhase(SyncedPhaseState& state, kq::SignalVector& out, const kq::SignalVector& hostPhase,
                 float ratio, float correction);

// Base pan position of voice v of n voices in use for the "out/positions"
// index (0 center, 1 circle, 2 corners, 3 edges; y = 1 is front, x = 1 right).
struct PanPosition
{
    float x, y;
};
PanPosition voicePanPosition(int positions, int v, int n);

// Constant-power pan of one axis: θ = (clamp(p, −1, 1) + 1)·π/4,
// left = cos θ, right = sin θ.
void panAxisGains(const kq::SignalVector& p, kq::SignalVector& left, kq::SignalVector& right);

// Four output gains from pan x and pan y: front left, front right, rear left,
// rear right.
void quadPanGains(const kq::SignalVector& x, const kq::SignalVector& y,
                  kq::SignalVector (&gains)[4]);

// MeterParamTable rows that the voice processing reads by index.
namespace MeterRow
{
enum : int
{
    kSeqRate = 16,
    kSeqRatio = 17,
    kSeqSteps = 18,
    kSeqOffset = 19,
    kLfoLevel = 20,
    kLfoFreq = 21,
    kEnv1Level = 26,
    kEnv2Level = 33,
    kOscNoise = 34,
    kOscRatio = 35,
    kOscOffset = 36,
    kOscIndex = 37,
    kOscTimbre = 38,
    kOscPitch = 39,
    kOscWaveshape = 41,
    kGateLevel = 42,
    kGateQ = 43,
    kDelayInput = 44,
    kDelayPeakFreq = 45,
    kDelayDrive = 46,
    kDelayPeakRes = 47,
    kDelayFeedback = 48,
    kDelayFrequency = 49,
    kFilterMix = 50,
    kFilterCutoff = 51,
    kFilterQ = 52,
    kOutReverb = 53,
    kOutReverbSize = 54,
    kOutPanX = 55,
    kOutPanY = 56,
    kOutGain = 57,
    kSeqPw = 58,
    kSeqPulseDelay = 59,
    kSeqValueDelay = 60,
    kSeqGlide = 61,
    kSeqAccent = 62,
    kLfoNoise = 64,
    kGateDecay = 67,
    kOscCarrierOut = 68,
    kOscModOut = 69,
    kDelayWetOut = 70,
    kDelayDryOut = 71,
    kFilterOut = 72
};
} // namespace MeterRow
