/*
 * Keeps a process-wide registry of NanoVG GL3 contexts. Creation enters each new context into a
 * static set, and deletion removes it before the context is destroyed, so anything holding NanoVG
 * resources can ask whether its context still exists. One function-local mutex guards every
 * lookup, count, insertion and removal.
 */
#include "gui/framework/drawing/NanoVGContexts.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "nanovg.h"
// Selects the GL3 declarations in nanovg_gl.h, which provide nvgCreateGL3 and nvgDeleteGL3.
#define NANOVG_GL3 1
#include "nanovg_gl.h"

namespace kq
{

std::set<NVGcontext*>& liveNanoVGContexts()
{
    static std::set<NVGcontext*> contexts;
    return contexts;
}

std::mutex& liveNanoVGContextsMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool isNanoVGContextLive(const NVGcontext* context)
{
    if (!context) return false;
    const std::lock_guard<std::mutex> lock(liveNanoVGContextsMutex());
    return liveNanoVGContexts().count(const_cast<NVGcontext*>(context)) != 0;
}

std::size_t liveNanoVGContextCount()
{
    const std::lock_guard<std::mutex> lock(liveNanoVGContextsMutex());
    return liveNanoVGContexts().size();
}

NVGcontext* createLiveNanoVGContext(int nvgFlags)
{
    NVGcontext* context = nvgCreateGL3(nvgFlags);
    if (!context) return nullptr;
    const std::lock_guard<std::mutex> lock(liveNanoVGContextsMutex());
    liveNanoVGContexts().insert(context);
    return context;
}

void deleteLiveNanoVGContext(NVGcontext* context)
{
    if (!context) return;
    {
        // Erased under the lock but deleted after it is released, so isNanoVGContextLive already
        // reports false while nvgDeleteGL3 runs.
        const std::lock_guard<std::mutex> lock(liveNanoVGContextsMutex());
        liveNanoVGContexts().erase(context);
    }
    nvgDeleteGL3(context);
}

} // namespace kq
