#pragma once

// Two-node resistor-capacitor network of the low-pass gate, integrated per
// sample with the trapezoidal rule. Input through R1 into node 1 (C2, plus C3
// with optional feedback), R2 to node 2 (C1, load R); node 2 is the output.
// Owned by LowpassGate, which sets the components; step once per sample. [audio-thread]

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
};

inline float GateCircuit::step(float x, float Rv, float qGain, float k)
{
    const float h = halfStep;
    const float v1 = prevInput - node1, v2 = node1 - node2;
    float div1 = 1.f + k * v1 * v1, div2 = 1.f + k * v2 * v2;
    div1 = div1 < 2.f ? div1 : 2.f;
    div2 = div2 < 2.f ? div2 : 2.f;
    const float R1 = Rv / div1, R2 = Rv / div2;

    const float gamma = C3 / C2;
    const float K = 1.f / (1.f + gamma);
    float W = 0.f;
    if (feedback)
    {
        float rLow = R1 < R2 ? R1 : R2;
        rLow = rLow < 4e6f ? rLow : 4e6f;
        W = ((rLow + R) * (C3 + C2) + 2.f * C1 * R) / (C3 * R) * qGain;
    }

    // node1' = a11·node1 + a12·node2 + b1·x;  node2' = a21·node1 + a22·node2
    const float a21 = 1.f / (R2 * C1);
    const float a22 = -(1.f / R + 1.f / R2) / C1;
    const float b1 = K / (R1 * C2);
    const float a11 = (gamma * W * a21 - (1.f / (R2 * C2) + 1.f / (R1 * C2))) * K;
    const float a12 = (gamma * W * a22 + 1.f / (R2 * C2)) * K;

    const float P = 1.f / (1.f - h * a22);
    node1 = (h * a12 * P * state2 + h * b1 * x + state1) / (1.f - a11 * h - h * h * a12 * P * a21);
    node2 = (h * a21 * node1 + state2) * P;
    state1 += 2.f * h * (a11 * node1 + b1 * x + a12 * node2);
    state2 += 2.f * h * (a22 * node2 + a21 * node1);
    prevInput = x;
    return node2;
}
