#pragma once

// The synthesizer engine: the signal processor that the audio context runs
// once per 64-sample vector, the synth that owns eight voices, and the actor
// that takes the editor's messages through its ring and timer.
// Construct (main thread), setSampleRate (main thread, processing stopped),
// then processVector per vector on the audio thread.
//
// Threads: the main thread owns `params`, the audio thread `audioParams`;
// kq::ParamSync keeps them in step (see SignalProcessor.h). Everything the
// vector processing reads of the parameters comes from `audioParams`.
// Other single-word crossings: the request flags, the pending program, the
// caught controller and the learning flag are atomics; tuning tables and
// patcher masks travel through three-buffer hand-overs.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/messages/Message.h"
#include "core/text/Path.h"
#include "core/text/Symbol.h"
#include "core/messages/Timer.h"
#include "dsp/events/AudioContext.h"
#include "dsp/events/EventVoice.h"
#include "dsp/events/NoteEvent.h"
#include "dsp/signal/OnePoleLowpass.h"
#include "dsp/reverb/OutputReverb.h"
#include "dsp/signal/SignalGlide.h"
#include "dsp/signal/SignalVector.h"
#include "synth/params/MeterParamTable.h"
#include "synth/tuning/MtsEspConnection.h"
#include "synth/params/ParamModulator.h"
#include "synth/engine/PatcherMaskHandover.h"
#include "synth/engine/PatcherRouting.h"
#include "synth/tuning/PitchTableHandover.h"
#include "synth/engine/RovovVoice.h"
#include "synth/processor/Synth.h"
#include "synth/tuning/TuningTable.h"

class UndoHistory;

// The sequencer's 16 step values and pulses as prepared once per vector for
// every voice's step sequencer.
struct SequencerStepState
{
    float values[16]{};      // in octaves (after range and quantization)
    float valueDeltas[16]{}; // change of each value in this vector
    float pulse[16]{};       // 1 or 0 per step
    float pulseAccent[16]{};
    float pulseTie[16]{};
    bool changed{false}; // some value changed in this vector
};

// One raw MIDI message of the host's input events (status, data 1, data 2).
struct HostMidiMessage
{
    uint8_t data[3];
};

class RodezEruvi : public kq::Synth
{
public:
    static constexpr int kNumVoices = 8;
    static constexpr int kNumSeqSteps = 16;
    static constexpr int kMtsCheckInterval = 1024; // vectors between MTS-ESP checks

    RodezEruvi(); // [main-thread]
    // With the warning log installed before the editor defaults are read. [main-thread]
    explicit RodezEruvi(std::function<void(const std::string& text)> warnings);
    ~RodezEruvi() override; // [main-thread]

    // ---- per-vector processing (RodezEruvi.cpp) ----

    // [audio-thread] One vector: settings (beginVector, unless it already ran
    // for this vector), modulators, ramps, voices, reverb, output gain and
    // published signals. Writes the four output rows.
    void processVector(std::vector<kq::SignalVector>& inputs,
                       std::vector<kq::SignalVector>& outputs, kq::AudioContext* context) override;
    // [audio-thread] The first part of a vector: waiting parameter changes, the
    // patcher masks, the reset and learn-map requests and the input settings
    // (protocol, polyphony, bend, glide ...) into the event converter. Run it
    // before the converter applies the vector's events (the audio context's
    // vector set-up, see attachTo), so that a note queued for a vector meets the
    // settings of that vector; processVector runs it itself otherwise.
    void beginVector(kq::AudioContext& context);
    // [main-thread, processing stopped] Installs beginVector as the context's
    // vector set-up, for drivers that have no set-up of their own.
    void attachTo(kq::AudioContext& context);
    void reset() override {}
    // [main-thread, processing stopped] Smoothing lengths, every voice module and
    // the reverb at the rate.
    void setSampleRate(double rate) override;
    bool isVoiceActive(int voice) const override { return voice < voicesInUse; }
    // [main-thread] Reloads the scale, requests a voice reset and a learn-map
    // rebuild, and restarts the undo history.
    void onStateRestored() override;

    // [audio-thread] Publishing helpers: nothing while publishing is off or when
    // the path has no monitor. publishFrame counts calls, publishSamples values.
    void publishFrame(const kq::Path& path, const float* values, size_t count);
    void publishSamples(const kq::Path& path, const float* values, size_t count);
    // [main-thread, before processing] Same as publishSignal.
    void addPublishedSignal(const kq::Path& path, int frameSize, int frames, int channels,
                            int exponent)
    {
        publishSignal(path, frameSize, frames, channels, exponent);
    }

    // [main-thread] "do/update_host_params" and "do/update_collection" ("presets").
    void sendUpdateHostParams();
    void sendUpdateCollection();

    // [main-thread] The parameter sync of SignalProcessor plus the hand-over of a
    // changed patcher matrix. Run by the engine's own timer every 16 ms; call it
    // directly when the audio side must see main-thread changes sooner (a
    // headless driver calls it before processVector).
    void syncParams() override;

    // ---- tuning (RodezEruviTuning.cpp) ----

    // [main-thread] Builds the table of "scale_file" (12-equal when missing or
    // unreadable) and hands it to the audio thread.
    void loadScale();
    // [audio-thread] Every 1024 vectors: tells the listener when the MTS-ESP
    // master or its scale name changed.
    void checkMtsEspStatus();
    // [audio-thread] The audio context's note filter; userData is the engine.
    static bool noteFilter(void* userData, const kq::NoteEvent& event);

    // ---- voice processing (RodezEruviVoice.cpp) ----

    // [audio-thread] One voice for one vector; adds to the outputs and accumulators.
    // The block runs the same three stages for all its voices at once.
    void processVoice(int voice, kq::EventVoice* signals, std::vector<kq::SignalVector>& inputs,
                      std::vector<kq::SignalVector>& outputs, kq::AudioContext* context) override;
    // [audio-thread] Every voice that isVoiceActive accepts, for one vector: the
    // three stages below for all of them together; adds to the outputs and the
    // accumulators and returns how many ran.
    virtual int processVoices(std::vector<kq::SignalVector>& outputs, kq::AudioContext* context);
    // [audio-thread] The few settings the voices read from the real-value tree,
    // into voiceDirectParams; once per vector, before the voices run.
    void readVoiceDirectParams();
    // [audio-thread] Stage 1: note input, sequencer, LFO, envelopes, patched
    // inputs, sleep test, the audio modules' input rows and the output settings;
    // adds to the reverb-size and gain-modulation accumulators. False (nothing
    // done) without signals or for a voice index out of range.
    bool prepareVoice(int voice, kq::EventVoice* signals, kq::AudioContext* context);
    // [audio-thread] Stage 2: oscillator, low-pass gate, waveguide and filter of
    // the awake voices among the count given; modules of several voices run
    // side by side.
    void runVoiceAudio(const int* voiceIndices, size_t count);
    // [audio-thread] Stage 3: the voice's output into the outputs and the reverb
    // send, and its sleep counter.
    void finishVoice(int voice, std::vector<kq::SignalVector>& outputs);

    // ---- MIDI learn and program changes (MidiLearn.cpp) ----

    // [audio-thread] The host's raw MIDI of one block, before its notes are
    // converted: learned controllers, the caught controller, program changes.
    void handleHostMidiEvents(const HostMidiMessage* events, size_t count);
    // [main-thread] Learning starts / ends (also sets / clears `learning`).
    void setLearnTarget(const kq::Path& path);
    void clearLearnTarget();
    // [audio-thread] on request, and once at construction: the learn map from
    // every MeterParamTable row's "learn/source" in `audioParams`. Allocates.
    void rebuildLearnMap();

    // ---- messages, presets, history (RodezEruviMessages.cpp and others) ----

    // [main-thread] An editor or plug-in message.
    void handleMessage(kq::Message m) override;
    // [main-thread] Every 20 ms: takes the pending program change; loads the
    // program taken before once a period brought no newer one.
    void programChangeStep();

    // ---- state area: presets and history (RodezEruviMessages.cpp, Presets.cpp) ----
    // [main-thread] Saves the current sound as the preset of that name: sets
    // "current_patch", writes the file, marks the undo history and tells the
    // listener. A refused name or a failed write changes nothing and reports
    // nothing; returns whether the file was written.
    bool savePresetAs(const kq::Text& name);
    // ---- end of state area ----

    // ==== members ====

    // voices
    std::array<RovovVoice, kNumVoices> voices;

    // output stage
    kq::OutputReverb reverb;
    kq::SignalVectorRows<4> reverbOutputs;
    kq::SignalVector reverbSend; // summed by the voices
    float reverbSizeSum{0.f};
    int reverbSizeCount{0};
    kq::SignalVector gainModSum; // summed by the voices
    int gainModCount{0};
    kq::OnePoleLowpass gainModFilter; // 100 Hz

    float inverseSampleRate{1.f / 44100.f};
    int sleepThreshold{0}; // vectors; set by setSampleRate

    // input settings, as last applied by processVector [audio-thread]
    int protocol{-1}; // 0 "MIDI", 1 "MPE"; -1 until the first vector
    bool vectorBegun{false}; // beginVector ran for the coming processVector
    kq::Symbol midiSymbol;
    kq::Symbol mpeSymbol;
    int modController{1}; // 1-127
    int voicesInUse{8};   // 1-8
    bool voiceSleepEnabled{true};
    bool mtsEspEnabled{false};
    bool bendInSemitones{true};

    // tuning
    TuningTable tuningTable; // the working table [audio-thread]
    PitchTableHandover pitchHandover;
    MtsEspConnection mtsEsp;
    int mtsCheckCounter{0};
    bool lastMtsHasMaster{false};
    uint32_t lastMtsScaleHash{0};

    // patcher
    uint64_t patcherRowMasks[16]{}; // [audio-thread] word s = source row s, bit k = input k
    static constexpr int kNumVoiceDirectParams = 11;
    float voiceDirectParams[kNumVoiceDirectParams]{};      // [audio-thread] readVoiceDirectParams
    uint32_t patcherInputSourceWords[kNumPatcherInputs]{}; // [audio-thread] the masks turned around
    PatcherMaskHandover patcherMaskHandover;
    std::array<PatcherAmount, kNumPatcherInputs> patcherAmounts; // by input index
    // [audio-thread] the amount parameters' real values in audioParams, by input index
    std::array<const kq::Value*, kNumPatcherInputs> patcherAmountValues{};
    uint64_t turnedPatcherMasks[16]{}; // [audio-thread] the masks patcherInputSourceWords holds
    int amountRampLength{1};                                     // vectors

    // per-parameter modulation and smoothing, by MeterParamTable row
    std::array<ParamModulator, kNumMeterParams> modulators;
    std::array<kq::Path, kNumPatcherSources>
        patcherSourcePaths; // "patcher_in_1" ... "patcher_in_16"
    std::array<kq::Path, kNumMeterParams> meterPaths;
    std::array<kq::Path, kNumMeterParams> scopePaths; // empty for rows without a scope
    std::array<float, kNumMeterParams> latestValues{};
    std::array<float, kNumMeterParams> targetValues{};
    std::array<kq::SignalGlide, kNumMeterParams> glides;
    std::array<kq::SignalVector, kNumMeterParams>
        parameterRows;  // smoothed rows, read by the voices
    int latchPeriod{1}; // vectors between modulator target latches
    int latchCounter{0};
    bool rampsSettled{false}; // false until the first vector after setSampleRate

    // sequencer steps and host clock
    SequencerStepState seqSteps;
    bool seqHostSync{false};
    kq::SignalVector hostPhaseRow; // the host-synced clock's beat phase, this vector
    bool clockRunning{false};
    bool clockStarted{false};

    // MIDI learn and program change
    kq::Path learnTarget;              // [main-thread]
    std::atomic<bool> learning{false}; // learnTarget not empty; read on the audio thread
    std::map<int, std::vector<kq::Path>>
        learnMap; // controller code -> "…/learn/input" paths [audio-thread]
    std::atomic<int> pendingProgram{-1};  // audio thread stores, the program timer takes
    int heldProgram{-1};                  // [main-thread] taken, loaded after a quiet period
    std::atomic<int> caughtController{0}; // audio thread stores, the editor takes
    std::atomic<bool> learnMapRebuildRequested{true};
    std::atomic<bool> voiceResetRequested{false};

    // [main-thread] Warnings about values refused or corrected on their way in
    // from presets and patches; the plug-in sends them to the host's log. May be empty.
    std::function<void(const std::string& text)> warningLog;

    // history and timers [main-thread]
    std::unique_ptr<UndoHistory> undoHistory;
    kq::Timer programChangeTimer;
    kq::Timer paramSyncTimer;

private:
    void initPublishedSignals();
    void resetVoicesForProtocol();
    void applyInputSettings(kq::AudioContext& context);
    // modulators, smoothed rows and patcher amount ramps, for this vector
    void updateModulators(kq::AudioContext& context);
    void prepareSequencerSteps();
    void publishVoiceSignals();
    void runOutputStage(std::vector<kq::SignalVector>& outputs);
    void publishOutputScope(const std::vector<kq::SignalVector>& outputs);
    void handOverPatcherMatrix();
    float audioReal(int paramIndex) const { return paramSync.audioFloat(paramIndex); }

    kq::Path seqValuesPath{"seq_values"};
    kq::Path seqStepPath{"seq_step"};
    kq::Path inputEnvsPath{"input_envs"};
    kq::Path voiceAwakePath{"voice_awake"};
    kq::Path outScopePath{"out_scope"};
    kq::Path patcherMatrixPath{"patcher_matrix"};
    kq::Path mtsPopupAddress{"do/update_mts_popup"}; // sent from the audio thread: built here
    kq::Value sentPatcherMatrix;                     // [main-thread] last matrix value handed over
    uint64_t matrixCheckedAtCount{UINT64_MAX}; // [main-thread] params' change count at the last look
    // parameter indices of the settings read every vector
    struct SettingIndices
    {
        int bend, mpeBendRange, glide, unison, drift, protocol, mod, voices, voiceSleep, mtsEsp,
            bendUnits, seqQuantize, seqHost;
    };
    SettingIndices settingIndex{};
    std::array<std::array<int, 3>, kNumSeqSteps>
        pulseIndex{}; // "seq/pulse", "…_accent", "…_tie" + k

    // the modulators' inputs in audioParams, bound once (the tree keeps its nodes)
    std::array<ParamModulator::Sources, kNumMeterParams> modulatorSources{};

    // monitors, fixed after construction (null when absent)
    std::array<kq::SignalMonitor*, kNumPatcherSources> patcherSourceMonitors{};
    std::array<kq::SignalMonitor*, kNumMeterParams> meterMonitors{};
    std::array<kq::SignalMonitor*, kNumMeterParams> scopeMonitors{};
    kq::SignalMonitor* seqValuesMonitor{nullptr};
    kq::SignalMonitor* seqStepMonitor{nullptr};
    kq::SignalMonitor* inputEnvsMonitor{nullptr};
    kq::SignalMonitor* voiceAwakeMonitor{nullptr};
    kq::SignalMonitor* outScopeMonitor{nullptr};
    float outScopeFrame[4 * kq::kFloatsPerDSPVector]{};
};
