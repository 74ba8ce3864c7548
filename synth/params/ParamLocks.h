#pragma once

// Parameter locks. A lock keeps a parameter's value through a preset load or a
// paste. It is stored as an ordinary (view) parameter at the parameter's lock
// path: its base path followed by "lock", real value 1 locked, 0 unlocked; a
// value above 0.5 reads as locked and a missing entry as unlocked. A
// per-parameter LFO or learn entry ("…/lfo/rate", "…/learn/amount") shares the
// lock of its parameter. The functions keep no state. [main-thread]

#include <functional>
#include <vector>

#include "core/params/ParameterTree.h"
#include "core/text/Path.h"
#include "core/values/PropertyTree.h"

// A function from a parameter path to "not locked", bound to one tree (holds a
// reference: must not outlive it).
using ParamPathFilter = std::function<bool(kq::Path)>;

// p without its last two elements when p has 3 or more elements and its
// second-to-last is "lfo" or "learn"; otherwise p.
kq::Path lockBasePath(const kq::Path& path);
// lockBasePath followed by "lock".
kq::Path lockPathOf(const kq::Path& path);

// "lockable" (absent: true) and "persistent" (absent: true) set, "view_param"
// (absent: false) not set; each read as an int at its one-element path.
bool isLockableParam(const kq::ParameterDescription& description);

bool isParamLocked(const kq::ParameterTree& tree, const kq::Path& path);
void setParamLock(kq::ParameterTree& tree, const kq::Path& path, bool locked);
void toggleParamLock(kq::ParameterTree& tree, const kq::Path& path);
// Sets every lock entry (a described parameter whose last element is "lock") to
// 0, in description order, and returns their paths.
std::vector<kq::Path> clearAllLocks(kq::ParameterTree& tree);

// The valued nodes of the source whose paths are not locked, copied in order.
kq::PropertyTree copyUnlockedValues(const kq::ParameterTree& tree, const kq::PropertyTree& source);
// True for a path whose lock reads unlocked.
ParamPathFilter makeUnlockedFilter(const kq::ParameterTree& tree);
