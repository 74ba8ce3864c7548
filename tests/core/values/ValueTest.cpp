/*
 * Tests Value, a typed container for numbers, text, float arrays and blobs: its neutral default,
 * numeric conversions, local versus heap storage, move and copy, bitwise equality, and the reader
 * for each type. A value of up to 48 bytes is kept inside the object and a larger one in a
 * separate heap block. Several tests compare data() addresses to show when a block is reused,
 * handed over or duplicated.
 */
#include "core/values/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace kq
{
namespace
{

TEST(ValueTest, DefaultValueIsUndefinedAndReadsNeutral)
{
    // A default Value has type kUndefined, and every reader returns a zero, null or empty result
    // instead of failing.
    const Value v;
    EXPECT_EQ(v.getType(), Value::kUndefined);
    EXPECT_EQ(v.size(), 0u);
    EXPECT_FALSE(static_cast<bool>(v));
    EXPECT_EQ(v.getFloatValue(), 0.f);
    EXPECT_EQ(v.getIntValue(), 0);
    EXPECT_FALSE(v.getBoolValue());
    EXPECT_EQ(v.getFloatArrayPtr(), nullptr);
    EXPECT_EQ(v.getFloatArraySize(), 0u);
    EXPECT_TRUE(v.getFloatVector().empty());
    EXPECT_EQ(v.getBlobData(), nullptr);
    EXPECT_TRUE(v.getTextValue().empty());
    EXPECT_TRUE(v.isStoredLocally());
}

// One row of the conversion table: the float, int and bool that the readers should return for the
// value.
struct NumberCase
{
    const char* name;
    Value value;
    float asFloat;
    int asInt;
    bool asBool;
};

TEST(ValueTest, NumberConversionsTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const int kMin = std::numeric_limits<int32_t>::min();
    // getIntValue truncates toward zero, 2.9 to 2 and -2.9 to -2; getBoolValue is false for 0, -0
    // and NaN and true for other numbers, infinities included; text and arrays read as 0 and
    // false.
    const NumberCase cases[] = {
        {"int 7", Value(7), 7.f, 7, true},
        {"int 0", Value(0), 0.f, 0, false},
        {"int -3", Value(-3), -3.f, -3, true},
        {"float 2.9", Value(2.9f), 2.9f, 2, true},
        {"float -2.9", Value(-2.9f), -2.9f, -2, true},
        {"float 0.5", Value(0.5f), 0.5f, 0, true},
        {"float -0", Value(-0.f), -0.f, 0, false},
        {"double 0.25", Value(0.25), 0.25f, 0, true},
        // Out of int range and NaN have one defined result: INT32_MIN.
        {"float NaN", Value(nan), nan, kMin, false},
        {"float +inf", Value(inf), inf, kMin, true},
        {"float -inf", Value(-inf), -inf, kMin, true},
        {"float 2^31", Value(2147483648.f), 2147483648.f, kMin, true},
        {"float -2^31", Value(-2147483648.f), -2147483648.f, kMin, true},
        {"float 2147483520 (largest float below 2^31)", Value(2147483520.f), 2147483520.f,
         2147483520, true},
        {"float 3e9", Value(3e9f), 3e9f, kMin, true},
        {"text", Value("12"), 0.f, 0, false},
        {"float array", Value({1.f, 2.f}), 0.f, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // NaN never equals itself, so NaN rows are checked with isnan instead of EXPECT_EQ.
        if (std::isnan(c.asFloat))
        {
            EXPECT_TRUE(std::isnan(c.value.getFloatValue()));
        }
        else
        {
            EXPECT_EQ(c.value.getFloatValue(), c.asFloat);
        }
        EXPECT_EQ(c.value.getIntValue(), c.asInt);
        EXPECT_EQ(c.value.getBoolValue(), c.asBool);
    }
}

TEST(ValueTest, IntToFloatRoundsToNearest)
{
    // 16777217 = 2^24 + 1 is not a float; nearest (ties to even) is 2^24.
    EXPECT_EQ(Value(16777217).getFloatValue(), 16777216.f);
}

TEST(ValueTest, LocalStorageUpTo48Bytes)
{
    // 48 bytes of text fit in the local buffer and 49 do not; float arrays follow the same byte
    // limit, 12 floats taking 48 bytes and 13 taking 52.
    const std::string s48(48, 'a'), s49(49, 'b');
    const Value local(s48.c_str()), heap(s49.c_str());
    EXPECT_TRUE(local.isStoredLocally());
    EXPECT_FALSE(heap.isStoredLocally());
    EXPECT_EQ(local.size(), 48u);
    EXPECT_EQ(heap.size(), 49u);
    const Value localCopy(local), heapCopy(heap);
    EXPECT_EQ(localCopy, local);
    EXPECT_EQ(heapCopy, heap);
    // Copying a heap value allocates a new block, so the copy compares equal but its data address
    // differs.
    EXPECT_NE(heapCopy.data(), heap.data());

    const std::vector<float> twelve(12, 1.f), thirteen(13, 1.f);
    EXPECT_TRUE(Value(twelve).isStoredLocally());
    EXPECT_FALSE(Value(thirteen).isStoredLocally());
}

TEST(ValueTest, SameSizeStoreReusesHeapBlockOtherSizeFreesIt)
{
    std::vector<uint8_t> a(100, 1), b(100, 2);
    // A 100-byte blob is over the local limit, so it lives in a heap block.
    Value v(a.data(), a.size());
    const uint8_t* block = v.data();
    v = Value(b.data(), b.size()); // move-assign takes the other block
    Value w(a.data(), a.size());
    const uint8_t* wBlock = w.data();
    // setData with the same type and size writes into the existing block, so w.data() keeps its
    // address.
    w.setData(Value::kBlob, b.data(), b.size());
    EXPECT_EQ(w.data(), wBlock);
    EXPECT_EQ(w, v);
    // Assigning a small float gives up the heap storage, and the value is stored locally again.
    w = Value(1.5f);
    EXPECT_TRUE(w.isStoredLocally());
    EXPECT_EQ(w.getType(), Value::kFloat);
    (void)block;
}

TEST(ValueTest, MoveTakesHeapBlockAndLeavesSourceUndefined)
{
    std::vector<uint8_t> bytes(100, 7);
    Value src(bytes.data(), bytes.size());
    const uint8_t* block = src.data();
    // Move construction takes the heap block by address and resets the source to undefined, size 0
    // and local storage.
    Value dst(std::move(src));
    EXPECT_EQ(dst.data(), block);
    EXPECT_EQ(dst.getBlobSize(), 100u);
    EXPECT_FALSE(static_cast<bool>(src));
    EXPECT_EQ(src.size(), 0u);
    EXPECT_TRUE(src.isStoredLocally());

    Value local(3);
    Value target(bytes.data(), bytes.size());
    // Moving a local value into a heap-backed one leaves the target local holding the int 3 and
    // the source undefined.
    target = std::move(local);
    EXPECT_EQ(target, Value(3));
    EXPECT_TRUE(target.isStoredLocally());
    EXPECT_FALSE(static_cast<bool>(local));

    Value self(bytes.data(), bytes.size());
    Value& alias = self;
    // Self move-assignment and self copy-assignment through an alias both have to leave the
    // 100-byte blob intact.
    self = std::move(alias);
    EXPECT_EQ(self.getBlobSize(), 100u);
    self = alias;
    EXPECT_EQ(self.getBlobSize(), 100u);
}

TEST(ValueTest, EqualityComparesTypeSizeAndBits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        Value a, b;
        bool equal;
    };
    // Equality needs the same type, size and stored bits: 0 and -0 differ, int 1 and float 1
    // differ, and two NaNs with the same bits are equal; text and a blob of the same bytes differ
    // by type, and empty text is not equal to undefined.
    const Case cases[] = {
        {"0 vs -0", Value(0.f), Value(-0.f), false},
        {"int 1 vs float 1", Value(1), Value(1.f), false},
        {"same NaN bits", Value(nan), Value(nan), true},
        {"float arrays", Value({1.f, 2.f}), Value(std::vector<float>{1.f, 2.f}), true},
        {"array prefix", Value({1.f, 2.f}), Value({1.f}), false},
        {"text vs blob of same bytes", Value("ab"),
         Value(reinterpret_cast<const uint8_t*>("ab"), 2), false},
        {"undefined", Value(), Value(), true},
        {"empty text vs undefined", Value(""), Value(), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

TEST(ValueTest, EmptyFloatArrayAndEmptyTextHoldValues)
{
    // An empty float array is a defined, locally stored value of type kFloatArray, and its array
    // pointer is its data pointer rather than null.
    const Value empty = Value(std::initializer_list<float>{});
    EXPECT_EQ(empty.getType(), Value::kFloatArray);
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_TRUE(empty.getFloatVector().empty());
    EXPECT_EQ(empty.getFloatArrayPtr(), reinterpret_cast<const float*>(empty.data()));
    EXPECT_TRUE(empty.isStoredLocally());

    const Value text("");
    EXPECT_EQ(text.getType(), Value::kText);
    // A defined value converts to true even when it is empty text or the int 0; only kUndefined
    // converts to false.
    EXPECT_TRUE(static_cast<bool>(text));
    EXPECT_TRUE(static_cast<bool>(Value(0)));
}

TEST(ValueTest, TextAndArrayReaders)
{
    const Value t(Text("hello"));
    EXPECT_EQ(t.getTextValue(), Text("hello"));
    // A Value built from a null C string reads back as empty text.
    EXPECT_EQ(Value(static_cast<const char*>(nullptr)).getTextValue(), Text(""));
    const Value a({1.f, 2.f, 3.f});
    EXPECT_EQ(a.getFloatArraySize(), 3u);
    EXPECT_EQ(a.getFloatVector(), (std::vector<float>{1.f, 2.f, 3.f}));
    EXPECT_EQ(a.getFloatArrayPtr()[2], 3.f);
    // getFloatVector on a value that is not a float array returns an empty vector.
    EXPECT_TRUE(t.getFloatVector().empty());
}

TEST(ValueTest, SetDataFromOwnStorageKeepsBytes)
{
    std::vector<uint8_t> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    // The source pointer lies inside v's own heap block, so setData has to read the 20 bytes
    // before releasing that block; the memcmp checks that they survive the move to local storage.
    Value v(bytes.data(), bytes.size());
    // Shrink into the local buffer from the value's own heap block.
    v.setData(Value::kBlob, v.data() + 10, 20);
    ASSERT_EQ(v.getBlobSize(), 20u);
    EXPECT_EQ(std::memcmp(v.data(), bytes.data() + 10, 20), 0);
    EXPECT_TRUE(v.isStoredLocally());
}

} // namespace
} // namespace kq
