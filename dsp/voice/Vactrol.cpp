/*
 * Sets the vactrol's fall factor from a decay time, and its one-pole rise coefficient from a
 * frequency in hertz.
 */
#include "dsp/voice/Vactrol.h"

#include <cmath>

void Vactrol::setDecay(float decay)
{
    const float d = decay > 0.f ? decay : 0.f;
    fallFactor = (decayOffset + 1.f) / (d + decayOffset);
}

void Vactrol::setRiseFrequency(float hz)
{
    riseCoef = hz > 0.f ? 1.f - std::exp(-2.f * 3.14159265358979f * hz * samplePeriod) : 0.f;
}
