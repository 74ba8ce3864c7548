#pragma once

// What every signal processor of the plug-in has: the listener through which
// it talks to the editor and the plug-in, its parameter trees, its published
// signals and its sample rate. The per-vector work is the subclass's.

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "core/messages/Message.h"
#include "core/params/ParameterTree.h"
#include "core/text/Path.h"
#include "dsp/signal/SignalMonitor.h"
#include "dsp/signal/SignalVector.h"
#include "synth/processor/ParamSync.h"
#include "synth/processor/PublishedSignalTree.h"

namespace kq
{

class AudioContext;

class SignalProcessor
{
public:
    using Listener = std::function<void(Message)>;

    SignalProcessor() = default;
    virtual ~SignalProcessor() = default;
    SignalProcessor(const SignalProcessor&) = delete;
    SignalProcessor& operator=(const SignalProcessor&) = delete;

    // [audio-thread] One 64-sample vector. Default: nothing.
    virtual void processVector(std::vector<SignalVector>& inputs,
                               std::vector<SignalVector>& outputs, AudioContext* context)
    {
        (void)inputs;
        (void)outputs;
        (void)context;
    }
    virtual void reset() {}
    // [main-thread, processing stopped] Stores the rate.
    virtual void setSampleRate(double rate) { sampleRate = static_cast<float>(rate); }

    // Messages to the listener; each does nothing while the listener is empty and
    // carries the processor-update flag.
    // "set_param" followed by the path, with the main tree's real value. [main-thread]
    void sendParam(const Path& path);
    // sendParam for every described parameter. [main-thread]
    void broadcastParams();
    // Calls the listener when there is one. [main-thread], or [audio-thread] for
    // value-less notices (the listener's receiver must accept both).
    void sendMessage(const Message& m) const;

    // Makes a monitor with these sizes and stores it at the path, deleting one
    // already there. [main-thread, before processing]
    void publishSignal(const Path& path, int frameSize, int frames, int channels, int decimation);

    // ---- parameter trees and their threads ----
    //
    // `params` belongs to the main thread, `audioParams` to the audio thread; the
    // two are kept in step by `paramSync` (see ParamSync.h for the scheme).
    // Main-thread code reads and writes `params` freely and calls syncParams()
    // when the audio side should see its changes (the engine also syncs on its
    // own 16 ms timer). Audio-thread code reads only `audioParams` and writes it
    // only through setParamFromHost / setRealParamFromAudio. The audio thread
    // never waits, no tree is touched by two threads, and no value is lost.

    // [main-thread] Takes the audio side's changes into `params`, then sends the
    // main side's changes to the audio side.
    virtual void syncParams() { paramSync.syncFromMain(params); }
    // [audio-thread] Applies waiting main-thread changes to `audioParams`.
    void receiveParamChanges() { paramSync.receive(); }
    // [audio-thread] Sends audio-side changes back to the main side.
    void publishParamChanges() { paramSync.publish(); }
    // [audio-thread] Host automation of one parameter, by normalized value. False
    // for an unknown path. Allocates nothing.
    bool setParamFromHost(const Path& path, float normalized)
    {
        return paramSync.setNormalizedFromAudio(paramSync.indexOf(path), normalized);
    }
    bool setParamFromHost(int paramIndex, float normalized)
    {
        return paramSync.setNormalizedFromAudio(paramIndex, normalized);
    }
    // [audio-thread] Sets a real value from audio-thread code (MIDI learn).
    bool setRealParamFromAudio(const Path& path, float real)
    {
        return paramSync.setRealFromAudio(paramSync.indexOf(path), real);
    }
    // Index of a described parameter, -1 when none. [thread-safe]
    int paramIndex(const Path& path) const { return paramSync.indexOf(path); }

    Listener listener;                    // written by the plug-in before processing starts
    ParameterTree params;                 // [main-thread]
    PublishedSignalTree publishedSignals; // built at construction, then fixed
    float sampleRate{0.f};
    // Set by the plug-in while the editor is shown; read by the vector processing.
    std::atomic<bool> publishing{false};

    ParameterTree audioParams; // [audio-thread]
    ParamSync paramSync;
};

} // namespace kq
