#include "plugin/gui/EditorFonts.h"

#include <memory>

#include "nanovg.h"

const char* gEditorFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

int loadEditorFont(NVGcontext* vg, kq::ViewResources& resources)
{
    if (!vg) return -1;
    std::unique_ptr<int>& slot = resources.fontSlot(kEditorFontName);
    // NanoVG reads the file itself and answers -1 when it is missing or unreadable.
    const int id = gEditorFontPath ? nvgCreateFont(vg, kEditorFontName, gEditorFontPath) : -1;
    slot = std::make_unique<int>(id);
    return id;
}
