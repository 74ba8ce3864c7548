/*
 * Keeps a mutex-guarded set of live NanoVG contexts, and creates and deletes GL3 contexts so that
 * each one is in the set from creation until deletion.
 */
#include "gui/framework/drawing/LiveNanoVGContexts.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "nanovg.h"
// Selects the GL3 backend of nanovg_gl.h, so it must come before that include.
#define NANOVG_GL3 1
#include "nanovg_gl.h"

namespace kq
{

LiveNanoVGContexts& liveNanoVGContexts()
{
    // A function-local static, so its construction on first use is thread-safe.
    static LiveNanoVGContexts set;
    return set;
}

void addLiveNanoVGContext(NVGcontext* vg)
{
    if (!vg) return;
    LiveNanoVGContexts& live = liveNanoVGContexts();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.contexts.insert(vg);
}

void removeLiveNanoVGContext(NVGcontext* vg)
{
    if (!vg) return;
    LiveNanoVGContexts& live = liveNanoVGContexts();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.contexts.erase(vg);
}

bool isNanoVGContextLive(const NVGcontext* vg)
{
    if (!vg) return false;
    LiveNanoVGContexts& live = liveNanoVGContexts();
    std::lock_guard<std::mutex> lock(live.mutex);
    return live.contexts.count(const_cast<NVGcontext*>(vg)) != 0;
}

std::size_t liveNanoVGContextCount()
{
    LiveNanoVGContexts& live = liveNanoVGContexts();
    std::lock_guard<std::mutex> lock(live.mutex);
    return live.contexts.size();
}

NVGcontext* createLiveNanoVGContext(int nvgFlags)
{
    NVGcontext* vg = nvgCreateGL3(nvgFlags);
    addLiveNanoVGContext(vg);
    return vg;
}

void deleteLiveNanoVGContext(NVGcontext* vg)
{
    if (!vg) return;
    // Removed before deletion, so no check sees it live while it is torn down.
    removeLiveNanoVGContext(vg);
    nvgDeleteGL3(vg);
}

} // namespace kq
