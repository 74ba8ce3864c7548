#include "plugin/HostParamQueue.h"

#include <algorithm>

HostParamQueue::HostParamQueue()
{
    mChanges.reserve(kCapacity);
}

bool HostParamQueue::push(const Change& change)
{
    const int32_t vector = change.time / kVectorSize;
    // the changes of the same vector sit just below the insertion point
    const auto at = std::upper_bound(mChanges.begin(), mChanges.end(), change,
                                     [](const Change& a, const Change& b)
                                     { return a.time < b.time; });
    for (auto it = at; it != mChanges.begin();)
    {
        --it;
        if (it->time / kVectorSize != vector) break;
        if (it->paramId != change.paramId) continue;
        // one value per parameter and vector: the later one, at the later time
        Change merged = change;
        mChanges.erase(it);
        const auto again = std::upper_bound(mChanges.begin(), mChanges.end(), merged,
                                            [](const Change& a, const Change& b)
                                            { return a.time < b.time; });
        mChanges.insert(again, merged);
        return true;
    }
    if (mChanges.size() >= kCapacity) return false;
    mChanges.insert(at, change);
    return true;
}

void HostParamQueue::dropFront(size_t n)
{
    mChanges.erase(mChanges.begin(), mChanges.begin() + static_cast<std::ptrdiff_t>(n));
}
