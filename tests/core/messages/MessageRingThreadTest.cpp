#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/messages/MessageRing.h"

namespace kq
{
namespace
{

// One producer and one consumer thread: every message arrives once, in order,
// with its value intact (small values and heap-sized texts alike).
TEST(MessageRingThreadTest, TwoThreadFifo)
{
    constexpr int kCount = 20000;
    MessageRing ring(32);
    const Path address("set_param/osc/index");
    const std::string big(80, 'q');

    std::thread producer(
        [&]
        {
            for (int i = 0; i < kCount; ++i)
            {
                const Message m(address, (i % 10 == 0) ? Value(big.c_str()) : Value(i), i & 7);
                while (!ring.push(m))
                    std::this_thread::yield();
            }
        });

    int received = 0;
    bool inOrder = true;
    Message out;
    while (received < kCount)
    {
        if (!ring.pop(out))
        {
            std::this_thread::yield();
            continue;
        }
        const Value expected = (received % 10 == 0) ? Value(big.c_str()) : Value(received);
        inOrder = inOrder && out.value == expected && out.flags == (received & 7) &&
                  out.address == address;
        ++received;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(ring.empty());
}

} // namespace
} // namespace kq
