/*
 * Implements the off-screen layer on a NanoVG GL3 context. A layer is made with createWindowLayer
 * and drawn into after bindWindowLayer. To put it on screen, the caller binds the default
 * framebuffer with bindDefaultFramebuffer, then calls compositeWindowLayer or
 * compositeWindowLayerAreas, which fill rectangles with the framebuffer's image as a NanoVG image
 * pattern. readWindowLayer binds the layer again and reads it back. The destructor checks the
 * live-context set, so a framebuffer whose context is already gone is never handed to NanoVG.
 */
#include "gui/framework/platform/WindowLayer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>

#include "nanovg.h"
// Selects the GL3 backend declarations of nanovg_gl.h; it must come before that include.
#define NANOVG_GL3 1
#include "nanovg_gl.h"
#include "nanovg_gl_utils.h"

#include "gui/framework/drawing/LiveNanoVGContexts.h"

namespace kq
{

WindowLayer::~WindowLayer()
{
    if (!framebuffer) return;
    // With the context gone, its GL objects are already freed, so only the record is released.
    if (isNanoVGContextLive(context))
        nvgluDeleteFramebuffer(framebuffer);
    else
        std::free(framebuffer); // NanoVG allocates the record with malloc
    framebuffer = nullptr;
}

std::unique_ptr<WindowLayer> createWindowLayer(NVGcontext* context, double width, double height)
{
    if (!context) return nullptr;
    auto layer = std::make_unique<WindowLayer>();
    layer->context = context;
    // The size is truncated, then clamped: 1280.7 gives 1280; 3.0, 0 or a negative width gives 16.
    layer->width = std::max<int64_t>(16, static_cast<int64_t>(width));
    layer->height = std::max<int64_t>(16, static_cast<int64_t>(height));
    // A failed creation leaves framebuffer null, and bindWindowLayer then binds the default
    // framebuffer.
    layer->framebuffer = nvgluCreateFramebuffer(context, static_cast<int>(layer->width),
                                                static_cast<int>(layer->height), 0);
    bindWindowLayer(*layer);
    glClearColor(0.f, 0.f, 0.f, 1.f);
    // All three buffers are cleared, so the first incremental frame starts from opaque black and
    // empty depth and stencil.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return layer;
}

void bindWindowLayer(const WindowLayer& layer)
{
    // Without a framebuffer, id 0 is bound, so drawing goes to the window itself.
    glBindFramebuffer(GL_FRAMEBUFFER, layer.framebuffer ? layer.framebuffer->fbo : 0);
    glViewport(0, 0, static_cast<GLsizei>(layer.width), static_cast<GLsizei>(layer.height));
}

void bindDefaultFramebuffer(int width, int height)
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
}

void compositeWindowLayer(NVGcontext* context, const WindowLayer& layer, int width, int height)
{
    if (!context || !layer.framebuffer || width <= 0 || height <= 0) return;
    // The pattern maps the whole image onto (0, 0, width, height); when these equal the layer
    // size, each layer pixel lands on the same window pixel.
    const NVGpaint paint = nvgImagePattern(context, 0.f, 0.f, static_cast<float>(width),
                                           static_cast<float>(height), 0.f, layer.framebuffer->image, 1.f);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Pixel ratio 1: width and height are already device pixels.
    nvgBeginFrame(context, static_cast<float>(width), static_cast<float>(height), 1.f);
    nvgSave(context);
    // The fill uses untransformed pixel coordinates.
    nvgResetTransform(context);
    nvgBeginPath(context);
    nvgRect(context, 0.f, 0.f, static_cast<float>(width), static_cast<float>(height));
    nvgFillPaint(context, paint);
    nvgFill(context);
    nvgRestore(context);
    nvgEndFrame(context);
}

bool readWindowLayer(const WindowLayer& layer, int width, int height, std::vector<uint8_t>& rgba)
{
    if (!layer.framebuffer || width <= 0 || height <= 0) return false;
    bindWindowLayer(layer);
    // Bytes per RGBA row: 100 pixels give 400. Rows are always a multiple of 4 bytes, so pack
    // alignment 4 adds no padding.
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> bottomUp(row * static_cast<size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    rgba.resize(bottomUp.size());
    // GL returns the bottom row first, so output row y takes read row height - 1 - y; with height
    // 3, output row 0 comes from row 2.
    for (int y = 0; y < height; ++y)
        std::copy_n(bottomUp.data() + row * static_cast<size_t>(height - 1 - y), row, rgba.data() + row * y);
    return true;
}

void compositeWindowLayerAreas(NVGcontext* context, const WindowLayer& layer, int width, int height,
                               const std::vector<Rect>& rects)
{
    if (!context || !layer.framebuffer || width <= 0 || height <= 0 || rects.empty()) return;
    const NVGpaint paint = nvgImagePattern(context, 0.f, 0.f, static_cast<float>(width),
                                           static_cast<float>(height), 0.f, layer.framebuffer->image, 1.f);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glEnable(GL_SCISSOR_TEST);
    for (const Rect& r : rects)
    {
        // Rectangle coordinates are truncated to whole pixels.
        const int x = static_cast<int>(r.x()), y = static_cast<int>(r.y());
        const int w = static_cast<int>(r.width()), h = static_cast<int>(r.height());
        // The GL scissor origin is bottom left. With height 600, a rectangle at y 10 of height 50
        // gives a scissor y of 540.
        glScissor(x, height - y - h, w, h);
        // Only the pixels inside the current scissor box are cleared.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    // The scissor test is turned off again before the NanoVG frame that follows.
    glDisable(GL_SCISSOR_TEST);
    nvgBeginFrame(context, static_cast<float>(width), static_cast<float>(height), 1.f);
    nvgSave(context);
    nvgResetTransform(context);
    // Every rectangle uses the same full-size pattern, so it shows the layer pixels at its own
    // position.
    for (const Rect& r : rects)
    {
        // One convex fill per rectangle: no stencil pass.
        nvgBeginPath(context);
        nvgRect(context, r.x(), r.y(), r.width(), r.height());
        nvgFillPaint(context, paint);
        nvgFill(context);
    }
    nvgRestore(context);
    nvgEndFrame(context);
}

} // namespace kq
