/*
 * Implements a low-pass gate: the control rows drive a vactrol model, and its level sets the
 * resistance of a two-node RC network (GateCircuit) that is stepped once per sample. The three
 * modes set the vactrol rates, the load resistor and whether C3 feedback is used. Mode 0 applies
 * makeup gain for a drive resistor, while modes 1 and 2 fade the output in with a smoothstep of
 * the vactrol level. setSampleRate supplies the component values that process needs.
 */
#include "dsp/LowpassGate.h"

#include <cmath>

namespace
{
constexpr float kTwoPi = 6.283185307179586f;
constexpr float kDriveResistor = 2898.f; // ohms in series with the mode-0 load
constexpr float kCornerHz = 52000.f;     // circuit corner at the lowest vactrol resistance

inline float clampf(float x, float lo, float hi)
{
    return x > lo ? (x < hi ? x : hi) : lo;
}
} // namespace

void LowpassGate::setMode(int mode)
{
    // Out-of-range modes clamp to 0 or 2.
    mMode = mode < 0 ? 0 : (mode > 2 ? 2 : mode);
    if (mMode == 0)
    {
        mVactrol.linearRate = 0.4f;
        mVactrol.quadraticRate = 400.f;
        mCircuit.R = 5000.f;
        mCircuit.C3 = 0.f;
        mCircuit.feedback = 0;
        return;
    }
    mVactrol.linearRate = 4.f;
    mVactrol.quadraticRate = 4000.f;
    mCircuit.R = 5e6f;
    mCircuit.C3 = mMode == 1 ? 4.7e-9f : 0.f;
    mCircuit.feedback = mMode == 1 ? 1 : 0;
}

void LowpassGate::setDecay(float decay)
{
    mDecay = decay;
    mVactrol.setDecay(decay);
}

void LowpassGate::setSampleRate(float sr)
{
    // C3, R and feedback are reset here, then setMode writes the mode's values over them, so this
    // order must stay.
    mCircuit.C1 = 1e-9f;
    mCircuit.C2 = 2.2e-10f;
    mCircuit.C3 = 0.f;
    mCircuit.R = 5000.f;
    mCircuit.feedback = 0;
    mCircuit.state1 = mCircuit.state2 = mCircuit.prevInput = mCircuit.node1 = mCircuit.node2 = 0.f;
    mCircuit.halfStep = 0.5f / sr;
    setMode(mMode);
    mVactrol.inputLimit = 1.f;
    mVactrol.decayOffset = 0.02f;
    mVactrol.samplePeriod = 1.f / sr;
    // Re-applies the stored decay once the period is set.
    mVactrol.setDecay(mDecay);
    mVactrol.setRiseFrequency(800.f);
}

float* LowpassGate::process(float* out, const Inputs& in)
{
    if (!(mCircuit.halfStep > 0.f))
    {
        // components are zero before setSampleRate: the circuit cannot run
        kq::fillFloats(out, kq::kFloatsPerDSPVector, 0.f);
        return out;
    }

    const GateCircuit& c = mCircuit;
    // lowest resistance: where the circuit's corner reaches 52 kHz
    double rMin = 1449.0;
    if (mMode == 1)
    {
        // The resistance where the corner 1 / (2π·R·sqrt((C2 + C3)·C1)) reaches 52 kHz.
        rMin = 1.0 / (kTwoPi * std::sqrt((double(c.C2) + c.C3) * c.C1)) / kCornerHz;
    }
    else if (mMode == 2)
    {
        const double e = 2.0 * c.C1 + c.C2 + c.C3, f = (double(c.C2) + c.C3) * c.C1;
        rMin = (e - std::sqrt(e * e - 4.0 * f)) / (2.0 * f * kTwoPi) / kCornerHz;
    }
    const float Rmin = static_cast<float>(rMin);
    const float R = c.R;
    // With R = 5000: (5000 + 2898) / 5000 ≈ 1.58. Modes 1 and 2 replace it with the smoothstep
    // gain.
    const float makeup = (R + kDriveResistor) / R;

    const float* x = in.row(0);
    const float* control1 = in.row(1);
    const float* control2 = in.row(2);
    const float* q = in.row(3);
    // local copies: no store to out can alias them, so they stay in registers
    Vactrol vactrol = mVactrol;
    GateCircuit circuit = mCircuit;
    const int32_t mode = mMode;
    float level = mVactrolLevel;
    for (size_t n = 0; n < kq::kFloatsPerDSPVector; ++n)
    {
        // The q gain lies between 0.45 and 0.85.
        const float qg = clampf(q[n], 0.f, 1.f) * 0.40000004f + 0.45f;
        float control = control1[n] + control2[n];
        if (mode == 0) control *= 0.5f;
        const float l = clampf(control, 0.f, 2.f);

        float m;
        if (mode == 0)
        {
            const float r = l * R / (R + kDriveResistor);
            // With l = 0.5 and R = 5000: r ≈ 0.317 and m ≈ 917 / 3418 ≈ 0.27. Once r ≥ 1, m is
            // held at 1.
            m = r >= 1.f ? 1.f : kDriveResistor * r / ((1.f - r) * R);
        }
        else
        {
            const float o = l > 0.f ? l : 0.f;
            const float o20 = 20.f * o;
            // l = 1 gives (160000 + 2000) / 52000 ≈ 3.1.
            m = (o20 * o20 * o20 * o20 + 2000.f * o) / kCornerHz;
        }

        level = vactrol.step(m);
        const float t = level > 0.f ? level : 0.f;

        // The 1e-9 floor avoids a division by zero. Rv is then limited to between Rmin and 1e9
        // ohms.
        float Rv = Rmin / (t > 1e-9f ? t : 1e-9f);
        Rv = Rmin > Rv ? Rmin : (Rv < 1e9f ? Rv : 1e9f);

        float gain = makeup;
        if (mode != 0)
        {
            // smoothstep of the vactrol level
            const float w = clampf(t / 0.00076972309f, 0.f, 1.f);
            gain = (3.f - 2.f * w) * w * w;
        }
        out[n] = circuit.step(x[n], Rv, qg, 0.0288f) * gain;
    }
    // The local copies are written back so the next vector continues from this one.
    mVactrol = vactrol;
    mCircuit = circuit;
    mVactrolLevel = level;
    return out;
}
