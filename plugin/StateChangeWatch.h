#pragma once

// Tells when the state that the host saves has changed in a way the host
// cannot see for itself: a persistent value that is none of the host's
// parameters (the patcher matrix, the scale file, locks, learn assignments,
// the current patch, the editor's settings and size). A host parameter's
// change reaches the host through its own events or a rescan and needs no word.
//
// Looked at on the main thread about every 16 ms; it compares values only when
// the tree's change count moved since the last look. A change is told once:
// looks that keep finding new values one after another (a drag, a resize) are
// one change, and so is everything while an editor gesture is open. The next
// change to tell is one found after a look that found none, with no gesture open.
// [main-thread] throughout.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/params/ParameterTree.h"
#include "core/text/Path.h"
#include "core/values/Value.h"

class StateChangeWatch
{
public:
    using IsHostParam = std::function<bool(const kq::Path& path)>;

    // Watches every described persistent parameter of the tree that is not a
    // host parameter, starting from its current value. Allocates.
    void watch(const kq::ParameterTree& tree, const IsHostParam& isHostParam);
    // Takes the current values as known without telling: a state the host
    // loaded itself. Ends any run of changes.
    void adopt(const kq::ParameterTree& tree);
    // An editor gesture began (true) or ended (false).
    void setGestureOpen(bool open) { mGestureOpen = open; }

    // One look: true when the host is to be told now.
    bool look(const kq::ParameterTree& tree);

    size_t watchedCount() const { return mPaths.size(); }

private:
    // Copies the values that differ from the known ones; true when any did.
    bool takeChanges(const kq::ParameterTree& tree);

    std::vector<kq::Path> mPaths;
    std::vector<kq::Value> mKnown; // by position in mPaths
    uint64_t mLookedAtCount{0};    // the tree's change count at the last look
    bool mInRun{false};            // the current run of changes has been told
    bool mGestureOpen{false};
};
