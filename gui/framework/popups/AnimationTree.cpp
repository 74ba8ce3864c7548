/*
 * Stores a popup's animations in a path-keyed tree of Slots and advances them each frame. Every
 * slot handed out is claimed, so assignments to it go through replace. tick sets mCalling to the
 * animation it is advancing. replace parks that animation in mRetired instead of deleting it while
 * its own callback may still be running.
 */
#include "gui/framework/popups/AnimationTree.h"

#include <utility>

namespace kq
{

AnimationTree::Slot& AnimationTree::Slot::operator=(std::unique_ptr<Animation> animation)
{
    if (mOwner)
    {
        mOwner->replace(*this, std::move(animation));
    }
    else
    {
        mAnimation = std::move(animation);
    }
    return *this;
}

void AnimationTree::replace(Slot& slot, std::unique_ptr<Animation> animation)
{
    // Any other old animation is deleted when old goes out of scope; the one currently being
    // called back is kept until tick finishes.
    std::unique_ptr<Animation> old = std::exchange(slot.mAnimation, std::move(animation));
    if (old && old.get() == mCalling) mRetired.push_back(std::move(old));
}

AnimationTree::Slot& AnimationTree::claim(Slot& slot)
{
    slot.mOwner = this;
    return slot;
}

AnimationTree::Slot& AnimationTree::slotAt(const char* name)
{
    // The hash-only lookup registers nothing, so the full path is parsed only when nodes must be
    // created.
    const Path path = Path::hashOnly(name);
    if (Nodes* node = mNodes.findNode(path)) return claim(node->getValue());
    return claim(addNodesAlongPath(Path(name), nullptr).getValue());
}

AnimationTree::Nodes& AnimationTree::addNodesAlongPath(const Path& path,
                                                       std::unique_ptr<Animation> animation)
{
    if (path.empty()) return mNodes;
    // Indexing the tree creates missing nodes; the second lookup returns the node itself rather
    // than its slot.
    Slot& slot = claim(mNodes[path]);
    replace(slot, std::move(animation));
    return *mNodes.findNode(path);
}

Animation* AnimationTree::find(const char* name) const
{
    const Nodes* node = mNodes.findNode(Path::hashOnly(name));
    return node ? node->getValue().get() : nullptr;
}

bool AnimationTree::isRunning(const char* name) const
{
    const Animation* a = find(name);
    return a && a->running;
}

void AnimationTree::tick(int ms)
{
    for (auto it = mNodes.begin(); it != mNodes.end(); ++it)
    {
        Animation* a = it->get();
        if (!a || !a->running) continue;
        // The previous value is restored afterwards, so a tick nested inside a callback hands the
        // outer animation back to the outer tick.
        Animation* outer = std::exchange(mCalling, a);
        a->advance(ms);
        mCalling = outer;
    }
    // Only the outermost tick clears mRetired, because an outer animation may still be inside its
    // callback during a nested tick.
    if (!mCalling) mRetired.clear();
}

} // namespace kq
