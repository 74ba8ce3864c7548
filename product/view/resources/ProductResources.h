#pragma once

// Loading the editor's built-in fonts, background images and icons into the
// view resources of one NanoVG context. Each entry replaces the one stored
// under its name. [main-thread], with the NanoVG context current.

#include <span>

#include "gui/framework/drawing/ViewResources.h"
#include "resources/EmbeddedFile.h"
#include "resources/images/EmbeddedImages.h"

struct NVGcontext;

// The three faces under their names, then every alias under its own name with
// the id of the face it stands for. NanoVG reads the built-in bytes in place
// (it never frees them). A face NanoVG refuses is stored as -1.
void loadProductFonts(NVGcontext* vg, kq::ViewResources& resources);

// "background", then "background_dark" (or the images given), with their
// sizes read back from NanoVG.
// An image NanoVG cannot decode is stored with id -1 (no image) and size -1,
// so that drawing falls back to the theme's background colour and releasing
// the record deletes nothing.
void loadBackgroundImages(NVGcontext* vg, kq::ViewResources& resources,
                          std::span<const EmbeddedResource> images = embeddedBackgroundImages());

// The ten icons, parsed by the editor's SVG reader.
void loadIcons(kq::ViewResources& resources);
