// The voices of RodezEruvi for one 64-sample vector, in three stages. Stage 1
// (prepareVoice), voice by voice: note input becomes source rows 0-6; the
// sequencer and the LFO (while something reads them) and both envelopes run
// from their patcher inputs and become source rows 7-15; the sleep test runs
// and the audio modules' input rows are filled. Stage 2 (runVoiceAudio): the
// oscillator, low-pass gate, waveguide and filter of the awake voices, each
// module of several voices side by side. Stage 3 (finishVoice), voice by
// voice: the voice is panned into the four outputs and the reverb send.
// Allocates nothing.

#include "synth/engine/RodezEruvi.h"

#include "dsp/signal/VectorMath.h"
#include "dsp/signal/VoiceLanes.h"
#include "synth/engine/PatcherRouting.h"
#include "synth/engine/VoiceRoutines.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace
{
using kq::SignalVector;
namespace Row = MeterRow;

// The parameters read straight from the real-value tree, once per vector for
// all voices. Hashed, not registered: made before main, and looking them up
// allocates nothing.
enum DirectParam
{
    kMasterTune,
    kSeqHost,
    kSeqLoop,
    kSeqTrig,
    kLfoShape,
    kEnv1Xvel,
    kEnv2Xvel,
    kEnv2Xenv1,
    kGateMode,
    kOutPositions,
    kOutPositionsScale,
    // Counts the entries; kDirectPaths and voiceDirectParams are indexed by these enumerators, so
    // a new parameter goes before this line and gets a path at the same place.
    kNumDirectParams
};
static_assert(kNumDirectParams == RodezEruvi::kNumVoiceDirectParams);
// Each path sits at its enumerator's index, so this order must match DirectParam exactly.
const kq::Path kDirectPaths[kNumDirectParams] = {
    kq::Path::hashOnly("master/tune"),        kq::Path::hashOnly("seq/host"),
    kq::Path::hashOnly("seq/loop"),           kq::Path::hashOnly("seq/trig"),
    kq::Path::hashOnly("lfo/shape"),          kq::Path::hashOnly("env1/xvel"),
    kq::Path::hashOnly("env2/xvel"),          kq::Path::hashOnly("env2/xenv1"),
    kq::Path::hashOnly("gate/mode"),          kq::Path::hashOnly("out/positions"),
    kq::Path::hashOnly("out/positions_scale")};

// −96 dB: the level below which a voice counts as quiet.
constexpr float kQuietLevel = 0.000015849f;

inline float lastSample(const SignalVector& v)
{
    // The vector's final sample; a parameter row's value at the end of the vector stands for the
    // whole vector wherever one number is needed.
    return v[kq::kFloatsPerDSPVector - 1];
}

inline SignalVector clampRow(const SignalVector& x, float lo, float hi)
{
    const __m128 l = _mm_set1_ps(lo);
    const __m128 h = _mm_set1_ps(hi);
    // A NaN sample comes out as lo, since SSE max returns its second operand when either is NaN;
    // with lo above hi, every sample comes out as hi.
    return SignalVector::map(x, [l, h](__m128 v) { return _mm_min_ps(_mm_max_ps(v, l), h); });
}

inline SignalVector maxRow(const SignalVector& x, float lo)
{
    const __m128 l = _mm_set1_ps(lo);
    // As in clampRow, a NaN sample becomes lo.
    return SignalVector::map(x, [l](__m128 v) { return _mm_max_ps(v, l); });
}

inline float largest(const SignalVector& x)
{
    float lo, hi;
    // Only the maximum is kept; minMax is used for its upper bound.
    kq::lanes::minMax(x, lo, hi);
    return hi;
}

// A list parameter's index: value + 0.5 truncated, limited to 0..last.
inline int listIndex(float value, int last)
{
    const float v = value + 0.5f;
    // The negated test also catches NaN, whose conversion to int would be undefined. Examples: 1.6
    // gives 2, −0.7 gives 0, 5.4 with last 2 gives 2.
    if (!(v >= 0.f)) return 0;
    return std::min(static_cast<int>(v), last);
}

inline bool isOn(float value)
{
    // Strictly above one half, so a value of exactly 0.5 reads as off.
    return value > 0.5f;
}

// Row expressions computed group by group straight into a module's input row,
// with the same operations as the SignalVector forms (clampRow and so on).
template <class GroupOf> inline void fillRow(float* row, GroupOf groupOf)
{
    // row must be 16-byte aligned for _mm_store_ps and hold kFloatsPerDSPVector floats; groupOf(g)
    // gives samples 4g to 4g+3.
    for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
        _mm_store_ps(row + 4 * g, groupOf(g));
}

inline __m128 sumGroup(const SignalVector& a, const SignalVector& b, size_t g)
{
    return _mm_add_ps(a.group(g), b.group(g));
}

inline __m128 clampGroup(__m128 v, float lo, float hi)
{
    // Max then min, in the same order as clampRow, so both forms give identical bits, NaN
    // included.
    return _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(lo)), _mm_set1_ps(hi));
}

// True when every sample of x equals its first.
inline bool isConstantRow(const SignalVector& x)
{
    // A NaN first sample never compares equal, so such a row takes the sample-by-sample path; a
    // movemask of 0xF means all four lanes matched in every group.
    const __m128 first = _mm_set1_ps(x[0]);
    __m128 same = _mm_cmpeq_ps(x.group(0), first);
    for (size_t g = 1; g < kq::kSIMDVectorsPerDSPVector; ++g)
        same = _mm_and_ps(same, _mm_cmpeq_ps(x.group(g), first));
    return _mm_movemask_ps(same) == 0xF;
}

// 2^clamp(octaves, −limit, limit), sample by sample; a row of one value
// (the usual case: a patched pitch, or no cord at all) takes one group's work.
inline SignalVector clampedExp2(const SignalVector& octaves, float limit)
{
    SignalVector e;
    if (isConstantRow(octaves))
    {
        // The clamp and exp2 run on one broadcast group, which is then copied into each group,
        // giving the values the loop below would give.
        const __m128 v = kq::lanes::exp2(clampGroup(_mm_set1_ps(octaves[0]), -limit, limit));
        for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
            e.setGroup(g, v);
        return e;
    }
    for (size_t g = 0; g < kq::kSIMDVectorsPerDSPVector; ++g)
        e.setGroup(g, kq::lanes::exp2(clampGroup(octaves.group(g), -limit, limit)));
    return e;
}

// (base·rate)·e, e from clampedExp2: a frequency row in cycles per sample.
inline __m128 scaledExp2Group(const SignalVector& base, __m128 rate, const SignalVector& e,
                              size_t g)
{
    // Used for the oscillator pitch and the filter cutoff; base is in Hz and rate is 1/sample
    // rate, so the product is in cycles per sample.
    return _mm_mul_ps(_mm_mul_ps(base.group(g), rate), e.group(g));
}

// N one-pole smoothers in one loop, so that their recurrences overlap; each
// row comes out exactly as its own process call gives it. A smoother at rest
// (a constant input whose next step leaves the state where it is) gives its
// state throughout without running.
template <size_t N>
void smoothRows(kq::OnePoleLowpass* const (&smoothers)[N], const SignalVector (&in)[N],
                SignalVector* const (&out)[N])
{
    // Scratch arrays for the smoothers that must run, compacted into the first n slots.
    float a0[N], b1[N], s[N];
    const SignalVector* rows[N];
    SignalVector* outs[N];
    kq::OnePoleLowpass* running[N];
    size_t n = 0;
    for (size_t j = 0; j < N; ++j)
    {
        const kq::OnePoleLowpass& f = *smoothers[j];
        // Rest is tested on exact bits, not within a tolerance. Only when one step reproduces y
        // exactly does every later step with the same constant input, so filling with y matches
        // running. A state of −0 against a result of +0 differs bitwise and runs.
        if (isConstantRow(in[j]) &&
            std::bit_cast<uint32_t>(f.a0 * in[j][0] + f.b1 * f.y) == std::bit_cast<uint32_t>(f.y))
        {
            // The smoother's state is left untouched, just as running it would leave it.
            out[j]->fill(f.y);
            continue;
        }
        a0[n] = f.a0;
        b1[n] = f.b1;
        s[n] = f.y;
        rows[n] = &in[j];
        outs[n] = out[j];
        running[n++] = smoothers[j];
    }
    // Every smoother is at rest, so nothing more is done.
    if (n == 0) return;
    // Samples are outside and smoothers inside, so the independent recurrences interleave instead
    // of each waiting on its own previous sample.
    for (size_t i = 0; i < kq::kFloatsPerDSPVector; ++i)
        for (size_t j = 0; j < n; ++j)
        {
            s[j] = a0[j] * (*rows[j])[i] + b1[j] * s[j];
            (*outs[j])[i] = s[j];
        }
    // Final states go back to the running smoothers only; the resting ones already hold theirs.
    for (size_t j = 0; j < n; ++j)
        running[j]->y = s[j];
}

// The larger magnitude of the filter's two integrator states.
inline float filterStateMagnitude(const VoiceFilter& filter)
{
    // Used by the sleep test in finishVoice: the filter counts as quiet only when both states are
    // at or below kQuietLevel.
    return std::max(std::fabs(filter.lowpassState()), std::fabs(filter.bandpassState()));
}

// Loop gain of the waveguide at the corners of its feedback, drive and peak
// resonance ranges: |min(1, f)|·2·|d + 0.75|·0.75·max(1, peak gain), peak gain
// (1 + 0.062r + 0.002r²) / (1 − 0.066r + 0.0016r²); never below 0.
float delayLoopGain(const SignalVector& feedback, const SignalVector& drive,
                    const SignalVector& peakRes)
{
    // Evaluates all eight combinations of each row's minimum and maximum. Example: f 0.6, d 0, r 0
    // gives a peak of 1 and 0.6·2·0.75·0.75 = 0.675. Starting at 0 with std::max keeps the result
    // at least 0, and a NaN corner leaves it unchanged because std::max returns its first argument
    // when the comparison fails.
    float f[2], d[2], r[2];
    kq::lanes::minMax(feedback, f[0], f[1]);
    kq::lanes::minMax(drive, d[0], d[1]);
    kq::lanes::minMax(peakRes, r[0], r[1]);
    float loopGain = 0.f;
    for (float fi : f)
        for (float di : d)
            for (float ri : r)
            {
                // At r = 10 this is 1.82 / 0.5 = 3.64; a value below 1 is raised to 1 in the next
                // line.
                const float peak = (1.f + 0.062f * ri + 0.002f * ri * ri) /
                                   (1.f - 0.066f * ri + 0.0016f * ri * ri);
                const float g = std::fabs(std::min(1.f, fi)) * 2.f * std::fabs(di + 0.75f) * 0.75f *
                                std::max(1.f, peak);
                loopGain = std::max(loopGain, g);
            }
    return loopGain;
}
} // namespace

void RodezEruvi::processVoice(int voiceIndex, kq::EventVoice* signals,
                              std::vector<kq::SignalVector>& inputs,
                              std::vector<kq::SignalVector>& outputs, kq::AudioContext* context)
{
    (void)inputs;
    // prepareVoice reads the vector-wide parameters through direct(), so they are read first, here
    // once per call for this one voice.
    readVoiceDirectParams();
    // A voice that prepareVoice rejects adds nothing to the outputs this vector.
    if (!prepareVoice(voiceIndex, signals, context)) return;
    // runVoiceAudio takes a list of indices; a list of one still runs each module through its lane
    // path.
    runVoiceAudio(&voiceIndex, 1);
    finishVoice(voiceIndex, outputs);
}

void RodezEruvi::readVoiceDirectParams()
{
    // Fills voiceDirectParams by enumerator, with one read of audioParams per parameter per
    // vector.
    for (int p = 0; p < kNumDirectParams; ++p)
        voiceDirectParams[p] = audioParams.getRealValue(kDirectPaths[p]).getFloatValue();
}

int RodezEruvi::processVoices(std::vector<kq::SignalVector>& outputs, kq::AudioContext* context)
{
    readVoiceDirectParams();
    // active counts every voice that isVoiceActive reports, including one that prepareVoice
    // rejects, and it is the value returned.
    int active = 0;
    // Holds at most kNumVoices entries, because prepareVoice only accepts indices below kNumVoices
    // and each v appears once.
    int prepared[kNumVoices]{};
    size_t preparedCount = 0;
    for (int v = 0; v < voiceCount; ++v)
    {
        kq::EventVoice* signals = context->getVoice(static_cast<size_t>(v), 0);
        if (!isVoiceActive(v)) continue;
        if (prepareVoice(v, signals, context)) prepared[preparedCount++] = v;
        ++active;
    }
    // All prepared voices go to the audio stage together so it can fill its lanes across voices;
    // every voice's audio is done before any voice is panned.
    runVoiceAudio(prepared, preparedCount);
    for (size_t i = 0; i < preparedCount; ++i)
        finishVoice(prepared[i], outputs);
    return active;
}

bool RodezEruvi::prepareVoice(int voiceIndex, kq::EventVoice* signals, kq::AudioContext* context)
{
    // Rejects a null event voice and any index outside voices.
    if (!signals || voiceIndex < 0 || voiceIndex >= kNumVoices) return false;

    RovovVoice& voice = voices[static_cast<size_t>(voiceIndex)];
    const SignalVector* P = parameterRows.data();
    // A sample rate not yet set (0 or below) is taken as 44100 Hz for this vector's rate
    // conversions.
    const float sr = sampleRate > 0.f ? sampleRate : 44100.f;
    const float isr = 1.f / sr;
    // direct reads a vector-wide parameter; current reads the last sample of a parameter row.
    auto direct = [this](DirectParam p) { return voiceDirectParams[p]; };
    auto current = [P](int row) { return lastSample(P[row]); };
    SignalVector* in = voice.inputRows;
    SignalVector* src = voice.sourceRows;

    // One patcher context serves every applyPatcherGroup call and patcher sum for this voice.
    const PatcherContext patcher{patcherRowMasks, patcherAmounts.data(), P, &voice,
                                 patcherInputSourceWords};

    // 1. Start.
    voice.publishing = publishing.load(std::memory_order_relaxed);
    // One pitch for the vector: its first sample's; in the vector of a note on,
    // whose pitch the row reaches one sample after the onset, the pitch after
    // the vector's end, so that a new note's first vector sounds at its own pitch.
    constexpr size_t kLast = kq::kFloatsPerDSPVector - 1;
    const float* pitchRow = signals->row(kq::EventVoice::kPitchRow);
    double note = pitchRow[0];
    float bend = signals->row(kq::EventVoice::kBendRow)[0];
    if (signals->newNote)
    {
        // The remaining glide distance, nextGlidePitch minus glideCurrent, is added to the last
        // sample.
        note = pitchRow[kLast] + (signals->nextGlidePitch() - signals->glideCurrent);
        bend = signals->row(kq::EventVoice::kBendRow)[kLast];
    }
    SignalVector gateRow;
    // Kept as its own row for the everGated test and the envelopes.
    signalRow(*signals, gateRow, kq::EventVoice::kGateRow);

    // 2. Pitch in octaves relative to 440 Hz, one value for the vector.
    float bendTerm = 0.f;
    // With bend in semitones, the bend is taken out before tuning and added back as bend/12
    // octaves, so it is not retuned: note 62 with bend 2 tunes note 60 and adds 1/6 octave.
    if (bendInSemitones)
    {
        note -= bend;
        bendTerm = bend / 12.f;
    }
    float noteTerm = 0.f;
    // noteTerm stays 0 until the gate first goes above 0, and maxRow keeps negative gate samples
    // from counting. everGated is never cleared here, so every later vector is tuned.
    if (voice.everGated || largest(maxRow(gateRow, 0.f)) > 0.f)
    {
        voice.everGated = true;
        // A NaN note sounds at the master tune alone.
        if (std::isnan(note))
        {
            noteTerm = 0.f;
        }
        else if (mtsEspEnabled)
        {
            const int channelNumber = signals->midiChannel();
            // With protocol 1, or with no channel (below 1), −1 is passed; otherwise the 1-based
            // channel becomes 0-based, so channel 3 is passed as 2.
            const int channel = (protocol == 1 || channelNumber < 1) ? -1 : channelNumber - 1;
            const float r = mtsEsp.retuning(note, channel);
            // r is added in semitones and note 69 gives 0 octaves: note 81 with r = 0 gives 1, and
            // note 69 with r = 0.5 gives 1/24.
            noteTerm = static_cast<float>((r + note - 69.0) / 12.0);
        }
        else
        {
            // The table gives the octave term directly.
            noteTerm = static_cast<float>(tuningTable.pitchAt(note));
        }
    }
    // Octaves from 440 Hz: a master tune of 440 adds 0 and a master tune of 880 adds 1.
    const float pitch = std::log2(direct(kMasterTune) / 440.f) + (bendTerm + noteTerm);
    src[0].fill(pitch);

    // 3. Note input source rows.
    signalRow(*signals, src[1], kq::EventVoice::kGateRow);
    signalRow(*signals, src[2], kq::EventVoice::kVoiceRow);
    signalRow(*signals, src[3], kq::EventVoice::kPressureRow);
    signalRow(*signals, src[6], kq::EventVoice::kModRow);
    // Otherwise rows 4 and 5 come from controllers modController + 1 and modController + 2,
    // limited to 1..128: modController 0 gives 1 and 2, and 127 gives 128 twice.
    if (protocol == 1 || !context)
    {
        signalRow(*signals, src[4], kq::EventVoice::kController73Row);
        signalRow(*signals, src[5], kq::EventVoice::kController74Row);
    }
    else
    {
        src[4] = context->getControllerSignal(
            static_cast<size_t>(std::clamp(modController + 1, 1, 128)), 0);
        src[5] = context->getControllerSignal(
            static_cast<size_t>(std::clamp(modController + 2, 1, 128)), 0);
    }

    // A module whose source rows no patcher input takes and no display shows
    // (the editor reads every source row while it publishes) is not run; its
    // rows keep their last values and its state waits where it was.
    auto sourcesRead = [this, &voice](int first, int last)
    {
        if (voice.publishing) return true;
        uint64_t any = 0;
        // patcherRowMasks[s] is non-zero when any patcher input takes source row s.
        for (int s = first; s <= last; ++s)
            any |= patcherRowMasks[s];
        return any != 0;
    };

    // 5. Sequencer (source rows 7-11).
    if (!sourcesRead(7, 11))
    {
        // a transport start waits for the sequencer's next run
        if (seqHostSync && clockStarted) voice.sequencer.requestClockStart();
    }
    else
    {
        using S = kq::StepSequencer;
        kq::StepSequencer& seq = voice.sequencer;
        // Each module's patcher group is applied before that module's inputs in[] are read.
        applyPatcherGroup(patcher, PatcherModuleGroups::seq);
        // Value deltas are passed only while the step values have changed; otherwise null is
        // passed.
        seq.setStepArrays(seqSteps.values, seqSteps.changed ? seqSteps.valueDeltas : nullptr,
                          seqSteps.pulse, seqSteps.pulseAccent, seqSteps.pulseTie);
        const float glide = current(Row::kSeqGlide);
        // A glide of 0 or below turns glide off, and the floor of 0.0001 keeps the rate finite: a
        // glide of 0.5 gives a rate of 2.
        seq.glideOff = glide <= 0.f;
        seq.glideRate = 1.f / std::max(0.0001f, glide);
        // Percent to a fraction, so 50 gives 0.5.
        seq.pulseWidth = current(Row::kSeqPw) / 100.f;
        seq.setHostSync(isOn(direct(kSeqHost)));
        // Two calls: the first sets loop and keeps the trigger mode, and the second sets the
        // trigger mode (0..2) and keeps the loop just set.
        seq.setRunMode(isOn(direct(kSeqLoop)), seq.triggerMode());
        seq.setRunMode(seq.loop(), listIndex(direct(kSeqTrig), 2));
        seq.valueDelay = current(Row::kSeqValueDelay);
        seq.pulseDelay = current(Row::kSeqPulseDelay);
        const float accent = current(Row::kSeqAccent);
        // An accent of 0.4 gives a base of 1.4 and a step of 0.1.
        seq.accentBase = accent + 1.f;
        seq.accentStep = accent * 0.25f;

        kq::SignalVectorRows<S::kNumInputs> seqIn;
        const float rate = current(Row::kSeqRate);
        // The clock exponent input, limited to ±16 octaves, is also used for the ratio below.
        const SignalVector c = clampRow(in[1], -16.f, 16.f);
        {
            // The rate in Hz, floored at 1/128, times 2^c and 1/sample rate gives cycles per
            // sample: 2 Hz with c = 1 at 48000 Hz is 4/48000.
            const SignalVector scaled = kq::vectorExp2(c) * (std::max(1.f / 128.f, rate) * isr);
            SignalVector row;
            // The floor alone would keep a clock set to 0 Hz running. A rate of 0 or below, with a
            // sample's exponent at or below 0, gives 0 for that sample, while a positive exponent
            // still runs from the floor.
            for (size_t i = 0; i < kq::kFloatsPerDSPVector; ++i)
                row[i] = (rate <= 0.f && c[i] <= 0.f) ? 0.f : scaled[i];
            seqIn.setRow(S::kClockRate, row);
        }
        // The patched step count plus the steps parameter, limited to 0..16.
        seqIn.setRow(S::kNumStepsInput, clampRow(in[2] + current(Row::kSeqSteps), 0.f, 16.f));
        seqIn.setRow(S::kOffset, in[3] + current(Row::kSeqOffset));

        // Uses the last sample of c; the host-synced phase runs at 4 times this ratio, and the
        // ratio meter shows it as one value.
        const float ratioNoFactor = std::exp2(lastSample(c)) * current(Row::kSeqRatio);
        {
            SignalVector row;
            if (!seqHostSync)
            {
                // Out of host sync, the external phase row is left as constructed and the synced
                // phase is parked at −1.
                voice.syncedPhase.phase = -1.f;
            }
            else
            {
                SignalVector phase;
                syncedPhase(voice.syncedPhase, phase, hostPhaseRow, 4.f * ratioNoFactor,
                            inverseSampleRate);
                if (clockRunning)
                {
                    row = phase;
                    voice.heldSeqPhase = lastSample(phase);
                }
                else
                {
                    // With the clock stopped, the phase holds where the last running vector ended.
                    row.fill(voice.heldSeqPhase);
                }
                // A transport start reaches the sequencer in the same vector as this run.
                if (clockStarted) seq.requestClockStart();
            }
            seqIn.setRow(S::kExternalPhase, row);
        }
        {
            SignalVector trigger;
            // The trigger is the patcher's sum into kSeqTriggerInput.
            patcherSum(patcher.sumContext(), trigger, kSeqTriggerInput);
            seqIn.setRow(S::kTrigger, trigger);
        }

        kq::SignalVectorRows<S::kNumOutputs> seqOut;
        seq.process(seqIn, seqOut);
        // Source rows 7-11 are filled in this order; value 2 lands in row 10 and value 1 in row
        // 11.
        src[7].load(seqOut.row(S::kAccentGate));
        src[8].load(seqOut.row(S::kGate1));
        src[9].load(seqOut.row(S::kGate2));
        src[10].load(seqOut.row(S::kValue2));
        src[11].load(seqOut.row(S::kValue1));

        if (voice.publishing)
        {
            recordMeterRange(voice, Row::kSeqRate, seqIn.copyRow(S::kClockRate), sr);
            // The ratio is one number per vector, so its meter's range is a single point.
            voice.meterMin[Row::kSeqRatio] = ratioNoFactor;
            voice.meterMax[Row::kSeqRatio] = ratioNoFactor;
            recordMeterRange(voice, Row::kSeqSteps, seqIn.copyRow(S::kNumStepsInput));
            recordMeterRange(voice, Row::kSeqOffset, seqIn.copyRow(S::kOffset));
        }
    }

    // 6. LFO (source rows 12 and 13).
    if (sourcesRead(12, 13))
    {
        using L = kq::VoiceLFO;
        applyPatcherGroup(patcher, PatcherModuleGroups::lfo);
        kq::SignalVectorRows<L::kNumInputs> lfoIn;
        // The frequency parameter times 2^in[5], with the exponent limited to ±8, then limited to
        // 0.001..440 Hz: 2 Hz with in[5] = 1 gives 4 Hz.
        const SignalVector freq =
            clampRow(P[Row::kLfoFreq] * kq::vectorExp2(clampRow(in[5], -8.f, 8.f)), 0.001f, 440.f);
        // Hz to cycles per sample.
        lfoIn.setRow(L::kFrequency, freq * isr);
        const SignalVector level = clampRow(P[Row::kLfoLevel] + in[4], -2.f, 2.f);
        lfoIn.setRow(L::kLevel, level);
        lfoIn.setRow(L::kNoise, P[Row::kLfoNoise]);
        // The shape is the same for every sample.
        lfoIn.setRow(L::kShape, SignalVector(direct(kLfoShape)));
        kq::SignalVectorRows<L::kNumOutputs> lfoOut;
        voice.lfo.process(lfoOut, lfoIn);
        src[12].load(lfoOut.row(L::kMain));
        src[13].load(lfoOut.row(L::kQuadrature));
        recordMeterRange(voice, Row::kLfoFreq, freq);
        recordMeterRange(voice, Row::kLfoLevel, level);
    }

    // 7. Envelopes; their gates come only through the patcher.
    {
        // Both envelopes share the patcher context and the voice's gate row.
        const EnvelopeContext envContext{&patcher, &gateRow};
        SignalVector level, e;

        applyPatcherGroup(patcher, PatcherModuleGroups::env1);
        // The level comes from the envelope 1 level row, modulated through the patcher with
        // envelope 1's velocity amount.
        modulatedLevel(patcher, level, voice.env1, direct(kEnv1Xvel), Row::kEnv1Level, 13);
        runEnvelope(envContext, e, voice.env1, kEnvelope1Table);
        // Source row 14 is envelope 1 times its level; envelope 2 below may read it.
        src[14] = e * level;

        applyPatcherGroup(patcher, PatcherModuleGroups::env2);
        modulatedLevel(patcher, level, voice.env2, direct(kEnv2Xvel), Row::kEnv2Level, 21);
        runEnvelope(envContext, e, voice.env2, kEnvelope2Table);
        SignalVector r = e * level;
        // With env2/xenv1 on, envelope 2 is also multiplied by envelope 1's scaled output.
        if (isOn(direct(kEnv2Xenv1))) r *= src[14];
        src[15] = r;
    }

    // 8. Audio groups; the two cutoff inputs act as one.
    applyPatcherGroup(patcher, PatcherModuleGroups::osc);
    // The remaining module groups fill in[] before any audio row is built from it.
    applyPatcherGroup(patcher, PatcherModuleGroups::gate);
    applyPatcherGroup(patcher, PatcherModuleGroups::delay);
    applyPatcherGroup(patcher, PatcherModuleGroups::filter);
    applyPatcherGroup(patcher, PatcherModuleGroups::out);
    // Smoothed inputs, and the smoothed pan position of step 14.
    RovovVoice::AudioRows& rows = voice.rows;
    {
        // The base pan position comes from the positions list (0..3), the voice index and the
        // number of voices in use; positions_scale sets how far it moves the pan.
        const PanPosition base =
            voicePanPosition(listIndex(direct(kOutPositions), 3), voiceIndex, voicesInUse);
        const float positionsScale = direct(kOutPositionsScale);
        // smootherIn holds copies, so the in-place writes to in[39], in[40] and in[46] do not feed
        // back into the smoothers' own input; in[39] + in[47] merges the two cutoff inputs.
        const SignalVector smootherIn[5] = {in[39] + in[47], in[40], in[46],
                                            P[Row::kOutPanX] + in[43] + positionsScale * base.x,
                                            P[Row::kOutPanY] + in[44] + positionsScale * base.y};
        kq::OnePoleLowpass* const smoothers[5] = {&voice.cutoffInputSmoother, &voice.qInputSmoother,
                                                  &voice.outInputSmoother, &voice.panXSmoother,
                                                  &voice.panYSmoother};
        SignalVector* const smoothed[5] = {&in[39], &in[40], &in[46], &rows.panX, &rows.panY};
        smoothRows(smoothers, smootherIn, smoothed);
        // in[47] has been folded into the smoothed cutoff in[39], so it is cleared.
        in[47].fill(0.f);
    }

    // 9. Sleep test.
    const SignalVector gateControl = clampRow(in[30], 0.f, 8.f);
    // Feedback, drive and peak resonance feed both the loop-gain estimate and the waveguide
    // inputs, so both see the same rows.
    const SignalVector feedback = P[Row::kDelayFeedback] + in[36];
    const SignalVector drive = P[Row::kDelayDrive] + in[34];
    const SignalVector peakRes = P[Row::kDelayPeakRes] + in[35];
    // Uses the smoothed Q input written above.
    const SignalVector filterQ = P[Row::kFilterQ] + in[40];
    const SignalVector& carrierOut = P[Row::kOscCarrierOut];
    const SignalVector& modOut = P[Row::kOscModOut];

    // With sleep disabled, every voice is kept awake and loopGain stays 0.
    bool keepAwake = true;
    float loopGain = 0.f;
    if (voiceSleepEnabled)
    {
        loopGain = delayLoopGain(feedback, drive, peakRes);
        // Sounding needs some oscillator output level and, somewhere in the vector, a gate level
        // plus control above 0.000001.
        const bool sounding =
            std::max(kq::vectorMaxAbs(carrierOut), kq::vectorMaxAbs(modOut)) > 0.f &&
            largest(P[Row::kGateLevel] + gateControl) > 0.000001f;
        // A loop gain or filter Q above 0.9 also keeps the voice awake, whether or not the
        // oscillator sounds.
        keepAwake = sounding || loopGain > 0.9f || largest(filterQ) > 0.9f;
    }
    // This line only wakes a voice: a voice falls asleep in finishVoice after sleepThreshold quiet
    // vectors.
    if (keepAwake) voice.awake = true;
    rows.keepAwake = keepAwake;
    // Stored for finishVoice, which sets the delay line's quiet level from it.
    rows.loopGain = loopGain;

    // 10. Complex oscillator inputs.
    {
        ComplexOscillator::Inputs& oscIn = rows.oscIn;
        // 1/sample rate, which turns Hz rows into cycles per sample.
        const __m128 rate = _mm_set1_ps(isr);
        fillRow(oscIn.row(0), [&](size_t g)
                { return _mm_max_ps(sumGroup(P[Row::kOscNoise], in[22], g), _mm_setzero_ps()); });
        fillRow(oscIn.row(1), [&](size_t g) { return sumGroup(P[Row::kOscRatio], in[23], g); });
        fillRow(oscIn.row(2), [&](size_t g)
                { return _mm_mul_ps(sumGroup(P[Row::kOscOffset], in[24], g), rate); });
        // The index is limited to 0..20 and the timbre to 0..1.
        fillRow(oscIn.row(3), [&](size_t g)
                { return clampGroup(sumGroup(P[Row::kOscIndex], in[25], g), 0.f, 20.f); });
        fillRow(oscIn.row(4), [&](size_t g)
                { return clampGroup(sumGroup(P[Row::kOscTimbre], in[26], g), 0.f, 1.f); });
        // The pitch input is an exponent limited to ±12 octaves.
        const SignalVector pitchFactor = clampedExp2(in[27], 12.f);
        fillRow(oscIn.row(5), [&](size_t g)
                { return scaledExp2Group(P[Row::kOscPitch], rate, pitchFactor, g); });
        // Row 6 is in[28] alone, in cycles per sample; the asleep pitch meter in finishVoice sums
        // rows 5 and 6.
        fillRow(oscIn.row(6), [&](size_t g) { return _mm_mul_ps(in[28].group(g), rate); });
        fillRow(oscIn.row(7), [&](size_t g) { return sumGroup(P[Row::kOscWaveshape], in[29], g); });
        if (voice.publishing)
        {
            recordMeterRange(voice, Row::kOscNoise, oscIn.copyRow(0));
            recordMeterRange(voice, Row::kOscRatio, oscIn.copyRow(1));
            recordMeterRange(voice, Row::kOscOffset, oscIn.copyRow(2), sr);
            recordMeterRange(voice, Row::kOscIndex, oscIn.copyRow(3));
            recordMeterRange(voice, Row::kOscTimbre, oscIn.copyRow(4));
            recordMeterRange(voice, Row::kOscWaveshape, oscIn.copyRow(7));
        }
    }

    // 11. Low-pass gate settings and inputs; row 0 is the oscillator's mix.
    {
        // The mode is an index 0..2; the decay is the row's last sample.
        voice.gate.setMode(listIndex(direct(kGateMode), 2));
        voice.gate.setDecay(current(Row::kGateDecay));
        LowpassGate::Inputs& gateIn = rows.gateIn;
        // Row 0 is filled in runVoiceAudio once the oscillator has run.
        gateIn.setRow(1, gateControl);
        gateIn.setRow(2, P[Row::kGateLevel]);
        gateIn.setRow(3, P[Row::kGateQ] + in[31]);
        if (voice.publishing)
        {
            // The level meter adds the unclamped control in[30].
            recordMeterRange(voice, Row::kGateLevel, P[Row::kGateLevel] + in[30]);
            recordMeterRange(voice, Row::kGateQ, gateIn.copyRow(3));
        }
    }

    // 12. Waveguide inputs; the audio row is the gate's output.
    {
        using W = kq::Waveguide;
        kq::SignalVectorRows<W::kNumInputs>& delayIn = rows.delayIn;
        delayIn.setRow(W::kFrequency, P[Row::kDelayFrequency]);
        delayIn.setRow(W::kFeedback, feedback);
        delayIn.setRow(W::kDrive, drive);
        // The peak frequency is floored at 10; below, its exponent is limited to ±16 octaves and
        // the frequency exponent to ±12.
        delayIn.setRow(W::kPeakFrequency, maxRow(P[Row::kDelayPeakFreq], 10.f));
        delayIn.setRow(W::kPeakGain, peakRes);
        delayIn.setRow(W::kInputLevel, P[Row::kDelayInput] + in[32]);
        delayIn.setRow(W::kFrequencyExp, clampRow(in[37], -12.f, 12.f));
        delayIn.setRow(W::kPeakFreqExp, clampRow(in[33], -16.f, 16.f));
        if (voice.publishing)
        {
            recordMeterRange(voice, Row::kDelayInput, delayIn.copyRow(W::kInputLevel));
            // The meters show frequencies with their exponents applied.
            recordMeterRange(voice, Row::kDelayPeakFreq,
                             delayIn.copyRow(W::kPeakFrequency) *
                                 kq::vectorExp2(delayIn.copyRow(W::kPeakFreqExp)));
            recordMeterRange(voice, Row::kDelayDrive, drive);
            recordMeterRange(voice, Row::kDelayPeakRes, peakRes);
            recordMeterRange(voice, Row::kDelayFeedback, feedback);
            recordMeterRange(voice, Row::kDelayFrequency,
                             P[Row::kDelayFrequency] *
                                 kq::vectorExp2(delayIn.copyRow(W::kFrequencyExp)));
        }
    }

    // 13. Filter inputs; the audio row is the waveguide's mix.
    {
        VoiceFilter::Inputs& filterIn = rows.filterIn;
        const __m128 rate = _mm_set1_ps(isr);
        // Uses the smoothed, merged cutoff input as an exponent limited to ±16 octaves.
        const SignalVector cutoffFactor = clampedExp2(in[39], 16.f);
        fillRow(filterIn.row(1), [&](size_t g)
                { return scaledExp2Group(P[Row::kFilterCutoff], rate, cutoffFactor, g); });
        // The same Q row that the sleep test checked.
        filterIn.setRow(2, filterQ);
        // Mix is limited to −1..1.
        fillRow(filterIn.row(3), [&](size_t g)
                { return clampGroup(sumGroup(P[Row::kFilterMix], in[38], g), -1.f, 1.f); });
        // The output level comes from the smoothed in[46], limited to 0..2, and is applied in
        // finishVoice.
        rows.outLevel = clampRow(P[Row::kFilterOut] + in[46], 0.f, 2.f);
        if (voice.publishing)
        {
            recordMeterRange(voice, Row::kFilterCutoff, filterIn.copyRow(1), sr);
            recordMeterRange(voice, Row::kFilterQ, filterQ);
            recordMeterRange(voice, Row::kFilterMix, filterIn.copyRow(3));
            recordMeterRange(voice, Row::kFilterOut, rows.outLevel);
        }
    }

    // 14. Output settings: position, reverb and gain modulation, awake or not.
    const SignalVector meterGain = clampRow(P[Row::kOutGain] + in[45] * 30.f, -60.f, 0.f);
    // The send is limited to 0..1, and this step runs for awake and asleep voices alike;
    // meterGain, in dB limited to −60..0 with in[45] scaled by 30, only feeds the meter.
    rows.send = clampRow(P[Row::kOutReverb] + in[41], 0.f, 1.f);
    const SignalVector size = clampRow(P[Row::kOutReverbSize] + in[42], 0.f, 1.f);
    // Each prepared voice adds the last sample of its size, and its raw gain modulation row, to
    // engine-wide sums with counts.
    reverbSizeSum += lastSample(size);
    reverbSizeCount += 1;
    gainModSum += in[45];
    gainModCount += 1;
    if (voice.publishing)
    {
        recordMeterRange(voice, Row::kOutPanX, rows.panX);
        recordMeterRange(voice, Row::kOutPanY, rows.panY);
        recordMeterRange(voice, Row::kOutGain, meterGain);
        recordMeterRange(voice, Row::kOutReverb, rows.send);
        recordMeterRange(voice, Row::kOutReverbSize, size);
    }
    // True, so the voice goes on to runVoiceAudio and finishVoice.
    return true;
}

void RodezEruvi::runVoiceAudio(const int* voiceIndices, size_t count)
{
    // Mix levels shared by every voice.
    const SignalVector* P = parameterRows.data();
    const SignalVector& carrierOut = P[Row::kOscCarrierOut];
    const SignalVector& modOut = P[Row::kOscModOut];
    const SignalVector& wetOut = P[Row::kDelayWetOut];
    const SignalVector& dryOut = P[Row::kDelayDryOut];

    ComplexOscillator* oscs[kq::kVoiceLanes];
    const ComplexOscillator::Inputs* oscIns[kq::kVoiceLanes];
    ComplexOscillator::Outputs* oscOuts[kq::kVoiceLanes];
    LowpassGate* gates[kq::kVoiceLanes];
    const LowpassGate::Inputs* gateIns[kq::kVoiceLanes];
    float* gateOuts[kq::kVoiceLanes];
    kq::Waveguide* guides[kq::kVoiceLanes];
    const kq::SignalVectorRows<kq::Waveguide::kNumInputs>* delayIns[kq::kVoiceLanes];
    SignalVector* delayOuts[kq::kVoiceLanes];
    VoiceFilter* filters[kq::kVoiceLanes];
    const VoiceFilter::Inputs* filterIns[kq::kVoiceLanes];
    float* filterOuts[kq::kVoiceLanes];

    // Awake voices only, in lanes of at most kVoiceLanes.
    size_t next = 0;
    // Each pass gathers up to kVoiceLanes awake voices and runs the four modules over them in
    // order, each module's input built from the previous module's output. Asleep and out-of-range
    // indices are skipped, so a last pass can hold no lanes, and each processLanes is then called
    // with a count of 0.
    while (next < count)
    {
        RovovVoice* lane[kq::kVoiceLanes];
        size_t lanes = 0;
        for (; next < count && lanes < kq::kVoiceLanes; ++next)
        {
            const int v = voiceIndices[next];
            if (v < 0 || v >= kNumVoices) continue;
            RovovVoice& voice = voices[static_cast<size_t>(v)];
            // Asleep voices keep their module state and rows untouched.
            if (voice.awake) lane[lanes++] = &voice;
        }

        for (size_t i = 0; i < lanes; ++i)
        {
            RovovVoice::AudioRows& rows = lane[i]->rows;
            oscs[i] = &lane[i]->osc;
            oscIns[i] = &rows.oscIn;
            oscOuts[i] = &rows.oscOut;
        }
        ComplexOscillator::processLanes(oscs, oscIns, oscOuts, lanes);

        for (size_t i = 0; i < lanes; ++i)
        {
            RovovVoice::AudioRows& rows = lane[i]->rows;
            // The carrier (output row 0) and the modulator (row 1) are mixed by their output
            // levels into the gate's audio row.
            rows.gateIn.setRow(0, rows.oscOut.copyRow(0) * carrierOut +
                                      rows.oscOut.copyRow(1) * modOut);
            gates[i] = &lane[i]->gate;
            gateIns[i] = &rows.gateIn;
            gateOuts[i] = rows.gateOut.data();
        }
        LowpassGate::processLanes(gates, gateIns, gateOuts, lanes);

        for (size_t i = 0; i < lanes; ++i)
        {
            RovovVoice::AudioRows& rows = lane[i]->rows;
            // The gate's output is the waveguide's audio input and, below, the dry part of the
            // filter input.
            rows.delayIn.setRow(kq::Waveguide::kAudio, rows.gateOut);
            guides[i] = &lane[i]->delay;
            delayIns[i] = &rows.delayIn;
            delayOuts[i] = &rows.delayOut;
        }
        kq::Waveguide::processLanes(guides, delayIns, delayOuts, lanes);

        for (size_t i = 0; i < lanes; ++i)
        {
            RovovVoice::AudioRows& rows = lane[i]->rows;
            // The wet waveguide output plus the dry gate output, each scaled by its level.
            rows.filterIn.setRow(0, rows.delayOut * wetOut + rows.gateOut * dryOut);
            filters[i] = &lane[i]->filter;
            filterIns[i] = &rows.filterIn;
            filterOuts[i] = rows.filterOut.data();
        }
        VoiceFilter::processLanes(filters, filterIns, filterOuts, lanes);
    }
}

void RodezEruvi::finishVoice(int voiceIndex, std::vector<kq::SignalVector>& outputs)
{
    if (voiceIndex < 0 || voiceIndex >= kNumVoices) return;
    RovovVoice& voice = voices[static_cast<size_t>(voiceIndex)];
    RovovVoice::AudioRows& rows = voice.rows;
    // Read once, because the meter and the output path below both go by it.
    const bool awake = voice.awake;

    if (voice.publishing)
    {
        // the oscillator's instantaneous frequency; its set frequency while asleep
        const SignalVector frequency =
            awake ? rows.oscOut.copyRow(2) : rows.oscIn.copyRow(5) + rows.oscIn.copyRow(6);
        recordMeterRange(voice, Row::kOscPitch, clampRow(frequency, 0.00001f, 0.5f),
                         sampleRate > 0.f ? sampleRate : 44100.f);
    }

    // An asleep voice gives no audio and leaves its sleep counter as it is.
    if (!awake) return;

    // The filter output times the output level.
    const SignalVector raw = rows.filterOut * rows.outLevel;
    // One sample that is not finite would stay in every module it reaches, the
    // shared reverb included: the vector is dropped and the voice starts again from rest.
    if (!kq::vectorIsFinite(raw) || !kq::vectorIsFinite(rows.send) ||
        !kq::vectorIsFinite(rows.panX) || !kq::vectorIsFinite(rows.panY))
    {
        // The voice stays awake with its counter cleared, so it runs again from rest in the next
        // vector.
        voice.clearAudioState();
        voice.sleepCounter = 0;
        return;
    }
    // The highpass runs only after the finiteness check, so it never takes this vector's
    // non-finite samples.
    const SignalVector audio = voice.outputHighpass.process(raw);
    // reverbSend accumulates across voices.
    reverbSend += rows.send * audio;
    SignalVector gains[4];
    // Four gains from the smoothed pan rows.
    quadPanGains(rows.panX, rows.panY, gains);
    // With fewer than four outputs, the gains beyond the output count are dropped.
    const size_t outputCount = std::min<size_t>(4, outputs.size());
    for (size_t k = 0; k < outputCount; ++k)
        outputs[k] += gains[k] * audio;

    // Sleep counter: quiet for longer than the delay line can hold a signal.
    if (rows.keepAwake)
    {
        voice.sleepCounter = 0;
        return;
    }
    // g is capped at 0.9, so 1 − g is at least 0.1. The line's quiet level is max(kQuietLevel,
    // 0.00001·g/(1−g)): g 0.9 gives 0.00009, while g 0.5 gives 0.00001, which is below
    // kQuietLevel, so kQuietLevel holds.
    const float g = std::min(0.9f, rows.loopGain);
    const bool quiet = kq::vectorMaxAbs(rows.gateOut) <= kQuietLevel &&
                       voice.delay.linePeak() <= std::max(kQuietLevel, 0.00001f * g / (1.f - g)) &&
                       filterStateMagnitude(voice.filter) <= kQuietLevel;
    if (quiet)
    {
        // sleepThreshold consecutive quiet vectors put the voice to sleep; any vector that is not
        // quiet, or any keepAwake, starts the count again.
        if (++voice.sleepCounter >= sleepThreshold) voice.awake = false;
    }
    else
    {
        voice.sleepCounter = 0;
    }
}
