#pragma once

// A signal processor with voices that also receives messages as an actor.

#include <vector>

#include "core/messages/Actor.h"
#include "core/text/Path.h"
#include "dsp/events/EventVoice.h"
#include "synth/processor/SignalProcessor.h"

namespace kq
{

class Synth : public SignalProcessor, public Actor
{
public:
    explicit Synth(int voices) : voiceCount(voices) {}
    ~Synth() override = default;

    // [audio-thread] Default: with a context, clears the outputs and runs
    // processVoice for every voice that isVoiceActive accepts, counting them.
    // Without a context: nothing.
    void processVector(std::vector<SignalVector>& inputs, std::vector<SignalVector>& outputs,
                       AudioContext* context) override;
    void reset() override {}

    // [audio-thread] One voice for one vector; adds to the outputs.
    virtual void processVoice(int voice, EventVoice* signals, std::vector<SignalVector>& inputs,
                              std::vector<SignalVector>& outputs, AudioContext* context) = 0;
    virtual bool isVoiceActive(int voice) const
    {
        (void)voice;
        return true;
    }
    virtual bool anyVoiceActive() const { return activeVoiceCount > 0; }
    // [main-thread] After the host restored the parameter values.
    virtual void onStateRestored() {}

    // Default message handling: "set_param" followed by a path stores the real
    // value in the main tree. [main-thread]
    void handleMessage(Message m) override;

    Path actorPath; // empty
    int voiceCount{0};
    int activeVoiceCount{0}; // voices run in the last vector [audio-thread]
};

} // namespace kq
