// process() of the sound-source and tone modules allocates nothing.

#include "dsp/voice/ComplexOscillator.h"
#include "dsp/voice/LowpassGate.h"
#include "dsp/voice/VoiceFilter.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{

using kq::SignalVector;

TEST(SoundModules, ProcessDoesNotAllocate)
{
    ComplexOscillator osc;
    osc.setSampleRate(48000.f);
    osc.reset();
    LowpassGate gate;
    gate.setSampleRate(48000.f);
    VoiceFilter filter;
    filter.clear();

    ComplexOscillator::Inputs oscIn;
    ComplexOscillator::Outputs oscOut;
    oscIn.setRow(0, SignalVector(0.5f));
    oscIn.setRow(1, SignalVector(1.5f));
    oscIn.setRow(3, SignalVector(4.f));
    oscIn.setRow(4, SignalVector(0.6f));
    oscIn.setRow(5, SignalVector(0.01f));
    oscIn.setRow(7, SignalVector(0.5f));
    LowpassGate::Inputs gateIn;
    gateIn.setRow(1, SignalVector(1.f));
    VoiceFilter::Inputs filterIn;
    filterIn.setRow(1, SignalVector(0.02f));

    // Stops the test unless the counter sees its probe allocation, so the zero check below cannot
    // pass with no counter hooked in.
    ASSERT_EQ(kq::test::countProbeAllocation(), 1) << "counter not installed";

    kq::test::AllocationWindow window;
    for (int v = 0; v < 100; ++v)
    {
        // Each vector runs all three gate modes, so switching the mode and setting the decay must
        // also stay free of allocation.
        for (int mode = 0; mode < 3; ++mode)
        {
            gate.setMode(mode);
            gate.setDecay(0.5f);
            osc.process(oscOut, oscIn);
            // Chains the modules: oscillator row 0 feeds the gate, whose output is written
            // straight into the filter's input row 0.
            oscOut.copyRow(0).store(gateIn.row(0));
            gate.process(filterIn.row(0), gateIn);
            // A stack array, so the output buffer itself adds no allocation.
            float out[kq::kFloatsPerDSPVector];
            filter.process(out, filterIn);
        }
    }
    EXPECT_EQ(window.count(), 0);
}

} // namespace
