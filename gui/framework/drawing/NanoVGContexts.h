#pragma once

// The process-wide set of live NanoVG contexts. A context is in the set from
// its creation until just before it is deleted; whatever holds NanoVG images or
// framebuffers frees them only while their context is still in the set, so a
// resource that outlives its window never touches a deleted context.

#include <cstddef>
#include <mutex>
#include <set>

struct NVGcontext;

namespace kq
{

// The set and the one mutex that guards every insertion, removal and lookup.
// [thread-safe] (hold liveNanoVGContextsMutex() while touching the set)
std::set<NVGcontext*>& liveNanoVGContexts();
std::mutex& liveNanoVGContextsMutex();

// [thread-safe]
bool isNanoVGContextLive(const NVGcontext* context);
std::size_t liveNanoVGContextCount();

// A NanoVG GL3 context on the current GL context, entered into the set; null
// when NanoVG cannot be made (nothing is entered then). [main-thread]
NVGcontext* createLiveNanoVGContext(int nvgFlags);

// Removes the context from the set, then deletes it; the GL context it was made
// on must be current. Null is ignored. [main-thread]
void deleteLiveNanoVGContext(NVGcontext* context);

} // namespace kq
