#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/text/Symbol.h"
#include "core/text/SymbolRegistry.h"

namespace kq
{
namespace
{

// One thread registers thousands of new texts (so the table grows several times) while another
// looks texts up without a lock: every text the writer has published must read back exactly, and
// texts not yet registered read "?" or their own text, never anything else.
TEST(SymbolRegistryThread, LookupsDuringRegistrationAndGrowth)
{
    constexpr int kCount = 4000; // past 2048 entries: the table doubles three times
    std::vector<std::string> texts;
    std::vector<uint64_t> hashes;
    for (int i = 0; i < kCount; ++i)
    {
        texts.push_back("thread-test/" + std::to_string(i));
        hashes.push_back(symbolHash(texts.back().data(), texts.back().size()));
    }

    std::atomic<int> published{0}; // written by the writer: texts [0, published) are registered
    std::atomic<bool> readerFailed{false};

    std::thread writer(
        [&]
        {
            for (int i = 0; i < kCount; ++i)
            {
                const Symbol s(texts[i].data(), texts[i].size());
                if (s.getHash() != hashes[i]) readerFailed = true;
                published.store(i + 1, std::memory_order_release);
            }
        });

    std::thread reader(
        [&]
        {
            int seen = 0;
            unsigned probe = 0;
            while (seen < kCount)
            {
                seen = published.load(std::memory_order_acquire);
                for (int k = 0; k < 64 && seen > 0; ++k)
                {
                    const int i = static_cast<int>((probe++ * 7919u) % static_cast<unsigned>(seen));
                    const Text& t = Symbol::fromHash(hashes[i]).getText();
                    if (t.view() != texts[i]) readerFailed = true;
                }
                // Ahead of the writer: either not there yet or already complete.
                if (seen < kCount)
                {
                    const Text& ahead = SymbolRegistry::instance().textForHash(hashes[seen]);
                    if (ahead.view() != "?" && ahead.view() != texts[seen]) readerFailed = true;
                }
            }
        });

    writer.join();
    reader.join();
    EXPECT_FALSE(readerFailed.load());
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(Symbol::fromHash(hashes[i]).getText().view(), texts[i]);
}

// Two threads registering the same texts at once agree on every hash and leave one entry each.
TEST(SymbolRegistryThread, ConcurrentRegistrationOfTheSameTexts)
{
    constexpr int kCount = 2000;
    auto& registry = SymbolRegistry::instance();
    const size_t before = registry.size();
    auto work = []
    {
        for (int i = 0; i < kCount; ++i)
            Symbol(("same-text/" + std::to_string(i)).c_str());
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    EXPECT_EQ(registry.size(), before + kCount);
}

} // namespace
} // namespace kq
