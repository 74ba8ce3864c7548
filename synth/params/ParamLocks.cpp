/*
 * Finds, reads and writes the lock entry of a parameter in a kq::ParameterTree. lockBasePath folds
 * per-parameter LFO and learn paths onto their parameter, lockPathOf appends "lock" to that, and
 * the get, set, toggle and copy functions all reach the lock through lockPathOf.
 */
#include "synth/params/ParamLocks.h"

#include <utility>

#include "core/text/Symbol.h"

namespace
{
constexpr kq::Symbol kLfo = kq::Symbol::hashOnly("lfo");
constexpr kq::Symbol kLearn = kq::Symbol::hashOnly("learn");
constexpr kq::Symbol kLock = kq::Symbol::hashOnly("lock");

// A description flag read as an int at its one-element path; `absent` when missing.
bool descriptionFlag(const kq::ParameterDescription& description, const char* key, bool absent)
{
    const kq::Path path = kq::Path::hashOnly(key);
    // A missing key takes the caller's default; a present one counts as set for any non-zero int.
    if (!description.has(path)) return absent;
    return description.valueAt(path).getIntValue() != 0;
}
} // namespace

kq::Path lockBasePath(const kq::Path& path)
{
    const size_t n = path.size();
    // Paths under 3 elements are never stripped, so the LFO module's own "lfo/level" keeps its
    // path, while "osc/index/lfo/rate" and "seq/value0/learn/amount" become "osc/index" and
    // "seq/value0".
    if (n >= 3)
    {
        const kq::Symbol second = path[n - 2];
        if (second == kLfo || second == kLearn)
        {
            kq::Path base;
            for (size_t i = 0; i + 2 < n; ++i)
                base.append(path[i]);
            return base;
        }
    }
    return path;
}

kq::Path lockPathOf(const kq::Path& path)
{
    kq::Path lock = lockBasePath(path);
    lock.append(kq::Symbol("lock"));
    return lock;
}

bool isLockableParam(const kq::ParameterDescription& description)
{
    return descriptionFlag(description, "lockable", true) &&
           descriptionFlag(description, "persistent", true) &&
           !descriptionFlag(description, "view_param", false);
}

bool isParamLocked(const kq::ParameterTree& tree, const kq::Path& path)
{
    return tree.realValues().valueAt(lockPathOf(path)).getFloatValue() > 0.5f;
}

void setParamLock(kq::ParameterTree& tree, const kq::Path& path, bool locked)
{
    tree.setFromRealValue(lockPathOf(path), kq::Value(locked ? 1.0f : 0.0f));
}

void toggleParamLock(kq::ParameterTree& tree, const kq::Path& path)
{
    // Read and write both go through lockPathOf, so toggling "osc/index/lfo/rate" flips the lock
    // of "osc/index".
    setParamLock(tree, path, !isParamLocked(tree, path));
}

std::vector<kq::Path> clearAllLocks(kq::ParameterTree& tree)
{
    std::vector<kq::Path> locks;
    for (auto it = kq::descriptionTreeBegin(tree.descriptions); !it.atEnd(); ++it)
    {
        kq::Path path = it.getCurrentPath();
        if (path.size() > 0 && path.last() == kLock) locks.push_back(path);
    }
    // The writes start only after the walk over the descriptions has finished.
    for (const kq::Path& p : locks)
        tree.setFromRealValue(p, kq::Value(0.0f));
    return locks;
}

kq::PropertyTree copyUnlockedValues(const kq::ParameterTree& tree, const kq::PropertyTree& source)
{
    kq::PropertyTree result;
    for (auto it = source.begin(); it != source.end(); ++it)
    {
        if (!*it) continue;
        const kq::Path path = it.getCurrentPath();
        // The lock is read from the target tree, not from the source, so the locks in force now
        // decide what is kept.
        if (!isParamLocked(tree, path)) result.add(path, *it);
    }
    return result;
}

ParamPathFilter makeUnlockedFilter(const kq::ParameterTree& tree)
{
    // Reads the lock at each call, so a lock set after the filter is made still counts.
    return [&tree](kq::Path path) { return !isParamLocked(tree, path); };
}
