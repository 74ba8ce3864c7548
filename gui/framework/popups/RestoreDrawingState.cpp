/*
 * Calls nvgRestore on the given context and does nothing for a null one.
 */
#include "gui/framework/popups/RestoreDrawingState.h"

#include "nanovg.h"

namespace kq
{

void restoreDrawingState(NVGcontext* vg)
{
    if (vg) nvgRestore(vg);
}

} // namespace kq
