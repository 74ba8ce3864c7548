/*
 * Keeps one known value per watched path. watch must run first to set the paths, then adopt and
 * look both refresh those values and the last-seen change count.
 */
#include "plugin/StateChangeWatch.h"

void StateChangeWatch::watch(const kq::ParameterTree& tree, const IsHostParam& isHostParam)
{
    static const kq::Path kPersistent("persistent");
    mPaths.clear();
    for (auto it = kq::descriptionTreeBegin(tree.descriptions); it != tree.descriptions.end(); ++it)
    {
        // A missing description is skipped, and one with no persistent flag counts as persistent.
        if (!*it || !(*it)->boolAt(kPersistent, true)) continue;
        const kq::Path path = it.getCurrentPath();
        // With an empty isHostParam, every persistent path is watched.
        if (!isHostParam || !isHostParam(path)) mPaths.push_back(path);
    }
    mKnown.assign(mPaths.size(), kq::Value());
    adopt(tree);
}

void StateChangeWatch::adopt(const kq::ParameterTree& tree)
{
    takeChanges(tree);
    mLookedAtCount = tree.changeCount();
    mInRun = false;
}

bool StateChangeWatch::look(const kq::ParameterTree& tree)
{
    // takeChanges runs only when the count moved, and a moved count with all values equal is no
    // change.
    const bool changed = tree.changeCount() != mLookedAtCount && takeChanges(tree);
    mLookedAtCount = tree.changeCount();
    if (!changed)
    {
        if (!mGestureOpen) mInRun = false;
        return false;
    }
    if (mInRun) return false;
    mInRun = true;
    return true;
}

bool StateChangeWatch::takeChanges(const kq::ParameterTree& tree)
{
    bool any = false;
    for (size_t i = 0; i < mPaths.size(); ++i)
    {
        const kq::Value& now = tree.getRealValue(mPaths[i]);
        if (now == mKnown[i]) continue;
        mKnown[i] = now;
        any = true;
    }
    return any;
}
