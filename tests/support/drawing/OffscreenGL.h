#pragma once

#include <functional>
#include <memory>
#include <string>

#include "nanovg.h"

#include "tests/support/XvfbDisplay.h"
#include "tests/support/drawing/PixelImage.h"

namespace kq::test
{

// A real NanoVG context on its OpenGL 3 back end with no window on screen: a
// private Xvfb display, a GLX OpenGL 3.2 core context (Mesa's software
// renderer) on a small pbuffer, and frame buffer objects of any size to draw
// into. Not copyable; one thread.
//
// When anything on the way fails, ok() is false and problem() says what; tests
// must then fail, not skip: the machines that run them have Xvfb and Mesa.
class OffscreenGL
{
public:
    // nvgFlags: NVG_ANTIALIAS only by default, as the editor's window makes
    // its context (a stroke crossing itself blends twice there).
    explicit OffscreenGL(int nvgFlags = 1);
    ~OffscreenGL();

    OffscreenGL(const OffscreenGL&) = delete;
    OffscreenGL& operator=(const OffscreenGL&) = delete;

    bool ok() const { return vg_ != nullptr; }
    const std::string& problem() const { return problem_; }
    // GL_VERSION and GL_RENDERER of the context, for messages.
    const std::string& description() const { return description_; }

    NVGcontext* vg() const { return vg_; }

    // Loads a font file under the name; the NanoVG font id, or -1.
    int loadFont(const char* name, const std::string& path);

    // Draws one frame into a new width × height frame buffer cleared to the
    // background colour (not premultiplied; opaque backgrounds keep the read
    // colours simple): nvgBeginFrame with (width, height) / devicePixelRatio,
    // draw(vg), nvgEndFrame; then reads the pixels back, top row first. An empty
    // image (and problem() set) when GL is not ok or the frame buffer fails.
    PixelImage render(int width, int height, NVGcolor background,
                      const std::function<void(NVGcontext*)>& draw, float devicePixelRatio = 1.f);
    // Draws one more frame into the frame buffer of the last render, over the
    // pixels it holds (nothing is cleared, as a target that keeps its pixels
    // from frame to frame), and reads them back. An empty image (and problem()
    // set) when there was no successful render before.
    PixelImage renderAgain(const std::function<void(NVGcontext*)>& draw, float devicePixelRatio = 1.f);

private:
    struct GLX;
    struct Target;
    // Draws a frame into the bound target and reads it back.
    PixelImage drawAndRead(const Target& target, const std::function<void(NVGcontext*)>& draw,
                           float devicePixelRatio);
    XvfbDisplay xvfb_;
    std::unique_ptr<GLX> glx_;
    NVGcontext* vg_ = nullptr;
    // The frame buffer of the last render, kept for renderAgain.
    std::unique_ptr<Target> target_;
    std::string problem_;
    std::string description_;
};

} // namespace kq::test
