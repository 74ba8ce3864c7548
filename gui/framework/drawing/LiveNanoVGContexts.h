#pragma once

// The process-wide set of NanoVG contexts that exist right now. The platform
// window adds its context after making it and removes it before deleting it;
// everything that frees a GPU object (image, framebuffer) first asks whether
// the object's context is still live, so a resource that outlives its context
// is freed without touching the GPU.

#include <cstddef>
#include <mutex>
#include <set>

struct NVGcontext;

namespace kq
{

struct LiveNanoVGContexts
{
    std::mutex mutex;
    std::set<NVGcontext*> contexts; // guarded by mutex
};

// The one set of the process, made on first use. [thread-safe]
LiveNanoVGContexts& liveNanoVGContexts();

// Adds or removes a context; null is ignored. [thread-safe]
void addLiveNanoVGContext(NVGcontext* vg);
void removeLiveNanoVGContext(NVGcontext* vg);

// False for null; otherwise whether the context is in the set. [thread-safe]
bool isNanoVGContextLive(const NVGcontext* vg);

// How many contexts are live. [thread-safe]
std::size_t liveNanoVGContextCount();

// A NanoVG GL3 context on the current GL context, entered into the set; null
// when NanoVG cannot be made (nothing is entered then). [main-thread]
NVGcontext* createLiveNanoVGContext(int nvgFlags);

// Removes the context from the set, then deletes it; the GL context it was made
// on must be current. Null is ignored. [main-thread]
void deleteLiveNanoVGContext(NVGcontext* vg);

} // namespace kq
