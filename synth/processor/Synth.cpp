/*
 * Default voice loop and message handling of a synth: processVector clears the outputs first
 * because processVoice adds to them, then records how many voices ran.
 */
#include "synth/processor/Synth.h"

#include "dsp/events/AudioContext.h"

namespace kq
{

void Synth::processVector(std::vector<SignalVector>& inputs, std::vector<SignalVector>& outputs,
                          AudioContext* context)
{
    if (!context) return;
    for (SignalVector& row : outputs)
        row.fill(0.f);
    int active = 0;
    for (int v = 0; v < voiceCount; ++v)
    {
        EventVoice* signals = context->getVoice(static_cast<size_t>(v), 0);
        if (!isVoiceActive(v)) continue;
        processVoice(v, signals, inputs, outputs, context);
        ++active;
    }
    activeVoiceCount = active;
}

void Synth::handleMessage(Message m)
{
    static const Symbol kSetParam("set_param");
    // Addresses not starting with set_param are ignored; the tail after that first symbol is the
    // parameter path, matching what sendParam builds.
    if (m.address.first() != kSetParam) return;
    params.setFromRealValue(m.address.tail(), m.value);
}

} // namespace kq
