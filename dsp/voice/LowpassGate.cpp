#include "dsp/voice/LowpassGate.h"

#include <cmath>

namespace
{
constexpr float kTwoPi = 6.283185307179586f;
constexpr float kDriveResistor = 2898.f; // ohms in series with the mode-0 load
constexpr float kCornerHz = 52000.f;     // circuit corner at the lowest vactrol resistance

using kq::kVoiceLanes;
using kq::LaneFloats;
using kq::laneSelect;

// x > lo ? (x < hi ? x : hi) : lo
template <class V> KQ_LANE_INLINE V clampLane(V x, float lo, float hi)
{
    return laneSelect(x > lo, laneSelect(x < hi, x, V{} + hi), V{} + lo);
}

// Lowest vactrol resistance for the circuit's components, ohms: where the
// circuit's corner reaches kCornerHz.
float minResistance(int32_t mode, const GateCircuit& c)
{
    double rMin = 1449.0;
    if (mode == 1)
    {
        rMin = 1.0 / (kTwoPi * std::sqrt((double(c.C2) + c.C3) * c.C1)) / kCornerHz;
    }
    else if (mode == 2)
    {
        const double e = 2.0 * c.C1 + c.C2 + c.C3, f = (double(c.C2) + c.C3) * c.C1;
        rMin = (e - std::sqrt(e * e - 4.0 * f)) / (2.0 * f * kTwoPi) / kCornerHz;
    }
    return static_cast<float>(rMin);
}

// Vactrol's and GateCircuit's fields that their steps read and write, with
// one gate per lane of V.
template <class V> struct VactrolFields
{
    V linearRate, quadraticRate, inputLimit, fallFactor, samplePeriod, riseCoef, level;
};
template <class V> struct CircuitFields
{
    V state1, state2, prevInput, node1, node2, halfStep, C1, C2, C3, R;
};

// Everything one vector of the gate reads and writes, one gate per lane of V.
template <class V> struct GateFields
{
    VactrolFields<V> vactrol;
    CircuitFields<V> circuit;
    V rMin;   // lowest vactrol resistance, ohms
    V makeup; // mode-0 gain making up for the drive resistor
};

KQ_LANE_INLINE void setLane(float& v, size_t, float x)
{
    v = x;
}
KQ_LANE_INLINE void setLane(LaneFloats& v, size_t lane, float x)
{
    v[lane] = x;
}
KQ_LANE_INLINE float laneOf(float v, size_t)
{
    return v;
}
KQ_LANE_INLINE float laneOf(LaneFloats v, size_t lane)
{
    return v[lane];
}

KQ_LANE_INLINE void storeSample(float* out, size_t n, float v)
{
    out[n] = v;
}
KQ_LANE_INLINE void storeSample(const kq::LaneOutRows& out, size_t n, LaneFloats v)
{
    out.store(n, v);
}

template <class V>
KQ_LANE_INLINE void loadLane(GateFields<V>& f, size_t lane, int32_t mode, const Vactrol& v,
                             const GateCircuit& c)
{
    setLane(f.vactrol.linearRate, lane, v.linearRate);
    setLane(f.vactrol.quadraticRate, lane, v.quadraticRate);
    setLane(f.vactrol.inputLimit, lane, v.inputLimit);
    setLane(f.vactrol.fallFactor, lane, v.fallFactor);
    setLane(f.vactrol.samplePeriod, lane, v.samplePeriod);
    setLane(f.vactrol.riseCoef, lane, v.riseCoef);
    setLane(f.vactrol.level, lane, v.level);
    setLane(f.circuit.state1, lane, c.state1);
    setLane(f.circuit.state2, lane, c.state2);
    setLane(f.circuit.prevInput, lane, c.prevInput);
    setLane(f.circuit.node1, lane, c.node1);
    setLane(f.circuit.node2, lane, c.node2);
    setLane(f.circuit.halfStep, lane, c.halfStep);
    setLane(f.circuit.C1, lane, c.C1);
    setLane(f.circuit.C2, lane, c.C2);
    setLane(f.circuit.C3, lane, c.C3);
    setLane(f.circuit.R, lane, c.R);
    setLane(f.rMin, lane, minResistance(mode, c));
    setLane(f.makeup, lane, (c.R + kDriveResistor) / c.R);
}

// Stores the states of one lane; returns the vactrol level.
template <class V>
KQ_LANE_INLINE float storeLane(const GateFields<V>& f, size_t lane, Vactrol& v, GateCircuit& c)
{
    v.level = laneOf(f.vactrol.level, lane);
    c.state1 = laneOf(f.circuit.state1, lane);
    c.state2 = laneOf(f.circuit.state2, lane);
    c.prevInput = laneOf(f.circuit.prevInput, lane);
    c.node1 = laneOf(f.circuit.node1, lane);
    c.node2 = laneOf(f.circuit.node2, lane);
    return v.level;
}

// One vector of Mode's gates: rows x (audio), control1, control2 and q, read
// as in[n], into out. The circuit's feedback is on in mode 1 only.
template <int Mode, class V, class In, class Out>
KQ_LANE_INLINE void runGate(GateFields<V>& f, const In& x, const In& control1, const In& control2,
                            const In& q, const Out& out)
{
    // local copies: no store to out can alias them, so they stay in registers
    VactrolFields<V> vactrol = f.vactrol;
    CircuitFields<V> circuit = f.circuit;
    const V Rmin = f.rMin;
    const V R = circuit.R;
    for (size_t n = 0; n < kq::kFloatsPerDSPVector; ++n)
    {
        const V qg = clampLane(q[n], 0.f, 1.f) * 0.40000004f + 0.45f;
        V control = control1[n] + control2[n];
        if constexpr (Mode == 0) control *= 0.5f;
        const V l = clampLane(control, 0.f, 2.f);

        V m;
        if constexpr (Mode == 0)
        {
            const V r = l * R / (R + kDriveResistor);
            m = laneSelect(r >= 1.f, V{} + 1.f, kDriveResistor * r / ((1.f - r) * R));
        }
        else
        {
            const V o = laneSelect(l > 0.f, l, V{});
            const V o20 = 20.f * o;
            m = (o20 * o20 * o20 * o20 + 2000.f * o) / kCornerHz;
        }

        const V level = Vactrol::stepOf(vactrol, m);
        const V t = laneSelect(level > 0.f, level, V{});

        V Rv = Rmin / laneSelect(t > 1e-9f, t, V{} + 1e-9f);
        Rv = laneSelect(Rmin > Rv, Rmin, laneSelect(Rv < 1e9f, Rv, V{} + 1e9f));

        V gain = f.makeup;
        if constexpr (Mode != 0)
        {
            // smoothstep of the vactrol level
            const V w = clampLane(t / 0.00076972309f, 0.f, 1.f);
            gain = (3.f - 2.f * w) * w * w;
        }
        storeSample(out, n, GateCircuit::stepOf<Mode == 1>(circuit, x[n], Rv, qg, 0.0288f) * gain);
    }
    f.vactrol = vactrol;
    f.circuit = circuit;
}

// runGate for the mode (0..2) known only at run time.
template <class V, class In, class Out>
KQ_LANE_INLINE void runGateInMode(int mode, GateFields<V>& f, const In& x, const In& control1,
                                  const In& control2, const In& q, const Out& out)
{
    if (mode == 0)
        runGate<0>(f, x, control1, control2, q, out);
    else if (mode == 1)
        runGate<1>(f, x, control1, control2, q, out);
    else
        runGate<2>(f, x, control1, control2, q, out);
}
} // namespace

void LowpassGate::setMode(int mode)
{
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
    mVactrol.setDecay(mDecay);
    mVactrol.setRiseFrequency(800.f);
}

void LowpassGate::clear()
{
    mCircuit.state1 = mCircuit.state2 = mCircuit.prevInput = mCircuit.node1 = mCircuit.node2 = 0.f;
    mVactrol.level = 0.f;
    mVactrolLevel = 0.f;
}

KQ_LANES_TARGETS
void LowpassGate::processLanes(LowpassGate* const* gates, const Inputs* const* inputs,
                               float* const* outputs, size_t count)
{
    if (kq::inLaneGroups(count, [&](size_t first, size_t n)
                         { processLanes(gates + first, inputs + first, outputs + first, n); }))
        return;
    // one kernel run per mode present (setMode keeps it in 0..2); lanes past a
    // mode's gates copy its first gate's states, read zero rows and write
    // into scratch
    alignas(16) float scratch[kq::kFloatsPerDSPVector];
    for (int32_t mode = 0; mode <= 2; ++mode)
    {
        size_t members[kVoiceLanes];
        size_t used = 0;
        for (size_t i = 0; i < count; ++i)
        {
            if (gates[i]->mMode != mode) continue;
            if (gates[i]->mCircuit.halfStep > 0.f)
                members[used++] = i;
            else
                gates[i]->process(outputs[i], *inputs[i]); // silent before setSampleRate
        }
        if (used <= 1)
        {
            if (used == 1) gates[members[0]]->process(outputs[members[0]], *inputs[members[0]]);
            continue;
        }

        GateFields<LaneFloats> f;
        kq::LaneRows x, control1, control2, q;
        kq::LaneOutRows out;
        for (size_t lane = 0; lane < kVoiceLanes; ++lane)
        {
            const bool inUse = lane < used;
            const LowpassGate& g = *gates[members[inUse ? lane : 0]];
            loadLane(f, lane, mode, g.mVactrol, g.mCircuit);
            const Inputs& in = *inputs[members[inUse ? lane : 0]];
            x.in[lane] = inUse ? in.row(0) : kq::kZeroLaneRow;
            control1.in[lane] = inUse ? in.row(1) : kq::kZeroLaneRow;
            control2.in[lane] = inUse ? in.row(2) : kq::kZeroLaneRow;
            q.in[lane] = inUse ? in.row(3) : kq::kZeroLaneRow;
            out.out[lane] = inUse ? outputs[members[lane]] : scratch;
        }
        runGateInMode(mode, f, x, control1, control2, q, out);
        for (size_t lane = 0; lane < used; ++lane)
        {
            LowpassGate& g = *gates[members[lane]];
            g.mVactrolLevel = storeLane(f, lane, g.mVactrol, g.mCircuit);
        }
    }
}

float* LowpassGate::process(float* out, const Inputs& in)
{
    if (!(mCircuit.halfStep > 0.f))
    {
        // components are zero before setSampleRate: the circuit cannot run
        kq::fillFloats(out, kq::kFloatsPerDSPVector, 0.f);
        return out;
    }

    GateFields<float> f;
    loadLane(f, 0, mMode, mVactrol, mCircuit);
    const float* x = in.row(0);
    const float* control1 = in.row(1);
    const float* control2 = in.row(2);
    const float* q = in.row(3);
    runGateInMode(mMode, f, x, control1, control2, q, out);
    mVactrolLevel = storeLane(f, 0, mVactrol, mCircuit);
    return out;
}
