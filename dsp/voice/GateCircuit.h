#pragma once

// Two-node resistor-capacitor network of the low-pass gate, integrated per
// sample with the trapezoidal rule. Input through R1 into node 1 (C2, plus C3
// with optional feedback), R2 to node 2 (C1, load R); node 2 is the output.
// Owned by LowpassGate, which sets the components; step once per sample. [audio-thread]

#include "dsp/signal/VoiceLanes.h"

#include <cstdint>

struct GateCircuit
{
    float state1{0.f};    // trapezoidal integrator state of node 1
    float state2{0.f};    // trapezoidal integrator state of node 2
    float prevInput{0.f}; // input of the previous sample
    float node1{0.f};     // volts
    float node2{0.f};     // volts; the output
    float halfStep{0.f};  // half the sample period, seconds
    float C1{0.f};        // farads
    float C2{0.f};
    float C3{0.f};
    float R{0.f};        // load, ohms
    uint8_t feedback{0}; // C3 feedback scaled by the q gain

    // One sample of input x with vactrol resistance Rv (ohms); k sets how much
    // the resistances fall with the voltage across them (by at most half).
    float step(float x, float Rv, float qGain, float k = 0.0288f);

    // step on any s with this struct's fields (state1 through R) of sample type
    // V: float for one circuit, kq::LaneFloats for one circuit per lane.
    template <bool Feedback, class S, class V> static V stepOf(S& s, V x, V Rv, V qGain, float k);
};

inline float GateCircuit::step(float x, float Rv, float qGain, float k)
{
    return feedback ? stepOf<true>(*this, x, Rv, qGain, k) : stepOf<false>(*this, x, Rv, qGain, k);
}

template <bool Feedback, class S, class V>
KQ_LANE_INLINE V GateCircuit::stepOf(S& s, V x, V Rv, V qGain, float k)
{
    using kq::laneSelect;
    const V h = s.halfStep;
    const V C1 = s.C1, C2 = s.C2, C3 = s.C3, R = s.R;
    const V v1 = s.prevInput - s.node1, v2 = s.node1 - s.node2;
    V div1 = 1.f + k * v1 * v1, div2 = 1.f + k * v2 * v2;
    div1 = laneSelect(div1 < 2.f, div1, V{} + 2.f);
    div2 = laneSelect(div2 < 2.f, div2, V{} + 2.f);
    const V R1 = Rv / div1, R2 = Rv / div2;

    const V gamma = C3 / C2;
    const V K = 1.f / (1.f + gamma);
    V W = V{};
    if constexpr (Feedback)
    {
        V rLow = laneSelect(R1 < R2, R1, R2);
        rLow = laneSelect(rLow < 4e6f, rLow, V{} + 4e6f);
        W = ((rLow + R) * (C3 + C2) + 2.f * C1 * R) / (C3 * R) * qGain;
    }

    // node1' = a11·node1 + a12·node2 + b1·x;  node2' = a21·node1 + a22·node2
    const V a21 = 1.f / (R2 * C1);
    const V a22 = -(1.f / R + 1.f / R2) / C1;
    const V b1 = K / (R1 * C2);
    const V a11 = (gamma * W * a21 - (1.f / (R2 * C2) + 1.f / (R1 * C2))) * K;
    const V a12 = (gamma * W * a22 + 1.f / (R2 * C2)) * K;

    const V P = 1.f / (1.f - h * a22);
    const V node1 =
        (h * a12 * P * s.state2 + h * b1 * x + s.state1) / (1.f - a11 * h - h * h * a12 * P * a21);
    const V node2 = (h * a21 * node1 + s.state2) * P;
    s.node1 = node1;
    s.node2 = node2;
    s.state1 += 2.f * h * (a11 * node1 + b1 * x + a12 * node2);
    s.state2 += 2.f * h * (a22 * node2 + a21 * node1);
    s.prevInput = x;
    return node2;
}
