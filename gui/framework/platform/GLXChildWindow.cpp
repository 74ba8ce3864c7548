#include "gui/framework/platform/GLXChildWindow.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gui/framework/platform/X11ErrorTrap.h"

namespace kq
{

namespace
{
using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
using SwapIntervalEXT = void (*)(Display*, GLXDrawable, int);
using SwapIntervalMESA = int (*)(unsigned int);
using CopySubBufferMESA = void (*)(Display*, GLXDrawable, int, int, int, int);

void report(std::string* failureText, const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    if (failureText) *failureText += line;
}

bool listHas(const char* all, const char* name)
{
    if (!all) return false;
    const std::size_t length = std::strlen(name);
    for (const char* p = all; (p = std::strstr(p, name)) != nullptr; p += length)
        if ((p == all || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
    return false;
}

// Swap control is done by the client library for a direct context, so the
// client's list counts as well as the common one.
bool hasExtension(Display* display, const char* name, bool direct)
{
    if (listHas(glXQueryExtensionsString(display, DefaultScreen(display)), name)) return true;
    return direct && listHas(glXGetClientString(display, GLX_EXTENSIONS), name);
}

void* procAddress(const char* name)
{
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

const char* kNoContext = "Failed to create OpenGL context\n";
} // namespace

std::unique_ptr<GLXChildWindow> GLXChildWindow::create(Display* display, unsigned long parent, int width,
                                                       int height, std::string* failureText)
{
    return create(display, parent, width, height, Options{}, failureText);
}

std::unique_ptr<GLXChildWindow> GLXChildWindow::create(Display* display, unsigned long parent, int width,
                                                       int height, const Options& options,
                                                       std::string* failureText)
{
    if (!display || parent == 0)
    {
        report(failureText, "GetDC failed\n");
        return nullptr;
    }
    std::unique_ptr<GLXChildWindow> made(new GLXChildWindow);
    made->mDisplay = display;
    made->mParent = parent;

    int major = 0, minor = 0;
    const int configAttributes[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT | GLX_PBUFFER_BIT,
                                    GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR,
                                    GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
                                    GLX_DEPTH_SIZE, 24, GLX_STENCIL_SIZE, 8, GLX_DOUBLEBUFFER, True, None};
    GLXFBConfig config = nullptr;
    XVisualInfo* visual = nullptr;
    {
        const X11ErrorTrap trap(display);
        if (glXQueryVersion(display, &major, &minor) && (major > 1 || minor >= 3))
        {
            int count = 0;
            GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), configAttributes, &count);
            if (configs && count > 0)
            {
                config = configs[0];
                visual = glXGetVisualFromFBConfig(display, config);
            }
            if (configs) XFree(configs);
        }
    }
    if (!config || !visual)
    {
        report(failureText, kNoContext);
        return nullptr;
    }
    made->mConfig = config;

    {
        X11ErrorTrap trap(display);
        made->mColormap = XCreateColormap(display, parent, visual->visual, AllocNone);
        XSetWindowAttributes attributes{};
        attributes.colormap = made->mColormap;
        attributes.border_pixel = 0;
        attributes.background_pixmap = None;
        attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                                PointerMotionMask | KeyPressMask | KeyReleaseMask | FocusChangeMask |
                                EnterWindowMask | LeaveWindowMask;
        made->mWindow = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(std::max(1, width)),
                                      static_cast<unsigned>(std::max(1, height)), 0, visual->depth, InputOutput,
                                      visual->visual, CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask,
                                      &attributes);
        if (trap.failed())
        {
            // The requests failed on the server: the ids name nothing.
            made->mWindow = 0;
            made->mColormap = 0;
            XFree(visual);
            report(failureText, "GetDC failed\n");
            return nullptr;
        }
        XMapWindow(display, made->mWindow);
    }
    XFree(visual);

    // GL draws to a GLX window over the X window rather than to the X window
    // itself: the GL dispatch library keeps an entry for every drawable it has
    // seen until the display connection closes, and drops one only when its GLX
    // drawable is destroyed; a plain X window would leave one per editor.
    {
        X11ErrorTrap trap(display);
        made->mDrawable = glXCreateWindow(display, config, made->mWindow, nullptr);
        if (trap.failed()) made->mDrawable = 0;
    }
    if (!made->mDrawable)
    {
        report(failureText, kNoContext);
        return nullptr; // the destructor removes the window and the colour map
    }

    const auto createContext = reinterpret_cast<CreateContextAttribs>(procAddress("glXCreateContextAttribsARB"));
    const int contextAttributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, options.glMajor, GLX_CONTEXT_MINOR_VERSION_ARB,
                                     options.glMinor, GLX_CONTEXT_PROFILE_MASK_ARB,
                                     GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
    int errorCode = 0;
    {
        X11ErrorTrap trap(display);
        if (createContext) made->mContext = createContext(display, config, nullptr, True, contextAttributes);
        if (trap.failed() && made->mContext)
        {
            glXDestroyContext(display, static_cast<GLXContext>(made->mContext));
            made->mContext = nullptr;
        }
        errorCode = trap.errorCode();
    }
    if (!made->mContext)
    {
        report(failureText, "wglCreateContext failed: " + std::to_string(errorCode) + "\n");
        report(failureText, kNoContext);
        return nullptr; // the destructor removes the window and the colour map
    }
    bool current = false;
    {
        X11ErrorTrap trap(display);
        current = glXMakeContextCurrent(display, made->mDrawable, made->mDrawable,
                                        static_cast<GLXContext>(made->mContext));
        current = !trap.failed() && current;
        errorCode = trap.errorCode();
    }
    if (!current)
    {
        report(failureText, "wglMakeCurrent failed: " + std::to_string(errorCode) + "\n");
        report(failureText, kNoContext);
        return nullptr;
    }

    {
        X11ErrorTrap trap(display);
        const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
        made->mPbuffer = glXCreatePbuffer(display, config, pbufferAttributes);
        if (trap.failed()) made->mPbuffer = 0;
    }

    // Swap interval 0: a swap must never block the host's main thread.
    {
        const X11ErrorTrap trap(display);
        const bool direct = glXIsDirect(display, static_cast<GLXContext>(made->mContext));
        // The MESA call first: it names no drawable, whereas the GL dispatch
        // library remembers every drawable given to the EXT call until the
        // display closes, one entry per editor ever opened.
        if (hasExtension(display, "GLX_MESA_swap_control", direct))
        {
            if (const auto set = reinterpret_cast<SwapIntervalMESA>(procAddress("glXSwapIntervalMESA")))
            {
                set(0); // the current drawable: this window
                made->mSwapControl = "MESA";
            }
        }
        if (made->mSwapControl.empty() && hasExtension(display, "GLX_EXT_swap_control", direct))
        {
            if (const auto set = reinterpret_cast<SwapIntervalEXT>(procAddress("glXSwapIntervalEXT")))
            {
                set(display, made->mDrawable, 0);
                made->mSwapControl = "EXT";
            }
        }
        if (hasExtension(display, "GLX_MESA_copy_sub_buffer", direct))
            made->mCopySubBuffer = procAddress("glXCopySubBufferMESA");
    }
    return made;
}

GLXChildWindow::~GLXChildWindow()
{
    destroy();
}

void GLXChildWindow::destroy()
{
    if (!mDisplay) return;
    const X11ErrorTrap trap(mDisplay);
    if (mContext)
    {
        if (glXGetCurrentContext() == static_cast<GLXContext>(mContext)) glXMakeCurrent(mDisplay, None, nullptr);
        glXDestroyContext(mDisplay, static_cast<GLXContext>(mContext));
        mContext = nullptr;
    }
    if (mPbuffer) glXDestroyPbuffer(mDisplay, mPbuffer);
    mPbuffer = 0;
    // Also once the X window is gone with its parent: the server has dropped
    // the GLX window then (the error is trapped), the client side has not.
    if (mDrawable) glXDestroyWindow(mDisplay, mDrawable);
    mDrawable = 0;
    if (mWindow) XDestroyWindow(mDisplay, mWindow);
    mWindow = 0;
    if (mColormap) XFreeColormap(mDisplay, mColormap);
    mColormap = 0;
}

bool GLXChildWindow::makeCurrent()
{
    if (!mDisplay || !mWindow || !mContext) return false;
    X11ErrorTrap trap(mDisplay);
    const bool current = glXMakeContextCurrent(mDisplay, mDrawable, mDrawable, static_cast<GLXContext>(mContext));
    return !trap.failed() && current;
}

bool GLXChildWindow::makeCurrentForTeardown()
{
    if (makeCurrent()) return true;
    if (!mDisplay || !mPbuffer || !mContext) return false;
    X11ErrorTrap trap(mDisplay);
    const bool current = glXMakeContextCurrent(mDisplay, mPbuffer, mPbuffer, static_cast<GLXContext>(mContext));
    return !trap.failed() && current;
}

void GLXChildWindow::swapBuffers()
{
    if (!mDisplay || !mWindow) return;
    const X11ErrorTrap trap(mDisplay);
    glXSwapBuffers(mDisplay, mDrawable);
}

bool GLXChildWindow::copySubBuffers(const std::vector<Rect>& rects, int windowHeight)
{
    if (!mCopySubBuffer || !mDisplay || !mWindow) return false;
    const auto copy = reinterpret_cast<CopySubBufferMESA>(mCopySubBuffer);
    const X11ErrorTrap trap(mDisplay);
    for (const Rect& r : rects)
    {
        const int x = static_cast<int>(r.x()), y = static_cast<int>(r.y());
        const int width = static_cast<int>(r.width()), height = static_cast<int>(r.height());
        if (width > 0 && height > 0) copy(mDisplay, mDrawable, x, windowHeight - y - height, width, height);
    }
    return true;
}

void GLXChildWindow::resize(int width, int height)
{
    if (!mDisplay || !mWindow) return;
    X11ErrorTrap trap(mDisplay);
    XResizeWindow(mDisplay, mWindow, static_cast<unsigned>(std::max(1, width)),
                  static_cast<unsigned>(std::max(1, height)));
    if (trap.failed() || !mConfig) return;
    // The driver reads a GLX window's size when it makes the window's buffers
    // and after a swap; a frame drawn before the next swap would use the old
    // size. A new GLX window over the same X window has buffers of the new size
    // (the frame after a resize draws everything anyway).
    const bool current = mContext && glXGetCurrentContext() == static_cast<GLXContext>(mContext);
    if (current)
    {
        if (mPbuffer) glXMakeContextCurrent(mDisplay, mPbuffer, mPbuffer, static_cast<GLXContext>(mContext));
        else glXMakeCurrent(mDisplay, None, nullptr);
    }
    if (mDrawable) glXDestroyWindow(mDisplay, mDrawable);
    mDrawable = glXCreateWindow(mDisplay, static_cast<GLXFBConfig>(mConfig), mWindow, nullptr);
    if (trap.failed()) mDrawable = 0;
    if (current && mDrawable)
        glXMakeContextCurrent(mDisplay, mDrawable, mDrawable, static_cast<GLXContext>(mContext));
}

void GLXChildWindow::forgetWindow()
{
    if (!mDisplay) return;
    const X11ErrorTrap trap(mDisplay);
    // Release the drawable before it is gone for good; the context itself
    // stays until the destructor.
    if (mContext && glXGetCurrentContext() == static_cast<GLXContext>(mContext))
        glXMakeCurrent(mDisplay, None, nullptr);
    mWindow = 0;
}

void getX11WindowSize(Display* display, unsigned long window, int& width, int& height)
{
    width = 0;
    height = 0;
    if (!display || window == 0) return;
    X11ErrorTrap trap(display);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) && !trap.failed())
    {
        width = attributes.width;
        height = attributes.height;
    }
}

} // namespace kq
