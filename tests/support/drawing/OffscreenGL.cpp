/*
 * Gives tests a real OpenGL 3.2 core context for NanoVG on a private Xvfb display. The constructor
 * opens the display, picks an RGBA8 pbuffer config, creates the context and makes it current on a
 * small pbuffer, then creates a NanoVG GL3 context. Any failed step stores a reason in problem_
 * and leaves vg_ null. render builds a frame buffer object, clears it to the background and calls
 * drawAndRead; renderAgain draws into the kept target without clearing colour. DriverAllocations
 * scopes surround driver work, leaving the caller's draw callback outside them.
 */
#include "tests/support/drawing/OffscreenGL.h"

// Declares the GL 3 frame buffer functions that are called directly below.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstring>
#include <optional>
#include <vector>

// Selects NanoVG's GL3 back end for nanovg_gl.h.
#define NANOVG_GL3 1
#include "nanovg_gl.h"
#include "tests/support/DriverAllocations.h"

namespace kq::test
{

namespace
{
using kq::test::DriverAllocations;

// Global because Xlib error handlers take no user pointer; it holds the last error code for the
// problem_ messages.
int gXErrorCode = 0;
int recordXError(Display*, XErrorEvent* e)
{
    gXErrorCode = e->error_code;
    return 0;
}

using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);

std::string glString(GLenum name)
{
    const auto* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : "?";
}
} // namespace

// Teardown order: release the current context, destroy context and pbuffer, then close the display
// they belong to.
struct OffscreenGL::GLX
{
    Display* display = nullptr;
    GLXContext context = nullptr;
    GLXPbuffer pbuffer = 0;

    ~GLX()
    {
        if (display)
        {
            glXMakeContextCurrent(display, None, None, nullptr);
            if (context) glXDestroyContext(display, context);
            if (pbuffer) glXDestroyPbuffer(display, pbuffer);
            XCloseDisplay(display);
        }
    }
};

// A frame buffer object with its colour and depth-stencil buffers; deleted
// while the context is still current.
struct OffscreenGL::Target
{
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depthStencil = 0;
    int width = 0;
    int height = 0;

    Target() = default;
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    // GL ignores names of 0, so a target whose set-up stopped early can still be destroyed.
    ~Target()
    {
        const DriverAllocations driver;
        glDeleteRenderbuffers(1, &depthStencil);
        glDeleteRenderbuffers(1, &colour);
        glDeleteFramebuffers(1, &framebuffer);
    }
};

OffscreenGL::OffscreenGL(int nvgFlags)
{
    // Driver set-up runs inside a DriverAllocations scope, which drawAndRead ties to keeping
    // driver work out of the leak check.
    const DriverAllocations driver;
    if (!xvfb_.installed())
    {
        problem_ = "Xvfb is not installed (tools/install-deps.sh installs it)";
        return;
    }
    if (!xvfb_.running())
    {
        problem_ = "Xvfb did not start: " + xvfb_.problem();
        return;
    }
    // Created before the display opens so its destructor closes whatever was opened on any early
    // return.
    glx_ = std::make_unique<GLX>();
    glx_->display = XOpenDisplay(xvfb_.name().c_str());
    if (!glx_->display)
    {
        problem_ = "cannot open the Xvfb display " + xvfb_.name();
        return;
    }
    Display* dpy = glx_->display;
    int major = 0, minor = 0;
    // GLX 1.3 is needed for frame buffer configs and pbuffers, so anything older is refused.
    if (!glXQueryVersion(dpy, &major, &minor) || major < 1 || (major == 1 && minor < 3))
    {
        problem_ = "the display offers no GLX 1.3 (is libglx-mesa0 installed?)";
        return;
    }

    const int configAttributes[] = {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT,
                                    GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                                    GLX_ALPHA_SIZE, 8, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(dpy, DefaultScreen(dpy), configAttributes, &count);
    if (!configs || count < 1)
    {
        if (configs) XFree(configs);
        problem_ = "no GLX frame buffer configuration with pbuffers";
        return;
    }
    // The first match is used for both the context and the pbuffer, which must share a config.
    const GLXFBConfig config = configs[0];
    XFree(configs);

    // A core-profile context needs this entry point, so it is looked up at run time.
    const auto createContext = reinterpret_cast<CreateContextAttribs>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    if (!createContext)
    {
        problem_ = "glXCreateContextAttribsARB is missing";
        return;
    }
    const int contextAttributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 3, GLX_CONTEXT_MINOR_VERSION_ARB, 2,
                                     GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
    // The pbuffer only has to exist for the context to be current; drawing goes to frame buffer
    // objects, so 16×16 is enough.
    const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, 16, GLX_PBUFFER_HEIGHT, 16, None};

    // A failed request raises an X error, which by default ends the process.
    XSync(dpy, False);
    // The first XSync flushes earlier errors before the handler changes. Each later XSync makes
    // the previous request's error arrive while recordXError is installed, so gXErrorCode ends
    // with the last one.
    gXErrorCode = 0;
    auto* previousHandler = XSetErrorHandler(recordXError);
    glx_->context = createContext(dpy, config, nullptr, True, contextAttributes);
    XSync(dpy, False);
    if (glx_->context) glx_->pbuffer = glXCreatePbuffer(dpy, config, pbufferAttributes);
    XSync(dpy, False);
    const bool current = glx_->context && glx_->pbuffer &&
                         glXMakeContextCurrent(dpy, glx_->pbuffer, glx_->pbuffer, glx_->context);
    XSync(dpy, False);
    // Restored before any return below, so normal X error handling resumes.
    XSetErrorHandler(previousHandler);
    if (!glx_->context)
    {
        problem_ = "cannot create an OpenGL 3.2 core context (X error " + std::to_string(gXErrorCode) +
                   "; is libgl1-mesa-dri installed?)";
        return;
    }
    if (!glx_->pbuffer || !current)
    {
        problem_ = "cannot make the OpenGL context current on a pbuffer (X error " +
                   std::to_string(gXErrorCode) + ")";
        return;
    }
    description_ = glString(GL_VERSION) + ", " + glString(GL_RENDERER);

    // Needs the context made current above; nvgFlags go straight to NanoVG.
    vg_ = nvgCreateGL3(nvgFlags);
    if (!vg_) problem_ = "nvgCreateGL3 failed on " + description_;
}

OffscreenGL::~OffscreenGL()
{
    // The target and NanoVG hold GL objects, so both go while the context is still current, and
    // glx_ goes last.
    target_.reset();
    if (vg_) nvgDeleteGL3(vg_);
    glx_.reset();
}

int OffscreenGL::loadFont(const char* name, const std::string& path)
{
    // Returns -1 with no NanoVG context, the same value nvgCreateFont gives on failure.
    if (!vg_) return -1;
    return nvgCreateFont(vg_, name, path.c_str());
}

PixelImage OffscreenGL::render(int width, int height, NVGcolor background,
                               const std::function<void(NVGcontext*)>& draw, float devicePixelRatio)
{
    if (!vg_) return {};
    // The negated comparison also rejects a NaN ratio.
    if (width <= 0 || height <= 0 || !(devicePixelRatio > 0.f))
    {
        problem_ = "render: bad size or pixel ratio";
        return {};
    }

    // The old target goes first, and target_ stays empty on any failure below, so renderAgain
    // refuses afterwards.
    target_.reset();
    auto target = std::make_unique<Target>();
    target->width = width;
    target->height = height;
    {
        const DriverAllocations driver;
        glGenFramebuffers(1, &target->framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
        glGenRenderbuffers(1, &target->colour);
        glBindRenderbuffer(GL_RENDERBUFFER, target->colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target->colour);
        // NanoVG fills through the stencil buffer.
        glGenRenderbuffers(1, &target->depthStencil);
        glBindRenderbuffer(GL_RENDERBUFFER, target->depthStencil);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  target->depthStencil);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        // On this return the local target's destructor deletes the new objects.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        {
            problem_ = "render: the frame buffer object is incomplete";
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            return {};
        }
        glViewport(0, 0, width, height);
        glClearColor(background.r, background.g, background.b, background.a);
        // Colour is cleared only here; renderAgain keeps what earlier frames drew.
        glClear(GL_COLOR_BUFFER_BIT);
    }
    PixelImage image = drawAndRead(*target, draw, devicePixelRatio);
    target_ = std::move(target);
    return image;
}

PixelImage OffscreenGL::renderAgain(const std::function<void(NVGcontext*)>& draw, float devicePixelRatio)
{
    if (!vg_) return {};
    if (!target_)
    {
        problem_ = "renderAgain: no frame buffer of an earlier render";
        return {};
    }
    if (!(devicePixelRatio > 0.f))
    {
        problem_ = "renderAgain: bad pixel ratio";
        return {};
    }
    // drawAndRead unbinds at its end, so the kept target has to be bound again.
    glBindFramebuffer(GL_FRAMEBUFFER, target_->framebuffer);
    glViewport(0, 0, target_->width, target_->height);
    return drawAndRead(*target_, draw, devicePixelRatio);
}

PixelImage OffscreenGL::drawAndRead(const Target& target, const std::function<void(NVGcontext*)>& draw,
                                    float devicePixelRatio)
{
    const int width = target.width;
    const int height = target.height;
    // optional so the scope can end before draw and start again after it.
    std::optional<DriverAllocations> driver(std::in_place);
    // Only the stencil starts afresh; the colours stay.
    glClearStencil(0);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // NanoVG works in logical units: a 200×100 target at ratio 2 becomes a 100×50 frame drawn at
    // double density.
    nvgBeginFrame(vg_, static_cast<float>(width) / devicePixelRatio,
                  static_cast<float>(height) / devicePixelRatio, devicePixelRatio);
    // The code under test is checked for leaks; the driver's work at the end
    // of the frame is not.
    driver.reset();
    if (draw) draw(vg_);
    driver.emplace();
    nvgEndFrame(vg_);
    glFinish();

    PixelImage image(width, height);
    std::vector<uint8_t> rows(image.bytes().size());
    // Asks for rows with no padding, so each row is exactly width × 4 bytes, matching stride.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL's first row is the bottom one.
    const size_t stride = static_cast<size_t>(width) * 4;
    // Image row y takes GL row height − 1 − y: with height 3, rows 0, 1, 2 come from 2, 1, 0.
    for (int y = 0; y < height; ++y)
        std::memcpy(&image.bytes()[static_cast<size_t>(y) * stride],
                    &rows[static_cast<size_t>(height - 1 - y) * stride], stride);
    // A GL error from the draw or the read is only noted in problem_; the image is still returned.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) problem_ = "render: GL error " + std::to_string(error);
    // Leaves the default frame buffer bound for any GL use that follows.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return image;
}

} // namespace kq::test
