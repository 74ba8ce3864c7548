/*
 * Builds the synth engine and runs its per-vector audio path. The constructor registers every
 * parameter description at its default and copies the tree for the audio side. It also caches
 * parameter indices, binds modulators and patcher amounts, registers published signals and starts
 * the program-change and parameter-sync timers. On the timer, syncParams also hands changed
 * patcher-matrix masks across through patcherMaskHandover. Each vector, beginVector (the context's
 * vector setup, or called from processVector when setup did not run) takes those masks and pending
 * requests and applies input settings. processVector then updates tuning, modulators, sequencer
 * steps and voices before the reverb and gain stage, with meters and scopes published only while
 * the publishing flag is set.
 */
#include "synth/engine/RodezEruvi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/text/Text.h"
#include "dsp/signal/VectorMath.h"
#include "synth/params/ParameterList.h"
#include "synth/engine/Presets.h"
#include "synth/engine/UndoHistory.h"

namespace
{

constexpr float kTwoPi = 6.283185307179586f;
// Timer periods in milliseconds for programChangeStep and syncParams.
constexpr int kProgramChangePeriodMs = 20;
constexpr int kParamSyncPeriodMs = 16;
// A patcher-matrix blob shorter than this is ignored by both the constructor and
// handOverPatcherMatrix.
constexpr size_t kMatrixBytes = 512;
constexpr float kVoiceHighpassHz = 5.f; // the voice output's DC blocker

kq::Path appendElement(const kq::Path& path, const char* element)
{
    return path + kq::Path(element);
}

} // namespace

// Delegates with an empty warnings callback.
RodezEruvi::RodezEruvi() : RodezEruvi(std::function<void(const std::string&)>()) {}

RodezEruvi::RodezEruvi(std::function<void(const std::string& text)> warnings)
    : kq::Synth(kNumVoices), warningLog(std::move(warnings))
{
    midiSymbol = kq::Symbol("MIDI");
    mpeSymbol = kq::Symbol("MPE");

    // Parameter descriptions in list order, every parameter at its default.
    std::vector<kq::Path> paths;
    {
        // The description's "name" text is its parameter path; paths are kept in list order, so
        // the default pass and paramSync below see the same order.
        const ParameterDescriptionList list = makeParameterDescriptions();
        paths.reserve(list.size());
        static const kq::Path kName("name");
        for (const auto& description : list)
        {
            const kq::Path path(description->textAt(kName));
            params.addDescription(path, *description);
            paths.push_back(path);
        }
    }
    // Runs only after every description is added, so each parameter starts at its default
    // normalized value.
    for (const kq::Path& path : paths)
        params.setFromNormalizedValue(path, kq::getParameterDefault(params, path));
    // Runs after the defaults, so saved editor settings replace them; a missing or unparsable file
    // leaves the defaults.
    loadEditorDefaults(*this);

    // The audio thread's tree starts as a copy.
    paramSync.init(paths, params, audioParams);
    // Aggregate order must match the SettingIndices fields; applyInputSettings and processVector
    // read these indices through audioReal on the audio-side tree.
    settingIndex = {paramIndex("input/bend"),
                    paramIndex("input/mpe_bend_range"),
                    paramIndex("input/glide"),
                    paramIndex("input/unison"),
                    paramIndex("input/drift"),
                    paramIndex("input/protocol"),
                    paramIndex("input/mod"),
                    paramIndex("input/voices"),
                    paramIndex("system/voice_sleep"),
                    paramIndex("input/mts_esp"),
                    paramIndex("input/bend_units"),
                    paramIndex("seq/quantize"),
                    paramIndex("seq/host")};
    // Three indices per step, in the order prepareSequencerSteps reads them: [0] pulse, [1]
    // accent, [2] tie.
    for (int k = 0; k < kNumSeqSteps; ++k)
    {
        const std::string n = std::to_string(k);
        pulseIndex[static_cast<size_t>(k)] = {
            paramIndex(kq::Path(("seq/pulse" + n).c_str())),
            paramIndex(kq::Path(("seq/pulse_accent" + n).c_str())),
            paramIndex(kq::Path(("seq/pulse_tie" + n).c_str()))};
    }

    // The matrix's masks, as the first vector would take them.
    sentPatcherMatrix = params.getRealValue(patcherMatrixPath);
    if (sentPatcherMatrix.getType() == kq::Value::kBlob &&
        sentPatcherMatrix.getBlobSize() >= kMatrixBytes)
    {
        const uint8_t* bytes = sentPatcherMatrix.getBlobData();
        // Little-endian words: byte b of word w sits at w·8 + b and is shifted by 8·b, so a byte
        // 0x02 at b = 1 adds 0x200.
        for (size_t w = 0; w < 16; ++w)
        {
            uint64_t word = 0;
            for (size_t b = 0; b < 8; ++b)
                word |= static_cast<uint64_t>(bytes[w * 8 + b]) << (8 * b);
            patcherRowMasks[w] = word;
        }
    }

    for (size_t i = 0; i < kNumMeterParams; ++i)
    {
        modulators[i] = ParamModulator(kq::Path(MeterParamTable[i].paramPath));
        // Bound to audioParams, so modulators read the audio-side copy, not the main tree.
        modulatorSources[i] = modulators[i].bind(audioParams);
    }
    rebuildLearnMap();
    initPatcherAmountPaths(patcherAmounts.data());
    bindPatcherAmounts(patcherAmounts.data(), audioParams, patcherAmountValues.data());

    initPublishedSignals();

    undoHistory = std::make_unique<UndoHistory>();
    undoHistory->trackedPath = kq::Path("current_patch");
    // The undo history follows "current_patch" and starts from the state just built.
    undoHistory->restart(*this);

    // Started last, once every member the callbacks use is set up; both lambdas capture this.
    programChangeTimer.start([this] { programChangeStep(); }, kProgramChangePeriodMs);
    paramSyncTimer.start([this] { syncParams(); }, kParamSyncPeriodMs);
}

RodezEruvi::~RodezEruvi()
{
    // The timer callbacks capture this, so the timers are stopped before the members they use are
    // destroyed.
    paramSyncTimer.stop();
    programChangeTimer.stop();
    mTimer.stop();
}

void RodezEruvi::initPublishedSignals()
{
    // Signal names are one-based ("patcher_in_1" …), stored at zero-based slots.
    for (int n = 1; n <= kNumPatcherSources; ++n)
    {
        const kq::Path path(("patcher_in_" + std::to_string(n)).c_str());
        patcherSourcePaths[static_cast<size_t>(n - 1)] = path;
        addPublishedSignal(path, 1, 8, 1, 0);
    }
    addPublishedSignal(seqStepPath, 1, 1, 8, 0);
    addPublishedSignal(seqValuesPath, 64, 1, 16, 0);
    addPublishedSignal(inputEnvsPath, 1, 1, 8, 0);
    addPublishedSignal(voiceAwakePath, 1, 1, 8, 0);
    for (size_t i = 0; i < kNumMeterParams; ++i)
    {
        meterPaths[i] = kq::Path(MeterParamTable[i].meterPath);
        addPublishedSignal(meterPaths[i], 1, 1, 1, 4);
    }
    for (size_t i = 0; i < kNumMeterParams; ++i)
    {
        const int c = MeterParamTable[i].channels;
        // Parameters with no channels get no scope; their scopePaths stay empty, and the lookup
        // below leaves their scope monitor null.
        if (c <= 0) continue;
        scopePaths[i] = appendElement(kq::Path(MeterParamTable[i].paramPath), "scope");
        addPublishedSignal(scopePaths[i], 64, 1, 2 * c, 0);
    }
    addPublishedSignal(outScopePath, 2048, 1, 4, 0);

    // The tree is fixed from here on: keep the monitors at hand.
    for (size_t n = 0; n < kNumPatcherSources; ++n)
        patcherSourceMonitors[n] = publishedSignals.find(patcherSourcePaths[n]);
    for (size_t i = 0; i < kNumMeterParams; ++i)
    {
        meterMonitors[i] = publishedSignals.find(meterPaths[i]);
        scopeMonitors[i] = scopePaths[i].empty() ? nullptr : publishedSignals.find(scopePaths[i]);
    }
    seqValuesMonitor = publishedSignals.find(seqValuesPath);
    seqStepMonitor = publishedSignals.find(seqStepPath);
    inputEnvsMonitor = publishedSignals.find(inputEnvsPath);
    voiceAwakeMonitor = publishedSignals.find(voiceAwakePath);
    outScopeMonitor = publishedSignals.find(outScopePath);
}

// Runs every kParamSyncPeriodMs on the timer and from onStateRestored: the base sync, then the
// matrix handover.
void RodezEruvi::syncParams()
{
    kq::SignalProcessor::syncParams();
    handOverPatcherMatrix();
}

void RodezEruvi::handOverPatcherMatrix()
{
    // Skips the byte comparison entirely when no parameter changed since the last check.
    if (params.changeCount() == matrixCheckedAtCount) return;
    matrixCheckedAtCount = params.changeCount();
    const kq::Value& matrix = params.getRealValue(patcherMatrixPath);
    // Type, size and bytes must all match for the matrix to count as unchanged; two empty values
    // match without memcmp.
    if (matrix.getType() == sentPatcherMatrix.getType() &&
        matrix.size() == sentPatcherMatrix.size() &&
        (matrix.size() == 0 ||
         std::memcmp(matrix.data(), sentPatcherMatrix.data(), matrix.size()) == 0))
        return;
    // Recorded even for an unusable value, so repeating that same value does no work.
    sentPatcherMatrix = matrix;
    // Not a blob, or shorter than 64 words: the audio side keeps its masks.
    if (matrix.getType() != kq::Value::kBlob || matrix.getBlobSize() < kMatrixBytes) return;
    PatcherMaskHandover::Masks masks{};
    const uint8_t* bytes = matrix.getBlobData();
    // Same little-endian assembly as in the constructor, over every word of the handover's mask
    // array.
    for (size_t w = 0; w < masks.size(); ++w)
        for (size_t b = 0; b < 8; ++b)
            masks[w] |= static_cast<uint64_t>(bytes[w * 8 + b]) << (8 * b);
    patcherMaskHandover.publish(masks);
}

void RodezEruvi::setSampleRate(double rate)
{
    kq::SignalProcessor::setSampleRate(rate);
    const float sr = static_cast<float>(rate);
    inverseSampleRate = 1.f / sr;

    // Lengths are counted in 64-sample vectors: 25 ms at 48 kHz is 48000·0.025/64 = 18.75,
    // truncated to 18; never below 1.
    amountRampLength = std::max(1, static_cast<int>(rate * 0.025 / 64.0));
    // About 1.33 ms in vectors, rounded: 1 at 48 kHz and 2 at 96 kHz, never below 1.
    latchPeriod = std::max(1, static_cast<int>(std::lround(rate * 0.0013333333 / 64.0)));
    latchCounter = 0;
    // Makes the next updateModulators start every ramp and glide at its value.
    rampsSettled = false;
    for (kq::SignalGlide& glide : glides)
        glide.setSteps(latchPeriod);

    // One-pole coefficient for 100 Hz: at 48 kHz f = exp(−2π·100/48000) ≈ 0.987, a0 ≈ 0.013. The
    // 500 Hz pan smoothers get l ≈ 0.937.
    const float f = std::exp(-kTwoPi * 100.f / sr);
    gainModFilter.a0 = 1.f - f;
    gainModFilter.b1 = f;
    const float l = std::exp(-kTwoPi * 500.f / sr);
    for (RovovVoice& voice : voices)
    {
        voice.sequencer.reset();
        // Fifty milliseconds in samples: 2400 at 48 kHz.
        voice.sequencer.tieGlideLength = sr * 0.05f;
        voice.lfo.setSampleRate(sr);
        voice.lfo.init();
        for (kq::OnePoleLowpass* p : {&voice.panXSmoother, &voice.panYSmoother})
        {
            p->a0 = 1.f - l;
            p->b1 = l;
        }
        for (kq::OnePoleLowpass* p :
             {&voice.cutoffInputSmoother, &voice.qInputSmoother, &voice.outInputSmoother})
        {
            p->a0 = 1.f - f;
            p->b1 = f;
        }
        voice.outputHighpass.setCutoff(kVoiceHighpassHz, sr);
        voice.outputHighpass.clear();
        voice.env1.init(sr);
        voice.env2.init(sr);
        voice.osc.setSampleRate(sr);
        voice.osc.reset();
        voice.gate.setSampleRate(sr);
        voice.filter.clear();
        voice.delay.setSampleRate(sr);
        voice.awake = false; // silent until the sleep test finds something to play
        voice.sleepCounter = 0;
    }
    reverb.setSampleRate(sr);
    // The number of vectors that spans voice 0's delay buffer, plus one.
    sleepThreshold = static_cast<int>(voices[0].delay.bufferLength()) / 64 + 1;
}

void RodezEruvi::onStateRestored()
{
    // Sync first, so the restored values reach the audio side before the voice and learn-map
    // requests are handled there.
    syncParams();
    loadScale();
    // Picked up once by the next beginVector on the audio side.
    voiceResetRequested.store(true);
    learnMapRebuildRequested.store(true);
    // A fresh history, so undo cannot step back past the restored state.
    undoHistory = std::make_unique<UndoHistory>();
    undoHistory->trackedPath = kq::Path("current_patch");
    undoHistory->restart(*this);
    undoHistory->sendState(*this);
}

void RodezEruvi::sendUpdateHostParams()
{
    static const kq::Path kAddress("do/update_host_params");
    sendMessage(kq::Message(kAddress, kq::Value(), kq::Message::kProcessorUpdate));
}

void RodezEruvi::sendUpdateCollection()
{
    static const kq::Path kAddress("do/update_collection");
    sendMessage(kq::Message(kAddress, kq::Value("presets"), kq::Message::kProcessorUpdate));
}

void RodezEruvi::publishFrame(const kq::Path& path, const float* values, size_t count)
{
    // Publishing is off unless the flag is set; unlike the cached monitors, the path is looked up
    // on every call and unknown paths are ignored.
    if (!publishing.load(std::memory_order_relaxed)) return;
    if (kq::SignalMonitor* monitor = publishedSignals.find(path))
        monitor->publishFrame(values, count);
}

void RodezEruvi::publishSamples(const kq::Path& path, const float* values, size_t count)
{
    if (!publishing.load(std::memory_order_relaxed)) return;
    if (kq::SignalMonitor* monitor = publishedSignals.find(path))
        monitor->publishSamples(values, count);
}

// ---- one vector ----

void RodezEruvi::resetVoicesForProtocol()
{
    for (RovovVoice& voice : voices)
    {
        voice.env1.reset();
        voice.env2.reset();
        voice.delay.clear();
        voice.sleepCounter = 0; // a sleeping voice stays asleep (see RovovVoice::reset)
    }
}

void RodezEruvi::applyInputSettings(kq::AudioContext& context)
{
    kq::EventConverter& converter = context.converter(0);
    const SettingIndices& s = settingIndex;
    converter.setPitchBendRange(audioReal(s.bend) * 12.f);
    converter.setMPEBendRange(audioReal(s.mpeBendRange) * 12.f);
    converter.setGlide(audioReal(s.glide));
    converter.setUnison(audioReal(s.unison) > 0.5f);
    converter.setDrift(audioReal(s.drift) * 12.f);

    // A change resets voices and the converter once; the same protocol on later vectors does
    // nothing.
    const int p = audioReal(s.protocol) > 0.5f ? 1 : 0;
    if (p != protocol)
    {
        protocol = p;
        resetVoicesForProtocol();
        converter.protocol = p == 1 ? mpeSymbol : midiSymbol;
        converter.resetVoices(); // the events queued for this and later vectors stay
    }

    const float mod = audioReal(s.mod);
    // truncated toward zero, then limited (NaN reads as the lowest)
    modController = mod >= 127.f ? 127 : (mod >= 1.f ? static_cast<int>(mod) : 1);
    converter.modController = modController;
    const float v = audioReal(s.voices);
    // Limited to 1–8 and truncated: 3.9 gives 3, 0 or NaN gives 1.
    voicesInUse = v >= 8.f ? 8 : (v >= 1.f ? static_cast<int>(v) : 1);
    voiceSleepEnabled = audioReal(s.voiceSleep) > 0.5f;

    const int oldPolyphony = static_cast<int>(converter.getPolyphony());
    // On a polyphony change every voice is reset, and voices from the old count up to the new one
    // also get a fresh sequencer; when shrinking the loop does not run.
    if (voicesInUse != oldPolyphony)
    {
        resetVoicesForProtocol();
        for (int i = std::max(0, oldPolyphony); i < voicesInUse; ++i)
            voices[static_cast<size_t>(i)].sequencer.reset();
        converter.setPolyphony(static_cast<size_t>(voicesInUse));
    }
}

void RodezEruvi::updateModulators(kq::AudioContext& context)
{
    // The first vector after setSampleRate starts every ramp and glide at its
    // value: the first notes of a fresh instance do not hear the parameters
    // glide in from zero.
    const bool settle = !rampsSettled;
    rampsSettled = true;
    const int rampLength = settle ? 1 : amountRampLength;
    // c is the counter before it advances, so targets are latched on one vector out of each
    // latchPeriod: every vector at 48 kHz, every other one at 96 kHz.
    const int c = latchCounter;
    if (++latchCounter >= latchPeriod) latchCounter = 0;
    const kq::HostSyncClock& clock = context.clock();
    const double position = clock.vectorPosition();
    const double increment = clock.vectorIncrement();
    const bool playing = clock.isRunning();
    for (size_t i = 0; i < kNumMeterParams; ++i)
    {
        latestValues[i] = modulators[i].process(modulatorSources[i], position, increment, playing,
                                                inverseSampleRate, rampLength);
        if (c == 0) targetValues[i] = latestValues[i];
        if (settle)
        {
            // Filling the glide's output and setting countdown −1 leaves no glide pending.
            glides[i].output.fill(targetValues[i]);
            glides[i].target = targetValues[i];
            glides[i].countdown = -1;
        }
        // parameterRows holds the glided rows read by the sequencer, voice publishing and output
        // stage.
        parameterRows[i] = glides[i].process(targetValues[i]);
    }
    stepPatcherAmounts(patcherAmounts.data(), patcherAmountValues.data(), rampLength);
    if (settle)
        for (PatcherAmount& amount : patcherAmounts)
            amount.start = amount.end;
}

void RodezEruvi::prepareSequencerSteps()
{
    constexpr size_t kRangeRow = 63; // "seq/range"
    // Range and step values come from the last sample of their rows: a range of 24 gives r = 2,
    // and a step row of 0.5 then gives x = 1.
    const float r = parameterRows[kRangeRow][kq::kFloatsPerDSPVector - 1] / 12.f;
    const bool quantize = audioReal(settingIndex.seqQuantize) > 0.5f;
    seqSteps.changed = false;
    for (size_t k = 0; k < kNumSeqSteps; ++k)
    {
        const float x = r * parameterRows[k][kq::kFloatsPerDSPVector - 1];
        float y = x;
        if (quantize)
        {
            y = 0.f;
            // Searches down from the top note for the first pitch not above x; index 0 is never
            // used, so y stays 0 when every pitch from 1 up lies above x.
            for (int n = TuningTable::kNotes - 1; n >= 1; --n)
            {
                const float pitch = static_cast<float>(tuningTable.pitch[static_cast<size_t>(n)]);
                if (!(pitch > x))
                {
                    y = pitch;
                    break;
                }
            }
        }
        // Deltas are taken against the previous vector's values, so changed is set when any step
        // moved.
        const float delta = y - seqSteps.values[k];
        seqSteps.valueDeltas[k] = delta;
        if (delta != 0.f) seqSteps.changed = true;
        seqSteps.values[k] = y;
        seqSteps.pulse[k] = audioReal(pulseIndex[k][0]) > 0.5f ? 1.f : 0.f;
        seqSteps.pulseAccent[k] = audioReal(pulseIndex[k][1]) > 0.5f ? 1.f : 0.f;
        seqSteps.pulseTie[k] = audioReal(pulseIndex[k][2]) > 0.5f ? 1.f : 0.f;
    }
}

void RodezEruvi::publishVoiceSignals()
{
    constexpr size_t last = kq::kFloatsPerDSPVector - 1;
    // mean over the voices in use of each source row's last sample
    // (polyphony = voicesInUse after applyInputSettings)
    const int polyphony = std::max(1, voicesInUse);
    for (size_t s = 0; s < kNumPatcherSources; ++s)
    {
        if (!patcherSourceMonitors[s]) continue;
        float sum = 0.f;
        for (int v = 0; v < polyphony; ++v)
            sum += voices[static_cast<size_t>(v)].sourceRows[s][last];
        const float mean = sum / static_cast<float>(polyphony);
        patcherSourceMonitors[s]->publishSamples(&mean, 1);
    }

    float steps[kNumVoices];
    float envs[kNumVoices];
    float awake[kNumVoices];
    for (int v = 0; v < kNumVoices; ++v)
    {
        const RovovVoice& voice = voices[static_cast<size_t>(v)];
        const bool inUse = v < voicesInUse;
        // Voices not in use publish NaN as their step, envelope 0 and awake 0.
        steps[v] = inUse ? static_cast<float>(voice.sequencer.currentStep()) : std::nanf("");
        envs[v] = inUse ? voice.sourceRows[1][last] : 0.f;
        awake[v] = inUse && voice.awake ? 1.f : 0.f;
    }
    if (seqStepMonitor) seqStepMonitor->publishFrame(steps, kNumVoices);
    if (inputEnvsMonitor) inputEnvsMonitor->publishFrame(envs, kNumVoices);
    if (voiceAwakeMonitor) voiceAwakeMonitor->publishFrame(awake, kNumVoices);

    for (size_t i = 0; i < kNumMeterParams; ++i)
    {
        const kq::SignalVector& row = parameterRows[i];
        const float value = row[last];
        if (meterMonitors[i]) meterMonitors[i]->publishFrame(&value, 1);
        kq::SignalMonitor* scope = scopeMonitors[i];
        if (!scope) continue;
        // A one-channel scope publishes the min and max of the row's first and last samples; a
        // multi-channel one publishes each voice's meter range, using the row's last sample for
        // voices not in use.
        if (MeterParamTable[i].channels == 1)
        {
            const float range[2] = {std::min(row[0], row[last]), std::max(row[0], row[last])};
            scope->publishFrame(range, 2);
        }
        else
        {
            float ranges[2 * kNumVoices];
            for (int v = 0; v < kNumVoices; ++v)
            {
                const RovovVoice& voice = voices[static_cast<size_t>(v)];
                const bool inUse = v < voicesInUse;
                ranges[2 * v] = inUse ? voice.meterMin[i] : row[last];
                ranges[2 * v + 1] = inUse ? voice.meterMax[i] : row[last];
            }
            scope->publishFrame(ranges, 2 * kNumVoices);
        }
    }
}

void RodezEruvi::runOutputStage(std::vector<kq::SignalVector>& outputs)
{
    constexpr size_t kRows = kq::OutputReverb::kNumOutputs;
    constexpr size_t kReverbSizeRow = 54; // "out/reverb_size"
    constexpr size_t kGainRow = 57;       // "out/gain"
    const size_t rows = std::min(kRows, outputs.size());

    // The mean of this vector's reverb-size contributions, or the row's last sample when there
    // were none.
    float size = reverbSizeCount != 0
                     ? reverbSizeSum / static_cast<float>(reverbSizeCount)
                     : parameterRows[kReverbSizeRow][kq::kFloatsPerDSPVector - 1];
    // The reverb would keep a sample that is not finite for good: such an input
    // is replaced by silence and the reverb starts again from rest.
    if (!std::isfinite(size)) size = 0.5f;
    if (!kq::vectorIsFinite(reverbSend))
    {
        reverbSend.fill(0.f);
        reverb.clear();
    }
    reverb.process(reverbOutputs, reverbSend, size);
    // A non-finite output row also clears the reverb, so the next vector starts from rest.
    for (size_t r = 0; r < kRows; ++r)
        if (!kq::vectorIsFinite(reverbOutputs.row(r)))
        {
            reverb.clear();
            reverbOutputs.clear();
            break;
        }
    // Wet signal goes only into outputs that exist, at most kNumOutputs of them.
    for (size_t r = 0; r < rows; ++r)
    {
        const float* wet = reverbOutputs.row(r);
        kq::SignalVector& out = outputs[r];
        for (size_t i = 0; i < kq::kFloatsPerDSPVector; ++i)
            out[i] += wet[i];
    }

    // dB = clamp(30·m + g, −60, 0); gain = 10^((dB + 6) / 20)
    kq::SignalVector m; // zeros
    if (gainModCount != 0) m = gainModSum * (1.f / static_cast<float>(gainModCount));
    m = gainModFilter.process(m);
    // A non-finite filter output also zeroes the filter state, so it does not stay stuck.
    if (!kq::vectorIsFinite(m))
    {
        m.fill(0.f);
        gainModFilter.y = 0.f;
    }
    const kq::SignalVector& g = parameterRows[kGainRow];
    kq::SignalVector dB;
    for (size_t i = 0; i < kq::kFloatsPerDSPVector; ++i)
        dB[i] = (std::clamp(30.f * m[i] + g[i], -60.f, 0.f) + 6.f) * 0.115129254758358f;
    const kq::SignalVector gain =
        kq::SignalVector::map(dB, [](__m128 v) { return kq::lanes::exp(v); });
    for (size_t r = 0; r < rows; ++r)
        outputs[r] = outputs[r] * gain;
}

void RodezEruvi::publishOutputScope(const std::vector<kq::SignalVector>& outputs)
{
    if (!outScopeMonitor) return;
    // Frames are interleaved four wide; missing output rows publish zeros.
    const size_t rows = std::min<size_t>(4, outputs.size());
    for (size_t i = 0; i < kq::kFloatsPerDSPVector; ++i)
        for (size_t r = 0; r < 4; ++r)
            outScopeFrame[4 * i + r] = r < rows ? outputs[r][i] : 0.f;
    outScopeMonitor->publishSamples(outScopeFrame, 4 * kq::kFloatsPerDSPVector);
}

void RodezEruvi::attachTo(kq::AudioContext& context)
{
    // Makes the context call beginVector before each vector, through the stored engine pointer.
    context.vectorSetup = [](void* engine, kq::AudioContext& c)
    { static_cast<RodezEruvi*>(engine)->beginVector(c); };
    context.vectorSetupData = this;
}

void RodezEruvi::beginVector(kq::AudioContext& context)
{
    receiveParamChanges();

    // 1-3: matrix, requests
    patcherMaskHandover.take(patcherRowMasks);
    // patcherInputSources is recomputed only when the masks taken differ from the last ones it was
    // run on.
    if (std::memcmp(turnedPatcherMasks, patcherRowMasks, sizeof patcherRowMasks) != 0)
    {
        patcherInputSources(patcherRowMasks, patcherInputSourceWords);
        std::memcpy(turnedPatcherMasks, patcherRowMasks, sizeof patcherRowMasks);
    }
    // exchange clears each request as it is taken, so it is handled exactly once.
    if (voiceResetRequested.exchange(false))
        for (RovovVoice& voice : voices)
            voice.reset();
    if (learnMapRebuildRequested.exchange(false)) rebuildLearnMap();

    // 4-9: input settings
    applyInputSettings(context);
    // Tells processVector that setup already ran for this vector.
    vectorBegun = true;
}

void RodezEruvi::processVector(std::vector<kq::SignalVector>& inputs,
                               std::vector<kq::SignalVector>& outputs, kq::AudioContext* context)
{
    (void)inputs; // the engine has no audio inputs
    if (!context) return;
    // Covers contexts that never called the vector setup; the flag is cleared so the next vector
    // begins again.
    if (!vectorBegun) beginVector(*context);
    vectorBegun = false;

    // 10-13: tuning, MTS-ESP, note filter
    pitchHandover.take(tuningTable);
    // The first vector checks MTS-ESP status, then one vector in every kMtsCheckInterval.
    if (mtsCheckCounter == 0) checkMtsEspStatus();
    mtsCheckCounter = (mtsCheckCounter + 1) % kMtsCheckInterval;
    mtsEspEnabled = audioReal(settingIndex.mtsEsp) > 0.5f;
    // A bend-units value below 0.5 means semitones.
    bendInSemitones = audioReal(settingIndex.bendUnits) < 0.5f;
    // Installed on every vector, so the note filter always points at this engine.
    context->noteFilter = &RodezEruvi::noteFilter;
    context->noteFilterData = this;

    // 14-15: modulators, smoothed rows, amount ramps
    updateModulators(*context);

    const bool publish = publishing.load(std::memory_order_relaxed);
    // Publishes the unsmoothed latestValues of the sequencer steps, not the glided rows.
    if (publish && seqValuesMonitor)
        seqValuesMonitor->publishFrame(latestValues.data(), kNumSeqSteps);

    // 17-19: sequencer steps, host clock
    prepareSequencerSteps();
    seqHostSync = audioReal(settingIndex.seqHost) > 0.5f;
    hostPhaseRow = context->clock().phaseVector();
    // A phase of −1 means the host clock is stopped; clockStarted is true only on the first
    // running vector after a stop.
    const bool running = hostPhaseRow[0] != -1.f;
    clockStarted = running && !clockRunning;
    clockRunning = running;

    // 20-21: voices
    reverbSend.fill(0.f);
    reverbSizeSum = 0.f;
    reverbSizeCount = 0;
    gainModSum.fill(0.f);
    gainModCount = 0;
    for (kq::SignalVector& row : outputs)
        row.fill(0.f);
    activeVoiceCount = processVoices(outputs, context);

    // 22-24: voice signals, meters, scopes
    if (publish) publishVoiceSignals();

    // 25-27: reverb, gain, output scope
    runOutputStage(outputs);
    if (publish) publishOutputScope(outputs);

    // Last step, after the output stage.
    publishParamChanges();
}
