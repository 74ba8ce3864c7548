#pragma once

// The editor's text font, made in a NanoVG context: the one place that knows
// where it comes from (the regular face built into the program).

#include "gui/framework/drawing/ViewResources.h"

struct NVGcontext;

// The name the font is stored under in the resources.
inline constexpr const char* kEditorFontName = "editor_text";

// Loads the font into the context and stores its id under kEditorFontName;
// the id, or -1 when no font could be made (text is then not drawn).
// [main-thread]
int loadEditorFont(NVGcontext* vg, kq::ViewResources& resources);
