#include <gtest/gtest.h>

#include <thread>

#include "synth/tuning/PitchTableHandover.h"
#include "synth/tuning/TuningTable.h"

namespace
{

// Table k: pitch[i] = k + i / 1024, mapped[i] = (i + k) is odd. A table read
// while being written would mix two k.
void fillTable(TuningTable& t, int k)
{
    for (int i = 0; i < TuningTable::kNotes; ++i)
    {
        t.pitch[i] = k + i / 1024.0;
        t.mapped[i] = ((i + k) & 1) != 0;
    }
}

int tableNumberIfWhole(const TuningTable& t)
{
    const int k = static_cast<int>(t.pitch[0]);
    for (int i = 0; i < TuningTable::kNotes; ++i)
        if (t.pitch[i] != k + i / 1024.0 || t.mapped[i] != (((i + k) & 1) != 0)) return -1;
    return k;
}

// The main thread publishes tables while the audio thread takes them: every
// table taken is whole, they arrive in order, and the last one always arrives.
TEST(TuningThread, HandOverUnderContention)
{
    constexpr int kTables = 20000;
    PitchTableHandover handover;
    int torn = 0, outOfOrder = 0, taken = 0;

    std::thread audio(
        [&]
        {
            TuningTable live;
            int last = 0;
            while (last != kTables)
            {
                if (!handover.take(live))
                {
                    std::this_thread::yield();
                    continue;
                }
                ++taken;
                const int k = tableNumberIfWhole(live);
                if (k < 0)
                    ++torn;
                else if (k <= last)
                    ++outOfOrder;
                else
                    last = k;
            }
        });

    TuningTable table;
    for (int k = 1; k <= kTables; ++k)
    {
        fillTable(table, k);
        handover.publish(table);
    }
    audio.join();

    EXPECT_EQ(torn, 0);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_GT(taken, 0);
    EXPECT_LE(taken, kTables);
}

} // namespace
