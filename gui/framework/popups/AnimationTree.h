#pragma once

// A popup's animations by name ("menu_page", "flash_panel", ...), one owned
// kq::Animation per node of a path-keyed tree, advanced together once per
// frame by tick. One per popup, owned by it. [main-thread]
//
// Callbacks may install, replace or start animations of this tree while tick
// runs, including the one being called back: an animation replaced from inside
// its own callback is kept alive until tick is done with it.

#include <memory>
#include <vector>

#include "core/text/Path.h"
#include "core/values/Tree.h"
#include "gui/framework/popups/Animation.h"

namespace kq
{

class AnimationTree
{
public:
    // The owning slot of one name. Assigning an animation deletes the previous one.
    class Slot
    {
    public:
        Slot() = default;
        Slot(Slot&&) noexcept = default;
        Slot& operator=(Slot&&) noexcept = default;

        Slot& operator=(std::unique_ptr<Animation> animation);

        Animation* get() const { return mAnimation.get(); }
        Animation* operator->() const { return mAnimation.get(); }
        Animation& operator*() const { return *mAnimation; }
        explicit operator bool() const { return mAnimation != nullptr; }

    private:
        friend class AnimationTree;
        std::unique_ptr<Animation> mAnimation;
        AnimationTree* mOwner = nullptr;
    };

    using Nodes = Tree<Slot>;

    AnimationTree() = default;
    AnimationTree(const AnimationTree&) = delete;
    AnimationTree& operator=(const AnimationTree&) = delete;

    // The slot at the path parsed from the name ('/' separates levels), made
    // empty when missing. An empty name gives the root's slot, which tick never
    // advances.
    Slot& slotAt(const char* name);
    // Makes the missing nodes along the path and puts the animation at the last
    // one, deleting one that was there; returns that node. An empty path
    // deletes the animation and returns the root, which never holds one.
    Nodes& addNodesAlongPath(const Path& path, std::unique_ptr<Animation> animation);
    // The animation of a name, null when there is none. Creates nothing and
    // registers no symbol.
    Animation* find(const char* name) const;
    // True when an animation of that name exists and is running.
    bool isRunning(const char* name) const;

    // Advances every running animation by ms, at any depth, parents before
    // children and siblings in key order (Animation::advance).
    void tick(int ms);

    const Nodes& nodes() const { return mNodes; }

private:
    Slot& claim(Slot& slot);
    void replace(Slot& slot, std::unique_ptr<Animation> animation);

    Nodes mNodes;
    Animation* mCalling = nullptr;                  // the animation tick is calling back
    std::vector<std::unique_ptr<Animation>> mRetired; // replaced while being called back
};

} // namespace kq
