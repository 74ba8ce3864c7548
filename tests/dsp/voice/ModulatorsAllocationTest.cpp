// Processing a vector of any of these modules allocates nothing: every buffer
// is made when the sample rate is set.

#include "dsp/voice/EnvelopeGenerator.h"
#include "dsp/reverb/OutputReverb.h"
#include "dsp/voice/StepSequencer.h"
#include "dsp/voice/VoiceLFO.h"
#include "dsp/voice/Waveguide.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{

TEST(ModulatorsAllocation, ProcessAllocatesNothing)
{
    constexpr float kRate = 48000.f;
    kq::EnvelopeGenerator env;
    kq::StepSequencer seq;
    kq::VoiceLFO lfo;
    kq::Waveguide wg;
    kq::OutputReverb reverb;
    // Every set-up call runs before the allocation window opens, so the buffers made here are not
    // counted.
    env.init(kRate);
    lfo.setSampleRate(kRate);
    lfo.init();
    wg.setSampleRate(kRate);
    reverb.setSampleRate(kRate);
    // Only the first three steps are nonzero, and the same array serves as all five step arrays of
    // the sequencer.
    float steps[kq::StepSequencer::kNumSteps]{1.f, 2.f, 3.f};
    seq.setStepArrays(steps, steps, steps, steps, steps);
    // Loop on starts the sequencer at once, so the timed loop runs it through its steps rather
    // than leaving it idle.
    seq.setRunMode(true, kq::StepSequencer::kTriggerNone);

    kq::SignalVectorRows<kq::EnvelopeGenerator::kNumInputs> envIn;
    kq::SignalVectorRows<kq::StepSequencer::kNumInputs> seqIn;
    kq::SignalVectorRows<kq::StepSequencer::kNumOutputs> seqOut;
    kq::SignalVectorRows<kq::VoiceLFO::kNumInputs> lfoIn;
    kq::SignalVectorRows<kq::VoiceLFO::kNumOutputs> lfoOut;
    kq::SignalVectorRows<kq::Waveguide::kNumInputs> wgIn;
    kq::SignalVectorRows<kq::OutputReverb::kNumOutputs> reverbOut;
    kq::fillFloats(envIn.data(), envIn.kFloats, 0.5f);
    kq::fillFloats(seqIn.data(), seqIn.kFloats, 0.01f);
    kq::fillFloats(lfoIn.data(), lfoIn.kFloats, 0.001f);
    kq::fillFloats(wgIn.data(), wgIn.kFloats, 0.7f);
    // Overwrites the frequency row, which the call above had set to 0.7 along with the rest of the
    // block.
    kq::fillFloats(wgIn.row(kq::Waveguide::kFrequency), kq::kFloatsPerDSPVector, 220.f);
    kq::SignalVector wgOut;
    const kq::SignalVector send(0.25f);

    kq::test::AllocationWindow window;
    for (int v = 0; v < 200; ++v)
    {
        env.process(envIn);
        seq.process(seqIn, seqOut);
        lfo.process(lfoOut, lfoIn);
        wg.process(wgOut, wgIn);
        // The third argument jumps from 0.3 to 0.9 at vector 100, so changing it mid-run is also
        // checked for allocation.
        reverb.process(reverbOut, send, v < 100 ? 0.3f : 0.9f);
    }
    EXPECT_EQ(window.count(), 0);

    // the counter does see the allocations of the sample-rate set-up
    kq::Waveguide fresh;
    fresh.setSampleRate(kRate);
    EXPECT_GT(window.count(), 0);
}

} // namespace
