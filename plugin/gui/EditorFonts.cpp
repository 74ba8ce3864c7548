/*
 * Finds the built-in face by its resource name and gives its bytes to NanoVG. The resulting id, or
 * -1, goes into the resources' font slot.
 */
#include "plugin/gui/EditorFonts.h"

#include <cstring>
#include <memory>

#include "nanovg.h"
#include "resources/fonts/EmbeddedFonts.h"

int loadEditorFont(NVGcontext* vg, kq::ViewResources& resources)
{
    // Without a context, nothing is stored in the slot.
    if (!vg) return -1;
    std::unique_ptr<int>& slot = resources.fontSlot(kEditorFontName);
    int id = -1;
    for (const EmbeddedResource& font : embeddedFonts())
        if (std::strcmp(font.name, "rarozovivez") == 0 && font.file && font.file->size > 0)
        {
            // NanoVG only reads the bytes (freeData 0): the constant data stays as it is.
            id = nvgCreateFontMem(vg, kEditorFontName, const_cast<unsigned char*>(font.file->data),
                                  static_cast<int>(font.file->size), 0);
            break;
        }
    // The slot is written even on failure, so later lookups find -1.
    slot = std::make_unique<int>(id);
    return id;
}
