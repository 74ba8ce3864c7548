/*
 * Exercises Message, MessageList and MessageRing, a fixed-size FIFO of addressed values. Message
 * cases cover default and constructed fields, the three flag bits, and what a move leaves behind.
 * Ring cases check that the slot count is a power of two with one slot held back, that a full ring
 * refuses pushes and an empty ring leaves the output alone, that order and every field survive
 * many wraparounds, and that steady push and pop of small values allocate nothing.
 */
#include "core/messages/Message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/messages/MessageRing.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ValuePrinting.h"

namespace kq
{
namespace
{

TEST(MessageTest, DefaultAndConstructed)
{
    const Message m;
    EXPECT_TRUE(m.address.empty());
    EXPECT_FALSE(static_cast<bool>(m.value));
    EXPECT_EQ(m.flags, 0);
    const Message n("set_param/osc/index", Value(0.5f), Message::kGestureSingle);
    EXPECT_EQ(n.address, Path("set_param/osc/index"));
    EXPECT_EQ(n.value, Value(0.5f));
    // The path splits on '/', so first() is the leading segment.
    EXPECT_EQ(n.address.first(), Symbol("set_param"));
}

// Per the table, bit 1 marks a gesture begin, bit 2 a gesture end and bit 4 a processor update;
// each bit is tested on its own, so 3 and 7 report several at once.
TEST(MessageTest, FlagMeaningsTable)
{
    struct Case
    {
        int flags;
        bool begins, ends, processor;
    };
    const Case cases[] = {
        {0, false, false, false}, {1, true, false, false}, {2, false, true, false},
        {3, true, true, false},   {4, false, false, true}, {5, true, false, true},
        {7, true, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        const Message m("do/x", Value(), c.flags);
        EXPECT_EQ(m.beginsGesture(), c.begins);
        EXPECT_EQ(m.endsGesture(), c.ends);
        EXPECT_EQ(m.isProcessorUpdate(), c.processor);
    }
    EXPECT_EQ(Message::kProcessorUpdate, 4);
}

TEST(MessageTest, MoveEmptiesAddressAndValueButKeepsFlags)
{
    // 100 characters is long enough that the test expects the text in a heap block, whose pointer
    // is then compared after the move.
    const std::string longText(100, 'z');
    // Flags 5 sets bits 1 and 4 from the table above.
    Message src("set_prop/label", Value(longText.c_str()), 5);
    const uint8_t* block = src.value.data();
    Message dst(std::move(src));
    EXPECT_TRUE(src.address.empty());
    EXPECT_FALSE(static_cast<bool>(src.value));
    EXPECT_EQ(src.flags, 5);
    EXPECT_EQ(dst.value.data(), block); // heap block changed owner
    EXPECT_EQ(dst.address, Path("set_prop/label"));

    Message other;
    other = std::move(dst);
    EXPECT_TRUE(dst.address.empty());
    EXPECT_EQ(other.flags, 5);
    Message& alias = other;
    // Self-move through a reference must leave the message whole rather than emptied.
    other = std::move(alias);
    EXPECT_EQ(other.address, Path("set_prop/label"));
}

TEST(MessageTest, ListKeepsOrderOfMovesAndCopies)
{
    MessageList list;
    Message a("do/a");
    list.push_back(Message("do/b"));
    // pushCopy copies its argument while push_back takes a temporary; both append at the end.
    list.pushCopy(a);
    EXPECT_EQ(a.address, Path("do/a")); // copied, not moved
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].address, Path("do/b"));
    EXPECT_EQ(list[1].address, Path("do/a"));
}

struct CapacityCase
{
    int requested;
    size_t slots;
};

// One slot is never filled so that full and empty can be told apart: requesting 128 gives 256
// slots and 255 pushes, and a negative request acts like 0, giving one slot that holds nothing.
TEST(MessageRingTest, SlotCountIsSmallestPowerOfTwoAboveRequest)
{
    const CapacityCase cases[] = {{0, 1},     {1, 2},     {4, 8},       {16, 32}, {32, 64},
                                  {127, 128}, {128, 256}, {1024, 2048}, {-5, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.requested);
        MessageRing ring(c.requested);
        EXPECT_EQ(ring.slotCount(), c.slots);
        size_t pushed = 0;
        while (ring.push(Message("do/x")))
            ++pushed;
        EXPECT_EQ(pushed, c.slots - 1);
        EXPECT_GE(pushed, static_cast<size_t>(std::max(c.requested, 0)));
    }
}

TEST(MessageRingTest, FullRingRefusesUntilPopped)
{
    MessageRing ring(128);
    for (int i = 0; i < 255; ++i)
        ASSERT_TRUE(ring.push(Message("do/x", Value(i))));
    EXPECT_TRUE(ring.full());
    EXPECT_FALSE(ring.push(Message("do/refused")));
    EXPECT_EQ(ring.size(), 255u);
    Message out;
    ASSERT_TRUE(ring.pop(out));
    EXPECT_EQ(out.value, Value(0));
    // Freeing one slot makes room for exactly one more message.
    EXPECT_TRUE(ring.push(Message("do/y")));
    EXPECT_FALSE(ring.push(Message("do/z")));
}

TEST(MessageRingTest, EmptyPopLeavesOutputAndIndicesAlone)
{
    MessageRing ring(4);
    Message out("do/keep", Value(1), 3);
    EXPECT_FALSE(ring.pop(out));
    EXPECT_EQ(out.address, Path("do/keep"));
    EXPECT_TRUE(ring.empty());
    EXPECT_TRUE(ring.push(Message("do/a")));
    EXPECT_EQ(ring.size(), 1u);
    ring.clear();
    EXPECT_TRUE(ring.empty());
}

TEST(MessageRingTest, FifoAcrossManyWrapsWithAllFieldsIntact)
{
    MessageRing ring(4); // 8 slots
    const std::string big(60, 'b');
    int next = 0, expected = 0;
    Message out;
    for (int round = 0; round < 500; ++round)
    {
        // Batches of 1 to 7 pushes against 7 usable slots, stopping early when full, so the read
        // and write positions wrap at varying offsets.
        const int n = 1 + round % 7;
        for (int i = 0; i < n && !ring.full(); ++i, ++next)
        {
            // Every third value is 60 characters, so long and short values alternate through the
            // same slots; flags next & 7 cycle through all eight bit patterns.
            Value v = (next % 3 == 0) ? Value(big.c_str()) : Value(next);
            std::string leaf = "p";
            leaf += std::to_string(next % 5);
            ASSERT_TRUE(ring.push(Message(Path("set_param") + Path(leaf.c_str()), v, next & 7)));
        }
        while (ring.pop(out))
        {
            EXPECT_EQ(out.flags, expected & 7);
            EXPECT_EQ(out.address.size(), 2u);
            EXPECT_EQ(out.value, (expected % 3 == 0) ? Value(big.c_str()) : Value(expected));
            ++expected;
        }
    }
    EXPECT_EQ(expected, next);
}

TEST(MessageRingTest, PushAndPopOfSmallValuesDoNotAllocate)
{
    // 16 requested gives 32 slots; the 40 warm-up rounds step the positions through all of them.
    MessageRing ring(16);
    Message out;
    const Message m("set_param/osc/index", Value({1.f, 2.f, 3.f}), 1);
    // Warm up: every slot and the output get their storage shape once.
    for (int i = 0; i < 40; ++i)
    {
        ring.push(m);
        ring.pop(out);
    }
    const test::AllocationWindow window;
    for (int i = 0; i < 1000; ++i)
    {
        ring.push(m);
        // Two pushes then two pops keep at most two messages queued, so no push is refused.
        ring.push(Message("do/x", Value(2.f)));
        ring.pop(out);
        ring.pop(out);
    }
    EXPECT_EQ(window.count(), 0);
}

} // namespace
} // namespace kq
