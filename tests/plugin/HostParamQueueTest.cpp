// The queue that holds host parameter changes until their vector.

#include "plugin/HostParamQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using Change = HostParamQueue::Change;

// Collects the changes handed out for one vector, in delivery order.
std::vector<Change> takeVector(HostParamQueue& q)
{
    std::vector<Change> out;
    q.takeVector([&out](const Change& c) { out.push_back(c); });
    return out;
}

TEST(HostParamQueue, ChangesComeOutAtTheirVectorInTimeOrder)
{
    HostParamQueue q;
    EXPECT_TRUE(q.push({130, 1, 0.5}));
    EXPECT_TRUE(q.push({10, 2, 0.25}));
    EXPECT_TRUE(q.push({63, 3, 1.0}));
    EXPECT_TRUE(q.push({64, 4, 2.0}));

    // The first vector holds times 10 and 63 only, so 64 and 130 belong to later vectors.
    const auto first = takeVector(q);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].paramId, 2u);
    EXPECT_EQ(first[1].paramId, 3u);
    const auto second = takeVector(q); // times now counted from the next vector
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].paramId, 4u);
    EXPECT_EQ(second[0].time, 0);
    const auto third = takeVector(q);
    ASSERT_EQ(third.size(), 1u);
    // 130 falls in the third vector at offset 2, as 130 − 128.
    EXPECT_EQ(third[0].time, 2);
    EXPECT_TRUE(q.empty());
}

TEST(HostParamQueue, OneValuePerParameterAndVectorTheLastOne)
{
    HostParamQueue q;
    q.push({5, 7, 0.1});
    q.push({20, 8, 0.2});
    q.push({40, 7, 0.3}); // replaces the change at 5
    q.push({70, 7, 0.4}); // the next vector: kept apart
    // Three entries remain pending: 7 in the first vector, 8, and 7 in the next vector.
    EXPECT_EQ(q.size(), 3u);
    const auto first = takeVector(q);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].paramId, 8u);
    // The merged change for 7 comes after 8, so it is ordered by its later time, 40.
    EXPECT_EQ(first[1].paramId, 7u);
    EXPECT_EQ(first[1].value, 0.3);
    std::vector<Change> rest;
    // takeAll drains every vector at once and returns how many changes it delivered.
    EXPECT_EQ(q.takeAll([&rest](const Change& c) { rest.push_back(c); }), 1u);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].value, 0.4);
    EXPECT_TRUE(q.empty());
}

TEST(HostParamQueue, FullQueueRefusesNewPairsButStillMerges)
{
    HostParamQueue q;
    for (size_t i = 0; i < HostParamQueue::kCapacity; ++i)
        ASSERT_TRUE(q.push({static_cast<int32_t>(i / 100 * 64), static_cast<uint32_t>(i % 100), 0.}));
    EXPECT_FALSE(q.push({0, 1000, 1.}));     // a new pair: refused, the caller applies it
    EXPECT_TRUE(q.push({0, 5, 1.}));         // an existing pair: merged
    EXPECT_EQ(q.size(), HostParamQueue::kCapacity);
}

} // namespace
