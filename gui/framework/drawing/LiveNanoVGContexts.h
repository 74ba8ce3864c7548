#pragma once

// The process-wide set of NanoVG contexts that exist right now. The platform
// window adds its context after making it and removes it before deleting it;
// everything that frees a GPU object (image, framebuffer) first asks whether
// the object's context is still live, so a resource that outlives its context
// is freed without touching the GPU.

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
bool isNanoVGContextLive(NVGcontext* vg);

} // namespace kq
