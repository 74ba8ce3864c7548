#pragma once

// One controller of kq::EventConverter: the latest value and its output
// smoothed over about 20 ms, one vector per process call. [audio-thread]

#include "dsp/signal/SampleCount.h"
#include "dsp/signal/SignalGlide.h"

#include <algorithm>
#include <cstdint>

namespace kq
{

struct ControllerSlot
{
    SignalGlide smoother;
    SignalVector output;
    float value{0.f}; // latest controller value
    double sampleRate{0.};
    bool needsRefresh{false};

    void setSampleRate(double rate)
    {
        sampleRate = rate;
        needsRefresh = true;
    }

    void process()
    {
        if (needsRefresh)
        {
            // int(float(int(rate × 0.02)) / 64) vectors, at least 1
            constexpr double kSmoothSeconds = static_cast<double>(0.02f);
            const int32_t samples = truncateToInt32(sampleRate * kSmoothSeconds);
            smoother.setSteps(
                std::max(1, truncateToInt32(static_cast<float>(samples) * (1.f / 64.f))));
            needsRefresh = false;
        }
        // at rest on its value the output is unchanged: skip the copy
        if (smoother.countdown < 0 && smoother.target == value) return;
        output = smoother.process(value);
    }
};

} // namespace kq
