#pragma once

// A block of Rows signal vectors stored one after the other: row k starts at
// float 64·k. A row reference is a pointer to the row's first float.

#include "dsp/signal/SignalVector.h"

#include <cassert>

namespace kq
{

template <size_t Rows> class SignalVectorRows
{
public:
    static constexpr size_t kRows = Rows;
    static constexpr size_t kFloats = Rows * kFloatsPerDSPVector;

    // All zero.
    SignalVectorRows() { clear(); }

    static constexpr size_t rows() { return Rows; }

    float* row(size_t k)
    {
        assert(k < Rows);
        return mData + k * kFloatsPerDSPVector;
    }
    const float* row(size_t k) const
    {
        assert(k < Rows);
        return mData + k * kFloatsPerDSPVector;
    }

    SignalVector copyRow(size_t k) const { return SignalVector::fromFloats(row(k)); }
    void setRow(size_t k, const SignalVector& v) { v.store(row(k)); }

    float* data() { return mData; }
    const float* data() const { return mData; }

    void clear() { fillFloats(mData, kFloats, 0.f); }

private:
    alignas(16) float mData[kFloats];
};

} // namespace kq
