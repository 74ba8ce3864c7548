#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/text/Text.h"

namespace kq
{

// A tagged value: nothing, a float, an int, a UTF-8 text, a blob of bytes or an
// array of floats. Values of up to 48 bytes (up to 12 floats, short texts,
// rectangles, colours) live in a local buffer and never touch the heap; larger
// ones own exactly one malloc block. A moved-from value is undefined.
// Copying allocates only above the 48-byte local buffer: audio-thread code keeps
// its values that small.
// No locking: one value belongs to one thread at a time.
class Value
{
public:
    // Stored type codes: must never change (written into the binary form).
    enum Type : uint32_t
    {
        kUndefined = 0,
        kFloat = 1,
        kText = 2,
        kBlob = 3,
        kFloatArray = 4,
        kInt = 5,
    };

    static constexpr size_t kLocalDataBytes = 48;

    Value() noexcept : mData(mLocalData) {}
    Value(float f);
    Value(double d); // stored as the nearest 32-bit float
    Value(int i);
    Value(std::initializer_list<float> floats);
    Value(const std::vector<float>& floats);
    Value(const Text& text);
    Value(const char* text);                   // bytes up to the NUL; null gives an empty text
    Value(const uint8_t* bytes, size_t count); // a blob

    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    // Replaces type and bytes. Storage is reused without allocation when the size
    // is unchanged, even when the type changes. When a heap block cannot be had
    // (or the size does not fit 32 bits) the value becomes undefined.
    void setData(Type type, const void* bytes, size_t count);

    Type getType() const { return static_cast<Type>(mType); }
    const uint8_t* data() const { return mData; }
    size_t size() const { return mSize; }
    bool isStoredLocally() const { return mData == mLocalData; }
    explicit operator bool() const { return mType != kUndefined; }

    // float: itself; int: converted (round to nearest); other types: 0.
    float getFloatValue() const;
    // int: itself; float: truncated toward zero, NaN and floats outside the int
    // range give INT32_MIN; other types: 0.
    int getIntValue() const;
    // float: non-zero (0, -0 and NaN give false); int: != 0; other types: false.
    bool getBoolValue() const;

    // Float array: its floats in place and their count; other types: null / 0.
    const float* getFloatArrayPtr() const;
    size_t getFloatArraySize() const;
    std::vector<float> getFloatVector() const;

    // Blob: its bytes in place and their count; other types: null / 0.
    const uint8_t* getBlobData() const;
    size_t getBlobSize() const;

    // Text: a copy of its bytes; other types: the empty text.
    Text getTextValue() const;

    // Same type, same size, same bytes: floats compare by bit pattern.
    friend bool operator==(const Value& a, const Value& b);
    friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }

private:
    void freeHeap();

    alignas(8) uint8_t mLocalData[kLocalDataBytes]{};
    uint8_t* mData;
    uint32_t mType{kUndefined};
    uint32_t mSize{0};
};

// Float to int32 with a defined result for every input: truncation toward zero,
// INT32_MIN for NaN and for values outside the int range.
int floatToIntTruncated(float f);

} // namespace kq
