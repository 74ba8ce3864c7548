// RodezEruvi::processVoice: one voice for one 64-sample vector. Note input
// becomes source rows 0-6; the sequencer, LFO and both envelopes run from
// their patcher inputs and become source rows 7-15; while the voice is awake
// the oscillator, low-pass gate, waveguide and filter run and the voice is
// panned into the four outputs and the reverb send. Allocates nothing.

#include "synth/RodezEruvi.h"

#include "dsp/VectorMath.h"
#include "synth/PatcherRouting.h"
#include "synth/VoiceRoutines.h"

#include <algorithm>
#include <cmath>

namespace
{
using kq::SignalVector;
namespace Row = MeterRow;

// The parameters read straight from the real-value tree. Hashed, not
// registered: made before main, and looking them up allocates nothing.
struct DirectParamPaths
{
    kq::Path masterTune{kq::Path::hashOnly("master/tune")};
    kq::Path seqHost{kq::Path::hashOnly("seq/host")};
    kq::Path seqLoop{kq::Path::hashOnly("seq/loop")};
    kq::Path seqTrig{kq::Path::hashOnly("seq/trig")};
    kq::Path lfoShape{kq::Path::hashOnly("lfo/shape")};
    kq::Path env1Xvel{kq::Path::hashOnly("env1/xvel")};
    kq::Path env2Xvel{kq::Path::hashOnly("env2/xvel")};
    kq::Path env2Xenv1{kq::Path::hashOnly("env2/xenv1")};
    kq::Path gateMode{kq::Path::hashOnly("gate/mode")};
    kq::Path outPositions{kq::Path::hashOnly("out/positions")};
    kq::Path outPositionsScale{kq::Path::hashOnly("out/positions_scale")};
};
// Built during static initialisation, so processVoice never constructs a path while it runs.
const DirectParamPaths kDirect;

// −96 dB: the level below which a voice counts as quiet.
constexpr float kQuietLevel = 0.000015849f;

// The value a row ends the vector on; per-vector settings such as glide, decay and the clock rate
// take this sample rather than an average.
inline float lastSample(const SignalVector& v)
{
    return v[kq::kFloatsPerDSPVector - 1];
}

// Limits each four-float lane to lo..hi; a NaN lane comes out as lo, because maxps returns its
// second operand when either operand is NaN.
inline SignalVector clampRow(const SignalVector& x, float lo, float hi)
{
    const __m128 l = _mm_set1_ps(lo);
    const __m128 h = _mm_set1_ps(hi);
    return SignalVector::map(x, [l, h](__m128 v) { return _mm_min_ps(_mm_max_ps(v, l), h); });
}

// Floors each sample at lo; NaN also gives lo, for the same reason as in clampRow.
inline SignalVector maxRow(const SignalVector& x, float lo)
{
    const __m128 l = _mm_set1_ps(lo);
    return SignalVector::map(x, [l](__m128 v) { return _mm_max_ps(v, l); });
}

// The largest sample of the row; minMax's low value is dropped.
inline float largest(const SignalVector& x)
{
    float lo, hi;
    kq::lanes::minMax(x, lo, hi);
    return hi;
}

// A list parameter's index: value + 0.5 truncated, limited to 0..last.
inline int listIndex(float value, int last)
{
    // Worked cases: 1.4 becomes 1.9 and gives 1; −0.7 becomes −0.2 and gives 0; NaN fails the test
    // and gives 0; 7 with last 2 gives 2.
    const float v = value + 0.5f;
    if (!(v >= 0.f)) return 0;
    return std::min(static_cast<int>(v), last);
}

inline bool isOn(float value)
{
    // A switch parameter is on above one half; NaN reads as off.
    return value > 0.5f;
}

// The larger magnitude of the filter's two integrator states.
inline float filterStateMagnitude(const VoiceFilter& filter)
{
    return std::max(std::fabs(filter.lowpassState()), std::fabs(filter.bandpassState()));
}

// Loop gain of the waveguide at the corners of its feedback, drive and peak
// resonance ranges: |min(1, f)|·2·|d + 0.75|·0.75·max(1, peak gain), peak gain
// (1 + 0.062r + 0.002r²) / (1 − 0.066r + 0.0016r²); never below 0.
float delayLoopGain(const SignalVector& feedback, const SignalVector& drive,
                    const SignalVector& peakRes)
{
    // Each row contributes its lowest and highest value, all eight combinations are tried and the
    // largest gain is kept; f 1, d 0.25, r 0 gives peak 1 and 1·2·1·0.75·1 = 1.5.
    float f[2], d[2], r[2];
    kq::lanes::minMax(feedback, f[0], f[1]);
    kq::lanes::minMax(drive, d[0], d[1]);
    kq::lanes::minMax(peakRes, r[0], r[1]);
    float loopGain = 0.f;
    for (float fi : f)
        for (float di : d)
            for (float ri : r)
            {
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
    // A null event voice or an index outside 0..kNumVoices−1 leaves the outputs untouched.
    if (!signals || voiceIndex < 0 || voiceIndex >= kNumVoices) return;

    RovovVoice& voice = voices[static_cast<size_t>(voiceIndex)];
    const kq::ParameterTree& tree = audioParams;
    const SignalVector* P = parameterRows.data();
    // A sample rate of zero or below falls back to 44100, so isr stays finite.
    const float sr = sampleRate > 0.f ? sampleRate : 44100.f;
    const float isr = 1.f / sr;
    auto direct = [&tree](const kq::Path& path) { return tree.getRealValue(path).getFloatValue(); };
    auto current = [P](int row) { return lastSample(P[row]); };
    SignalVector* in = voice.inputRows;
    SignalVector* src = voice.sourceRows;

    // One context for the whole vector, holding the row masks, amounts, parameter rows and this
    // voice; every patcher call below uses it.
    const PatcherContext patcher{patcherRowMasks, patcherAmounts.data(), P, &voice};

    // 1. Start.
    voice.publishing = publishing.load(std::memory_order_relaxed);
    // Only the first sample of the pitch and bend rows is used, so a change inside a vector takes
    // effect from the next vector.
    double note = signals->row(kq::EventVoice::kPitchRow)[0];
    const float bend = signals->row(kq::EventVoice::kBendRow)[0];
    SignalVector gateRow;
    signalRow(*signals, gateRow, kq::EventVoice::kGateRow);

    // 2. Pitch in octaves relative to 440 Hz, one value for the vector.
    float bendTerm = 0.f;
    // With bend in semitones, the bend is subtracted from the note before tuning and added back
    // untuned as bend/12 octaves: a bend of 2 adds about 0.167 octave.
    if (bendInSemitones)
    {
        note -= bend;
        bendTerm = bend / 12.f;
    }
    float noteTerm = 0.f;
    // Until the gate has been above zero in some vector the note term stays 0, so the pitch rests
    // at master tune; after that, everGated keeps the note tracked even after release.
    if (voice.everGated || largest(maxRow(gateRow, 0.f)) > 0.f)
    {
        voice.everGated = true;
        if (std::isnan(note))
        {
            noteTerm = 0.f;
        }
        else if (mtsEspEnabled)
        {
            const int channelNumber = signals->midiChannel();
            // MIDI channels 1..16 become 0..15; protocol 1 or a channel below 1 asks for −1.
            const int channel = (protocol == 1 || channelNumber < 1) ? -1 : channelNumber - 1;
            const float r = mtsEsp.retuning(note, channel);
            // The retuning offset is added in semitones: note 81 with r = 0 gives (81 − 69)/12 = 1
            // octave.
            noteTerm = static_cast<float>((r + note - 69.0) / 12.0);
        }
        else
        {
            noteTerm = static_cast<float>(tuningTable.pitchAt(note));
        }
    }
    // log2(master tune / 440) shifts everything: a master tune of 880 adds one octave; the single
    // result fills the whole row.
    const float pitch = std::log2(direct(kDirect.masterTune) / 440.f) + (bendTerm + noteTerm);
    src[0].fill(pitch);

    // 3. Note input source rows.
    signalRow(*signals, src[1], kq::EventVoice::kGateRow);
    signalRow(*signals, src[2], kq::EventVoice::kVoiceRow);
    signalRow(*signals, src[3], kq::EventVoice::kPressureRow);
    signalRow(*signals, src[6], kq::EventVoice::kModRow);
    // With protocol 1 or no audio context, rows 4 and 5 come from the event rows for controllers
    // 73 and 74; otherwise they come from the context's controller signals at modController + 1
    // and + 2, clamped to 1..128.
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

    // 5. Sequencer.
    {
        using S = kq::StepSequencer;
        kq::StepSequencer& seq = voice.sequencer;
        // Patcher groups are applied in module order, each just before its module reads its input
        // rows.
        applyPatcherGroup(patcher, PatcherModuleGroups::seq);
        // Step value deltas are passed only when the step values changed; otherwise the sequencer
        // gets nullptr.
        seq.setStepArrays(seqSteps.values, seqSteps.changed ? seqSteps.valueDeltas : nullptr,
                          seqSteps.pulse, seqSteps.pulseAccent, seqSteps.pulseTie);
        const float glide = current(Row::kSeqGlide);
        seq.glideOff = glide <= 0.f;
        // A glide of zero or less turns glide off; the 0.0001 floor keeps the rate finite, and
        // glide 0.5 gives rate 2.
        seq.glideRate = 1.f / std::max(0.0001f, glide);
        // Pulse width arrives in percent: 50 becomes 0.5.
        seq.pulseWidth = current(Row::kSeqPw) / 100.f;
        seq.setHostSync(isOn(direct(kDirect.seqHost)));
        // setRunMode takes both settings, so two calls: the first sets loop and keeps the old
        // trigger mode, the second sets the trigger mode (0..2) and keeps that loop.
        seq.setRunMode(isOn(direct(kDirect.seqLoop)), seq.triggerMode());
        seq.setRunMode(seq.loop(), listIndex(direct(kDirect.seqTrig), 2));
        seq.valueDelay = current(Row::kSeqValueDelay);
        seq.pulseDelay = current(Row::kSeqPulseDelay);
        const float accent = current(Row::kSeqAccent);
        // Accent 2 gives base 3 and step 0.5.
        seq.accentBase = accent + 1.f;
        seq.accentStep = accent * 0.25f;

        kq::SignalVectorRows<S::kNumInputs> seqIn;
        const float rate = current(Row::kSeqRate);
        const SignalVector c = clampRow(in[1], -16.f, 16.f);
        {
            // Clock rate in cycles per sample: rate 4 with c = 1 at 48 kHz gives 2·4/48000 ≈
            // 0.000167; the 1/128 floor lets positive modulation run a clock whose rate is zero.
            const SignalVector scaled = kq::vectorExp2(c) * (std::max(1.f / 128.f, rate) * isr);
            SignalVector row;
            for (size_t i = 0; i < kq::kFloatsPerDSPVector; ++i)
                row[i] = (rate <= 0.f && c[i] <= 0.f) ? 0.f : scaled[i];
            seqIn.setRow(S::kClockRate, row);
        }
        seqIn.setRow(S::kNumStepsInput, clampRow(in[2] + current(Row::kSeqSteps), 0.f, 16.f));
        seqIn.setRow(S::kOffset, in[3] + current(Row::kSeqOffset));

        // Host-sync ratio: 2 to the power of the clock modulation at vector end, times the ratio
        // parameter; the synced phase runs at four times this.
        const float ratioNoFactor = std::exp2(lastSample(c)) * current(Row::kSeqRatio);
        {
            SignalVector row;
            if (!seqHostSync)
            {
                // Without host sync the external phase row keeps its constructed value and the
                // follower's phase is set to −1.
                voice.syncedPhase.phase = -1.f;
            }
            else
            {
                SignalVector phase;
                syncedPhase(voice.syncedPhase, phase, hostPhaseRow, 4.f * ratioNoFactor,
                            inverseSampleRate);
                // While the host clock runs, the row follows the synced phase and its end is
                // remembered; when the clock stops, the row holds that phase, so the sequencer
                // stays on its step.
                if (clockRunning)
                {
                    row = phase;
                    voice.heldSeqPhase = lastSample(phase);
                }
                else
                {
                    row.fill(voice.heldSeqPhase);
                }
                if (clockStarted) seq.requestClockStart();
            }
            seqIn.setRow(S::kExternalPhase, row);
        }
        {
            SignalVector trigger;
            patcherSum(patcher.sumContext(), trigger, kSeqTriggerInput);
            seqIn.setRow(S::kTrigger, trigger);
        }

        kq::SignalVectorRows<S::kNumOutputs> seqOut;
        seq.process(seqIn, seqOut);
        // Sequencer outputs become source rows 7–11; row 10 takes value 2 and row 11 takes value
        // 1.
        src[7].load(seqOut.row(S::kAccentGate));
        src[8].load(seqOut.row(S::kGate1));
        src[9].load(seqOut.row(S::kGate2));
        src[10].load(seqOut.row(S::kValue2));
        src[11].load(seqOut.row(S::kValue1));

        if (voice.publishing)
        {
            // The sr argument goes with rows that were scaled by 1/sr: clock rate, oscillator
            // offset and pitch, and cutoff.
            recordMeterRange(voice, Row::kSeqRate, seqIn.copyRow(S::kClockRate), sr);
            // The ratio is one value per vector, so its meter range is a single point.
            voice.meterMin[Row::kSeqRatio] = ratioNoFactor;
            voice.meterMax[Row::kSeqRatio] = ratioNoFactor;
            recordMeterRange(voice, Row::kSeqSteps, seqIn.copyRow(S::kNumStepsInput));
            recordMeterRange(voice, Row::kSeqOffset, seqIn.copyRow(S::kOffset));
        }
    }

    // 6. LFO.
    {
        using L = kq::VoiceLFO;
        applyPatcherGroup(patcher, PatcherModuleGroups::lfo);
        kq::SignalVectorRows<L::kNumInputs> lfoIn;
        // LFO frequency is the parameter × 2^(in[5] clamped to ±8), limited to 0.001..440 Hz, then
        // made per sample; 2 Hz with in[5] = 1 gives 4 Hz.
        const SignalVector freq =
            clampRow(P[Row::kLfoFreq] * kq::vectorExp2(clampRow(in[5], -8.f, 8.f)), 0.001f, 440.f);
        lfoIn.setRow(L::kFrequency, freq * isr);
        const SignalVector level = clampRow(P[Row::kLfoLevel] + in[4], -2.f, 2.f);
        lfoIn.setRow(L::kLevel, level);
        lfoIn.setRow(L::kNoise, P[Row::kLfoNoise]);
        lfoIn.setRow(L::kShape, SignalVector(direct(kDirect.lfoShape)));
        kq::SignalVectorRows<L::kNumOutputs> lfoOut;
        voice.lfo.process(lfoOut, lfoIn);
        src[12].load(lfoOut.row(L::kMain));
        src[13].load(lfoOut.row(L::kQuadrature));
        recordMeterRange(voice, Row::kLfoFreq, freq);
        recordMeterRange(voice, Row::kLfoLevel, level);
    }

    // 7. Envelopes; their gates come only through the patcher.
    {
        const EnvelopeContext envContext{&patcher, &gateRow};
        SignalVector level, e;

        applyPatcherGroup(patcher, PatcherModuleGroups::env1);
        modulatedLevel(patcher, level, voice.env1, direct(kDirect.env1Xvel), Row::kEnv1Level, 13);
        runEnvelope(envContext, e, voice.env1, kEnvelope1Table);
        src[14] = e * level;

        applyPatcherGroup(patcher, PatcherModuleGroups::env2);
        modulatedLevel(patcher, level, voice.env2, direct(kDirect.env2Xvel), Row::kEnv2Level, 21);
        runEnvelope(envContext, e, voice.env2, kEnvelope2Table);
        SignalVector r = e * level;
        // Envelope 2 can be multiplied by envelope 1's output in src[14], so envelope 1 has to run
        // first.
        if (isOn(direct(kDirect.env2Xenv1))) r *= src[14];
        src[15] = r;
    }

    // 8. Audio groups; the two cutoff inputs act as one.
    applyPatcherGroup(patcher, PatcherModuleGroups::osc);
    applyPatcherGroup(patcher, PatcherModuleGroups::gate);
    applyPatcherGroup(patcher, PatcherModuleGroups::delay);
    applyPatcherGroup(patcher, PatcherModuleGroups::filter);
    applyPatcherGroup(patcher, PatcherModuleGroups::out);
    // Cutoff modulation from in[39] and in[47] is summed and smoothed into in[39]; in[47] is then
    // zeroed, so only in[39] carries it to the filter.
    in[39] = voice.cutoffInputSmoother.process(in[39] + in[47]);
    in[47].fill(0.f);
    in[40] = voice.qInputSmoother.process(in[40]);
    in[46] = voice.outInputSmoother.process(in[46]);

    // 9. Sleep test.
    const SignalVector gateControl = clampRow(in[30], 0.f, 8.f);
    const SignalVector feedback = P[Row::kDelayFeedback] + in[36];
    const SignalVector drive = P[Row::kDelayDrive] + in[34];
    const SignalVector peakRes = P[Row::kDelayPeakRes] + in[35];
    const SignalVector filterQ = P[Row::kFilterQ] + in[40];
    const SignalVector& carrierOut = P[Row::kOscCarrierOut];
    const SignalVector& modOut = P[Row::kOscModOut];

    bool keepAwake = true;
    float loopGain = 0.f;
    // With sleep disabled, keepAwake stays true and loopGain stays 0, so the voice never sleeps.
    if (voiceSleepEnabled)
    {
        loopGain = delayLoopGain(feedback, drive, peakRes);
        // Sounding needs some oscillator output level and a gate level plus control above 0.000001
        // somewhere in the vector.
        const bool sounding =
            std::max(kq::vectorMaxAbs(carrierOut), kq::vectorMaxAbs(modOut)) > 0.f &&
            largest(P[Row::kGateLevel] + gateControl) > 0.000001f;
        // A waveguide loop gain or a filter Q above 0.9 keeps the voice awake even when nothing
        // feeds it.
        keepAwake = sounding || loopGain > 0.9f || largest(filterQ) > 0.9f;
    }
    // keepAwake only wakes the voice; only the quiet counter at the end puts it to sleep.
    if (keepAwake) voice.awake = true;
    const bool awake = voice.awake;

    // 10. Complex oscillator.
    SignalVector oscMix;
    {
        ComplexOscillator::Inputs oscIn;
        oscIn.setRow(0, maxRow(P[Row::kOscNoise] + in[22], 0.f));
        oscIn.setRow(1, P[Row::kOscRatio] + in[23]);
        oscIn.setRow(2, (P[Row::kOscOffset] + in[24]) * isr);
        oscIn.setRow(3, clampRow(P[Row::kOscIndex] + in[25], 0.f, 20.f));
        oscIn.setRow(4, clampRow(P[Row::kOscTimbre] + in[26], 0.f, 1.f));
        // Pitch per sample × 2^(in[27] clamped to ±12); in[28] adds a linear frequency in Hz, also
        // made per sample.
        oscIn.setRow(5, (P[Row::kOscPitch] * isr) * kq::vectorExp2(clampRow(in[27], -12.f, 12.f)));
        oscIn.setRow(6, in[28] * isr);
        oscIn.setRow(7, P[Row::kOscWaveshape] + in[29]);

        SignalVector frequency;
        // Asleep, the oscillator is not run and the metered frequency is rows 5 + 6 rather than
        // the oscillator's own frequency output.
        if (awake)
        {
            ComplexOscillator::Outputs oscOut;
            voice.osc.process(oscOut, oscIn);
            oscMix = oscOut.copyRow(0) * carrierOut + oscOut.copyRow(1) * modOut;
            frequency.load(oscOut.row(2));
        }
        else
        {
            frequency = oscIn.copyRow(5) + oscIn.copyRow(6);
        }
        if (voice.publishing)
        {
            recordMeterRange(voice, Row::kOscNoise, oscIn.copyRow(0));
            recordMeterRange(voice, Row::kOscRatio, oscIn.copyRow(1));
            recordMeterRange(voice, Row::kOscOffset, oscIn.copyRow(2), sr);
            recordMeterRange(voice, Row::kOscIndex, oscIn.copyRow(3));
            recordMeterRange(voice, Row::kOscTimbre, oscIn.copyRow(4));
            recordMeterRange(voice, Row::kOscWaveshape, oscIn.copyRow(7));
            // Frequency in cycles per sample, limited to 0.00001..0.5 before it is metered.
            recordMeterRange(voice, Row::kOscPitch, clampRow(frequency, 0.00001f, 0.5f), sr);
        }
    }

    // 11. Low-pass gate.
    SignalVector gateOut;
    {
        voice.gate.setMode(listIndex(direct(kDirect.gateMode), 2));
        voice.gate.setDecay(current(Row::kGateDecay));
        LowpassGate::Inputs gateIn;
        gateIn.setRow(0, oscMix);
        gateIn.setRow(1, gateControl);
        gateIn.setRow(2, P[Row::kGateLevel]);
        gateIn.setRow(3, P[Row::kGateQ] + in[31]);
        // The gate runs only while awake; its meters are recorded either way.
        if (awake) voice.gate.process(gateOut.data(), gateIn);
        if (voice.publishing)
        {
            recordMeterRange(voice, Row::kGateLevel, P[Row::kGateLevel] + in[30]);
            recordMeterRange(voice, Row::kGateQ, gateIn.copyRow(3));
        }
    }

    // 12. Waveguide.
    SignalVector delayMix;
    {
        using W = kq::Waveguide;
        kq::SignalVectorRows<W::kNumInputs> delayIn;
        delayIn.setRow(W::kAudio, gateOut);
        delayIn.setRow(W::kFrequency, P[Row::kDelayFrequency]);
        delayIn.setRow(W::kFeedback, feedback);
        delayIn.setRow(W::kDrive, drive);
        // Peak frequency is floored at 10; its exponential modulation comes separately from
        // in[33], clamped to ±16.
        delayIn.setRow(W::kPeakFrequency, maxRow(P[Row::kDelayPeakFreq], 10.f));
        delayIn.setRow(W::kPeakGain, peakRes);
        delayIn.setRow(W::kInputLevel, P[Row::kDelayInput] + in[32]);
        delayIn.setRow(W::kFrequencyExp, clampRow(in[37], -12.f, 12.f));
        delayIn.setRow(W::kPeakFreqExp, clampRow(in[33], -16.f, 16.f));
        if (awake)
        {
            SignalVector delayOut;
            voice.delay.process(delayOut, delayIn);
            // Wet output and the dry gate signal, each scaled by its own level.
            delayMix = delayOut * P[Row::kDelayWetOut] + gateOut * P[Row::kDelayDryOut];
        }
        if (voice.publishing)
        {
            recordMeterRange(voice, Row::kDelayInput, delayIn.copyRow(W::kInputLevel));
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

    // 13. Filter.
    SignalVector filterOut;
    SignalVector outLevel;
    {
        VoiceFilter::Inputs filterIn;
        filterIn.setRow(0, delayMix);
        // Cutoff per sample × 2^(in[39] clamped to ±16): 1000 Hz with +1 gives 2000 Hz.
        filterIn.setRow(1, (P[Row::kFilterCutoff] * isr) *
                               kq::vectorExp2(clampRow(in[39], -16.f, 16.f)));
        filterIn.setRow(2, filterQ);
        filterIn.setRow(3, clampRow(P[Row::kFilterMix] + in[38], -1.f, 1.f));
        if (awake) voice.filter.process(filterOut.data(), filterIn);
        outLevel = clampRow(P[Row::kFilterOut] + in[46], 0.f, 2.f);
        if (voice.publishing)
        {
            recordMeterRange(voice, Row::kFilterCutoff, filterIn.copyRow(1), sr);
            recordMeterRange(voice, Row::kFilterQ, filterQ);
            recordMeterRange(voice, Row::kFilterMix, filterIn.copyRow(3));
            recordMeterRange(voice, Row::kFilterOut, outLevel);
        }
    }

    // 14. Output stage: position, reverb and gain modulation, awake or not.
    const SignalVector meterGain = clampRow(P[Row::kOutGain] + in[45] * 30.f, -60.f, 0.f);
    // The base position comes from the positions mode (0..3), the voice index and the voices in
    // use; positionsScale scales it before it is added to pan and smoothed.
    const PanPosition base =
        voicePanPosition(listIndex(direct(kDirect.outPositions), 3), voiceIndex, voicesInUse);
    const float positionsScale = direct(kDirect.outPositionsScale);
    const SignalVector panX =
        voice.panXSmoother.process(P[Row::kOutPanX] + in[43] + positionsScale * base.x);
    const SignalVector panY =
        voice.panYSmoother.process(P[Row::kOutPanY] + in[44] + positionsScale * base.y);
    const SignalVector send = clampRow(P[Row::kOutReverb] + in[41], 0.f, 1.f);
    const SignalVector size = clampRow(P[Row::kOutReverbSize] + in[42], 0.f, 1.f);
    // Every voice that gets this far adds to these sums, so the counts include sleeping voices.
    reverbSizeSum += lastSample(size);
    reverbSizeCount += 1;
    gainModSum += in[45];
    gainModCount += 1;
    if (voice.publishing)
    {
        recordMeterRange(voice, Row::kOutPanX, panX);
        recordMeterRange(voice, Row::kOutPanY, panY);
        recordMeterRange(voice, Row::kOutGain, meterGain);
        recordMeterRange(voice, Row::kOutReverb, send);
        recordMeterRange(voice, Row::kOutReverbSize, size);
    }

    // A sleeping voice stops here: its meters and sums are kept, but it adds nothing to the
    // outputs or the reverb send.
    if (!awake) return;

    const SignalVector audio = filterOut * outLevel;
    // The reverb send accumulates send × audio before panning.
    reverbSend += send * audio;
    SignalVector gains[4];
    quadPanGains(panX, panY, gains);
    // At most four outputs are written, and fewer if fewer are given.
    const size_t outputCount = std::min<size_t>(4, outputs.size());
    for (size_t k = 0; k < outputCount; ++k)
        outputs[k] += gains[k] * audio;

    // Sleep counter: quiet for longer than the delay line can hold a signal.
    if (keepAwake)
    {
        // Any vector that needed the voice awake restarts the quiet count.
        voice.sleepCounter = 0;
        return;
    }
    // Capping g at 0.9 keeps 1 − g above zero; the line-peak limit is max(kQuietLevel,
    // 0.00001·g/(1 − g)): g 0.5 gives 0.00001, below kQuietLevel, so kQuietLevel applies; g 0.9
    // gives 0.00009.
    const float g = std::min(0.9f, loopGain);
    const bool quiet = kq::vectorMaxAbs(gateOut) <= kQuietLevel &&
                       voice.delay.linePeak() <= std::max(kQuietLevel, 0.00001f * g / (1.f - g)) &&
                       filterStateMagnitude(voice.filter) <= kQuietLevel;
    if (quiet)
    {
        // The voice sleeps after sleepThreshold quiet vectors in a row; any vector that is not
        // quiet resets the count.
        if (++voice.sleepCounter >= sleepThreshold) voice.awake = false;
    }
    else
    {
        voice.sleepCounter = 0;
    }
}
