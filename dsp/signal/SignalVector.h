/*
 * Wraps 64 aligned floats as a value type whose operations all loop over 16 four-lane SSE groups.
 * Arithmetic, comparison and the scalar overloads all go through group, setGroup or map, so every
 * sample gets the same lane-wise instruction. Storage is a plain array with no padding, so data,
 * begin and end expose the floats directly.
 */
#pragma once

// The unit of all signal processing: 64 consecutive floats, 16-byte aligned,
// processed as 16 groups of four lanes.

#include <emmintrin.h>

#include <cstddef>

namespace kq
{

// Samples in one signal vector. Every signal module advances in whole vectors.
inline constexpr size_t kFloatsPerDSPVector = 64;

// Four-lane groups in one signal vector.
inline constexpr size_t kSIMDVectorsPerDSPVector = kFloatsPerDSPVector / 4;

// Writes count floats equal to value from first on; returns first + count.
inline float* fillFloats(float* first, size_t count, float value)
{
    // A count of 0 writes nothing and returns first.
    for (size_t i = 0; i < count; ++i)
        first[i] = value;
    return first + count;
}

class SignalVector
{
public:
    // All zero.
    SignalVector() { fill(0.f); }

    // value in all 64 samples.
    explicit SignalVector(float value) { fill(value); }

    // Copies 64 floats from src (any alignment).
    static SignalVector fromFloats(const float* src)
    {
        SignalVector v;
        v.load(src);
        return v;
    }

    void fill(float value)
    {
        // The aligned store is valid because alignas(16) holds mData on a 16-byte boundary.
        const __m128 s = _mm_set1_ps(value);
        for (size_t g = 0; g < kSIMDVectorsPerDSPVector; ++g)
            _mm_store_ps(mData + 4 * g, s);
    }

    void assign(const SignalVector& other) { *this = other; }

    // Copies 64 floats in from src / out to dest (any alignment).
    void load(const float* src)
    {
        // Unaligned loads from src but aligned stores into mData, so only the caller's pointer may
        // be misaligned.
        for (size_t g = 0; g < kSIMDVectorsPerDSPVector; ++g)
            _mm_store_ps(mData + 4 * g, _mm_loadu_ps(src + 4 * g));
    }
    void store(float* dest) const
    {
        for (size_t g = 0; g < kSIMDVectorsPerDSPVector; ++g)
            _mm_storeu_ps(dest + 4 * g, _mm_load_ps(mData + 4 * g));
    }

    // i must be below 64, and it is not checked.
    float& operator[](size_t i) { return mData[i]; }
    float operator[](size_t i) const { return mData[i]; }
    float* data() { return mData; }
    const float* data() const { return mData; }
    static constexpr size_t size() { return kFloatsPerDSPVector; }
    float* begin() { return mData; }
    float* end() { return mData + kFloatsPerDSPVector; }
    const float* begin() const { return mData; }
    const float* end() const { return mData + kFloatsPerDSPVector; }

    // Four-lane group g (0..15).
    __m128 group(size_t g) const { return _mm_load_ps(mData + 4 * g); }
    void setGroup(size_t g, __m128 v) { _mm_store_ps(mData + 4 * g, v); }

    // Applies op to each four-lane group of a (and b) into a new vector.
    template <typename Op> static SignalVector map(const SignalVector& a, Op op)
    {
        // The private tag skips the zero fill, since every group is overwritten in the loop.
        SignalVector r(Uninitialized{});
        for (size_t g = 0; g < kSIMDVectorsPerDSPVector; ++g)
            r.setGroup(g, op(a.group(g)));
        return r;
    }
    template <typename Op>
    static SignalVector map(const SignalVector& a, const SignalVector& b, Op op)
    {
        SignalVector r(Uninitialized{});
        for (size_t g = 0; g < kSIMDVectorsPerDSPVector; ++g)
            r.setGroup(g, op(a.group(g), b.group(g)));
        return r;
    }

    SignalVector& operator+=(const SignalVector& b)
    {
        for (size_t g = 0; g < kSIMDVectorsPerDSPVector; ++g)
            setGroup(g, _mm_add_ps(group(g), b.group(g)));
        return *this;
    }
    SignalVector& operator-=(const SignalVector& b)
    {
        for (size_t g = 0; g < kSIMDVectorsPerDSPVector; ++g)
            setGroup(g, _mm_sub_ps(group(g), b.group(g)));
        return *this;
    }
    SignalVector& operator*=(const SignalVector& b)
    {
        for (size_t g = 0; g < kSIMDVectorsPerDSPVector; ++g)
            setGroup(g, _mm_mul_ps(group(g), b.group(g)));
        return *this;
    }
    SignalVector& operator*=(float s)
    {
        const __m128 k = _mm_set1_ps(s);
        for (size_t g = 0; g < kSIMDVectorsPerDSPVector; ++g)
            setGroup(g, _mm_mul_ps(group(g), k));
        return *this;
    }

    // True when every sample compares equal (so 0 == -0, and NaN != NaN).
    friend bool operator==(const SignalVector& a, const SignalVector& b)
    {
        // eq starts with all bits set, and each group's comparison clears the lanes that differ
        // anywhere. A single NaN sample clears its lane, so the mask is no longer 0xF.
        __m128 eq = _mm_castsi128_ps(_mm_set1_epi32(-1));
        for (size_t g = 0; g < kSIMDVectorsPerDSPVector; ++g)
            eq = _mm_and_ps(eq, _mm_cmpeq_ps(a.group(g), b.group(g)));
        return _mm_movemask_ps(eq) == 0xF;
    }
    friend bool operator!=(const SignalVector& a, const SignalVector& b) { return !(a == b); }

private:
    struct Uninitialized
    {
    };
    explicit SignalVector(Uninitialized) {}

    // Aligned loads and stores in every group loop need this 16-byte alignment.
    alignas(16) float mData[kFloatsPerDSPVector];
};

// With no padding, an array of SignalVector is one run of contiguous floats.
static_assert(sizeof(SignalVector) == kFloatsPerDSPVector * sizeof(float));
static_assert(alignof(SignalVector) == 16);

inline SignalVector operator+(const SignalVector& a, const SignalVector& b)
{
    return SignalVector::map(a, b, [](__m128 x, __m128 y) { return _mm_add_ps(x, y); });
}
inline SignalVector operator-(const SignalVector& a, const SignalVector& b)
{
    return SignalVector::map(a, b, [](__m128 x, __m128 y) { return _mm_sub_ps(x, y); });
}
inline SignalVector operator*(const SignalVector& a, const SignalVector& b)
{
    return SignalVector::map(a, b, [](__m128 x, __m128 y) { return _mm_mul_ps(x, y); });
}
inline SignalVector operator/(const SignalVector& a, const SignalVector& b)
{
    return SignalVector::map(a, b, [](__m128 x, __m128 y) { return _mm_div_ps(x, y); });
}
inline SignalVector operator-(const SignalVector& a)
{
    // Computed as 0 - x, so a zero sample of either sign comes out as +0 rather than having its
    // sign flipped.
    return SignalVector::map(a, [](__m128 x) { return _mm_sub_ps(_mm_setzero_ps(), x); });
}
// Each scalar overload broadcasts s into a temporary vector and reuses the vector operator, so the
// results match those of the vector form.
inline SignalVector operator+(const SignalVector& a, float s)
{
    return a + SignalVector(s);
}
inline SignalVector operator+(float s, const SignalVector& a)
{
    return SignalVector(s) + a;
}
inline SignalVector operator-(const SignalVector& a, float s)
{
    return a - SignalVector(s);
}
inline SignalVector operator-(float s, const SignalVector& a)
{
    return SignalVector(s) - a;
}
inline SignalVector operator*(const SignalVector& a, float s)
{
    return a * SignalVector(s);
}
inline SignalVector operator*(float s, const SignalVector& a)
{
    return SignalVector(s) * a;
}
// Every sample is divided by s, not multiplied by 1/s, so rounding matches a / SignalVector(s). A
// zero s gives infinities or NaNs lane by lane.
inline SignalVector operator/(const SignalVector& a, float s)
{
    return a / SignalVector(s);
}

} // namespace kq
