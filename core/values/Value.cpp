/*
 * Implements a tagged value that keeps up to 48 bytes in its own buffer and larger contents in one
 * malloc block, with mData pointing at whichever one holds the bytes. Construction, copying and
 * assignment from a copy all go through setData, which picks the storage, frees an old heap block
 * and leaves the value undefined if it cannot store the bytes. Moves instead take over the heap
 * block or copy the local bytes. The getters read the stored bytes with memcpy and convert between
 * float and int; any other type gives zero, null or empty.
 */
#include "core/values/Value.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace kq
{

// Example: 3.9f gives 3 and -3.9f gives -3. 3e9f fails the range test and gives INT32_MIN, as does
// NaN, because both comparisons are false for it.
int floatToIntTruncated(float f)
{
    // Every int32 is representable as a double, so the range test is exact.
    const double d = static_cast<double>(f);
    if (!(d > -2147483649.0 && d < 2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int>(d);
}

Value::Value(float f) : mData(mLocalData)
{
    setData(kFloat, &f, sizeof f);
}

Value::Value(double d) : Value(static_cast<float>(d)) {}

Value::Value(int i) : mData(mLocalData)
{
    const int32_t v = i;
    setData(kInt, &v, sizeof v);
}

Value::Value(std::initializer_list<float> floats) : mData(mLocalData)
{
    setData(kFloatArray, floats.begin(), floats.size() * sizeof(float));
}

Value::Value(const std::vector<float>& floats) : mData(mLocalData)
{
    setData(kFloatArray, floats.data(), floats.size() * sizeof(float));
}

Value::Value(const Text& text) : mData(mLocalData)
{
    setData(kText, text.getText(), text.lengthInBytes());
}

Value::Value(const char* text) : mData(mLocalData)
{
    setData(kText, text ? text : "", text ? std::strlen(text) : 0);
}

Value::Value(const uint8_t* bytes, size_t count) : mData(mLocalData)
{
    // A null pointer gives an empty blob instead of reading count bytes from it.
    setData(kBlob, bytes, bytes ? count : 0);
}

Value::Value(const Value& other) : mData(mLocalData)
{
    setData(other.getType(), other.mData, other.mSize);
}

// mData points at the local buffer before the move assignment runs, so its freeHeap sees local
// storage and frees nothing.
Value::Value(Value&& other) noexcept : mData(mLocalData)
{
    *this = std::move(other);
}

Value& Value::operator=(const Value& other)
{
    if (this != &other) setData(other.getType(), other.mData, other.mSize);
    return *this;
}

Value& Value::operator=(Value&& other) noexcept
{
    if (this == &other) return *this;
    freeHeap();
    mType = other.mType;
    mSize = other.mSize;
    // Local bytes must be copied, because a pointer into other's buffer would dangle once other
    // goes away; a heap block is simply taken over.
    if (other.isStoredLocally())
    {
        std::memcpy(mLocalData, other.mLocalData, other.mSize);
        mData = mLocalData;
    }
    else
    {
        mData = other.mData;
    }
    // Pointing other back at its own buffer keeps its destructor from freeing the block that now
    // belongs here.
    other.mData = other.mLocalData;
    other.mType = kUndefined;
    other.mSize = 0;
    return *this;
}

Value::~Value()
{
    freeHeap();
}

void Value::freeHeap()
{
    if (!isStoredLocally()) std::free(mData);
    mData = mLocalData;
}

void Value::setData(Type type, const void* bytes, size_t count)
{
    // mSize is 32 bits, so a larger count cannot be recorded and the value becomes undefined
    // instead.
    if (count > std::numeric_limits<uint32_t>::max())
    {
        freeHeap();
        mType = kUndefined;
        mSize = 0;
        return;
    }
    mType = type;
    // At the same size, the current storage, local or heap, already fits. For example, replacing a
    // 4-byte float with a 4-byte int reuses it.
    if (count == mSize)
    {
        // memmove: the source may be this value's own storage.
        if (count) std::memmove(mData, bytes, count);
        return;
    }
    if (count <= kLocalDataBytes)
    {
        // Copy first: the source may lie in the heap block about to be freed.
        uint8_t tmp[kLocalDataBytes];
        if (count) std::memcpy(tmp, bytes, count);
        freeHeap();
        if (count) std::memcpy(mLocalData, tmp, count);
        mSize = static_cast<uint32_t>(count);
        return;
    }
    // The block is allocated and filled before freeHeap, because bytes may point into the heap
    // block about to be released.
    auto* block = static_cast<uint8_t*>(std::malloc(count));
    if (block) std::memcpy(block, bytes, count);
    freeHeap();
    if (!block)
    {
        mType = kUndefined;
        mSize = 0;
        return;
    }
    mData = block;
    mSize = static_cast<uint32_t>(count);
}

float Value::getFloatValue() const
{
    if (mType == kFloat)
    {
        float f;
        std::memcpy(&f, mData, sizeof f);
        return f;
    }
    if (mType == kInt)
    {
        int32_t i;
        std::memcpy(&i, mData, sizeof i);
        return static_cast<float>(i);
    }
    return 0.f;
}

int Value::getIntValue() const
{
    if (mType == kInt)
    {
        int32_t i;
        std::memcpy(&i, mData, sizeof i);
        return i;
    }
    if (mType == kFloat)
    {
        float f;
        std::memcpy(&f, mData, sizeof f);
        return floatToIntTruncated(f);
    }
    return 0;
}

bool Value::getBoolValue() const
{
    if (mType == kFloat)
    {
        const float f = getFloatValue();
        return f < 0.f || f > 0.f; // NaN reads false
    }
    if (mType == kInt) return getIntValue() != 0;
    return false;
}

const float* Value::getFloatArrayPtr() const
{
    return mType == kFloatArray ? reinterpret_cast<const float*>(mData) : nullptr;
}

size_t Value::getFloatArraySize() const
{
    return mType == kFloatArray ? mSize / sizeof(float) : 0;
}

std::vector<float> Value::getFloatVector() const
{
    const size_t n = getFloatArraySize();
    std::vector<float> v(n);
    if (n) std::memcpy(v.data(), mData, n * sizeof(float));
    return v;
}

const uint8_t* Value::getBlobData() const
{
    return mType == kBlob ? mData : nullptr;
}

size_t Value::getBlobSize() const
{
    return mType == kBlob ? mSize : 0;
}

Text Value::getTextValue() const
{
    if (mType != kText) return Text();
    return Text(reinterpret_cast<const char*>(mData), mSize);
}

bool operator==(const Value& a, const Value& b)
{
    // Two empty values of the same type are equal without reading data. Floats compare bitwise, so
    // 0.f and -0.f differ, while a NaN equals a NaN with the same bits.
    return a.mType == b.mType && a.mSize == b.mSize &&
           (a.mSize == 0 || std::memcmp(a.mData, b.mData, a.mSize) == 0);
}

} // namespace kq
