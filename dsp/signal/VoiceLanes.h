#pragma once

// Lanes for running one signal module of several voices side by side: lane l
// of a LaneFloats holds voice l's sample. A module writes its per-sample
// recurrence once, as a template over the sample type V, and instantiates it
// with V = float (one voice, its process call) and V = LaneFloats (up to
// kVoiceLanes voices, its processLanes call). The helpers below give both
// types the same operations with the same rounding, so every lane equals the
// one-voice result bit for bit. Scalar recurrences are latency-bound; lanes
// run kVoiceLanes of them in the time of one.

#include "dsp/signal/SignalVector.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kq
{

inline constexpr size_t kVoiceLanes = 8;

typedef float LaneFloats __attribute__((vector_size(kVoiceLanes * sizeof(float))));
typedef int32_t LaneInts __attribute__((vector_size(kVoiceLanes * sizeof(int32_t))));
typedef uint32_t LaneUints __attribute__((vector_size(kVoiceLanes * sizeof(uint32_t))));

// Kernels and helpers are always inlined, so a lanes function compiled for a
// wider instruction set carries them along.
#define KQ_LANE_INLINE inline __attribute__((always_inline))

// A processLanes definition built for AVX2 (8 lanes per instruction) beside
// the baseline, picked when the library loads. No FMA: the results stay those
// of the baseline. The thread-sanitizer runtime cannot start before such a
// pick, so that build keeps the baseline only.
#if defined(__SANITIZE_THREAD__) || !defined(__x86_64__)
#define KQ_LANES_TARGETS
#else
#define KQ_LANES_TARGETS __attribute__((target_clones("avx2", "default")))
#endif

// All lanes set to x.
KQ_LANE_INLINE LaneFloats laneSplat(float x)
{
    return LaneFloats{} + x;
}

// std::min, std::max and std::clamp order: NaN behaves as in the scalar forms.
KQ_LANE_INLINE float laneMin(float a, float b)
{
    return b < a ? b : a;
}
KQ_LANE_INLINE LaneFloats laneMin(LaneFloats a, LaneFloats b)
{
    return b < a ? b : a;
}
KQ_LANE_INLINE float laneMax(float a, float b)
{
    return a < b ? b : a;
}
KQ_LANE_INLINE LaneFloats laneMax(LaneFloats a, LaneFloats b)
{
    return a < b ? b : a;
}

// c ? a : b, lane by lane; c is a comparison of the same type's values.
KQ_LANE_INLINE float laneSelect(bool c, float a, float b)
{
    return c ? a : b;
}
KQ_LANE_INLINE LaneFloats laneSelect(LaneInts c, LaneFloats a, LaneFloats b)
{
    return c ? a : b;
}

KQ_LANE_INLINE float laneAbs(float x)
{
    return std::fabs(x);
}
KQ_LANE_INLINE LaneFloats laneAbs(LaneFloats x)
{
    LaneUints bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits &= 0x7FFFFFFFu;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Correctly rounded, as std::sqrt.
KQ_LANE_INLINE float laneSqrt(float x)
{
    return std::sqrt(x);
}
KQ_LANE_INLINE LaneFloats laneSqrt(LaneFloats x)
{
    __m128 half[kVoiceLanes / 4];
    std::memcpy(half, &x, sizeof x);
    for (__m128& h : half)
        h = _mm_sqrt_ps(h);
    std::memcpy(&x, half, sizeof x);
    return x;
}

// Truncation toward zero, as static_cast<int32_t>, for values inside int32.
KQ_LANE_INLINE int32_t laneTruncate(float x)
{
    return static_cast<int32_t>(x);
}
KQ_LANE_INLINE LaneInts laneTruncate(LaneFloats x)
{
    return __builtin_convertvector(x, LaneInts);
}

KQ_LANE_INLINE float laneToFloat(int32_t x)
{
    return static_cast<float>(x);
}
KQ_LANE_INLINE LaneFloats laneToFloat(LaneInts x)
{
    return __builtin_convertvector(x, LaneFloats);
}

// Rows of up to kVoiceLanes voices seen as lanes: lane l reads sample n of
// in[l] and writes sample n of out[l]. Lanes past the voices in use read a
// zero row and write into a scratch row, so kernels never test for them.
struct LaneRows
{
    const float* in[kVoiceLanes];

    KQ_LANE_INLINE LaneFloats operator[](size_t n) const
    {
        LaneFloats v;
        for (size_t l = 0; l < kVoiceLanes; ++l)
            v[l] = in[l][n];
        return v;
    }
};

struct LaneOutRows
{
    float* out[kVoiceLanes];

    KQ_LANE_INLINE void store(size_t n, LaneFloats v) const
    {
        for (size_t l = 0; l < kVoiceLanes; ++l)
            out[l][n] = v[l];
    }
};

// For processLanes with more voices than lanes: runGroup(first, n) for each
// group of at most kVoiceLanes voices in turn; false (nothing run) when count
// fits in one group.
template <class RunGroup> KQ_LANE_INLINE bool inLaneGroups(size_t count, RunGroup runGroup)
{
    if (count <= kVoiceLanes) return false;
    for (size_t first = 0; first < count; first += kVoiceLanes)
        runGroup(first, count - first < kVoiceLanes ? count - first : kVoiceLanes);
    return true;
}

// A row of zeros for the unused lanes' inputs.
alignas(16) inline constexpr float kZeroLaneRow[kFloatsPerDSPVector]{};

} // namespace kq
