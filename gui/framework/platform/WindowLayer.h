#pragma once

// The window's off-screen layer: a NanoVG GL framebuffer that the editor draws
// into and that keeps the previous frame, so redrawing can be incremental. It is
// put on screen as one textured rectangle per frame.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/values/Geometry.h"

struct NVGcontext;
struct NVGLUframebuffer;

namespace kq
{

struct WindowLayer
{
    NVGLUframebuffer* framebuffer = nullptr; // null when its creation failed
    NVGcontext* context = nullptr;           // the NanoVG context the framebuffer belongs to
    int64_t width = 16;                      // pixels, at least 16
    int64_t height = 16;

    WindowLayer() = default;
    // Frees the framebuffer through NanoVG only while its context is live (the
    // GL context must be current then); otherwise only the record is freed:
    // the GL objects went with their context. [main-thread]
    ~WindowLayer();
    WindowLayer(const WindowLayer&) = delete;
    WindowLayer& operator=(const WindowLayer&) = delete;
};

// A layer of max(16, width) × max(16, height) pixels (truncated) on the current
// GL context, bound and cleared to opaque black (colour, depth, stencil). A
// failed framebuffer leaves the layer without one, and the default framebuffer
// bound. Null without a NanoVG context. [main-thread]
std::unique_ptr<WindowLayer> createWindowLayer(NVGcontext* context, double width, double height);

// Binds the layer's framebuffer (the default one when it has none) with a
// viewport of the layer's size. [main-thread]
void bindWindowLayer(const WindowLayer& layer);

// Binds the window's own framebuffer (id 0 under GLX) with a viewport of
// width × height. [main-thread]
void bindDefaultFramebuffer(int width, int height);

// Draws the layer onto the bound default framebuffer: clears it to (0, 0, 0, 0),
// then one NanoVG frame of width × height filling (0, 0, width, height) with
// the layer's image at alpha 1. Nothing without a framebuffer. [main-thread]
void compositeWindowLayer(NVGcontext* context, const WindowLayer& layer, int width, int height);

// The layer's top-left width × height pixels as RGBA rows, top row first.
// False without a framebuffer. [main-thread] the context current.
bool readWindowLayer(const WindowLayer& layer, int width, int height, std::vector<uint8_t>& rgba);

// The same inside the rectangles only (whole pixels, origin top left): each is
// cleared to (0, 0, 0, 0) and filled with the layer's pixels there; the rest
// of the default framebuffer is left as it was. [main-thread]
void compositeWindowLayerAreas(NVGcontext* context, const WindowLayer& layer, int width, int height,
                               const std::vector<Rect>& rects);

} // namespace kq
