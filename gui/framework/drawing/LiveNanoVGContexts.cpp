#include "gui/framework/drawing/LiveNanoVGContexts.h"

namespace kq
{

LiveNanoVGContexts& liveNanoVGContexts()
{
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

bool isNanoVGContextLive(NVGcontext* vg)
{
    if (!vg) return false;
    LiveNanoVGContexts& live = liveNanoVGContexts();
    std::lock_guard<std::mutex> lock(live.mutex);
    return live.contexts.count(vg) != 0;
}

} // namespace kq
