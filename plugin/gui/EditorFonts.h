#pragma once

// The editor's text font, made in a NanoVG context. The one place that knows
// where the font comes from: the system's DejaVu Sans until the product's
// embedded fonts exist.

#include "gui/framework/drawing/ViewResources.h"

struct NVGcontext;

// The name the font is stored under in the resources.
inline constexpr const char* kEditorFontName = "editor_text";

// Loads the font into the context and stores its id under kEditorFontName;
// the id, or -1 when no font could be loaded (text is then not drawn).
// [main-thread]
int loadEditorFont(NVGcontext* vg, kq::ViewResources& resources);

// Where the font file is looked for; a test may point it elsewhere.
extern const char* gEditorFontPath;
