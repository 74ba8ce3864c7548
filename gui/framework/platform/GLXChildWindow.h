#pragma once

// An X11 child window with its own OpenGL 3.2 core context (GLX): RGBA8,
// depth 24, stencil 8 (NanoVG fills through the stencil), double-buffered,
// swap interval 0 so that a swap never waits for the vertical blank on the
// host's main thread.
//
// Made whole or not at all: create returns null after a failure, having
// destroyed whatever it had made, and printed the failure lines to standard
// output. The window belongs to the given display connection, which must
// outlive this object.

#include <memory>
#include <string>
#include <vector>

#include "core/values/Geometry.h"

struct _XDisplay;

namespace kq
{

class GLXChildWindow
{
public:
    struct Options
    {
        int glMajor = 3;
        int glMinor = 2;
    };

    // A child of parent (an X window id) covering (0, 0, width, height), each
    // side at least 1, mapped. On failure: null, and failureText (when given)
    // holds what was printed: "GetDC failed\n" when the window cannot be made
    // (e.g. the parent is gone); "wglCreateContext failed: <X error>\n" or
    // "wglMakeCurrent failed: <X error>\n" followed by "Failed to create OpenGL
    // context\n" for the context; only the last line when no frame-buffer
    // configuration fits. The texts are shared with the other platforms' windows.
    // [main-thread]
    static std::unique_ptr<GLXChildWindow> create(_XDisplay* display, unsigned long parent, int width,
                                                  int height, std::string* failureText = nullptr);
    static std::unique_ptr<GLXChildWindow> create(_XDisplay* display, unsigned long parent, int width,
                                                  int height, const Options& options,
                                                  std::string* failureText = nullptr);

    // Releases the context, destroys the context, the window (unless it is
    // known gone) and its colour map; X errors are trapped. [main-thread]
    ~GLXChildWindow();

    GLXChildWindow(const GLXChildWindow&) = delete;
    GLXChildWindow& operator=(const GLXChildWindow&) = delete;

    _XDisplay* display() const { return mDisplay; }
    unsigned long window() const { return mWindow; }
    // The GLX window GL draws to (what the context is current on); 0 once the
    // window is gone.
    unsigned long drawable() const { return mWindow ? mDrawable : 0; }
    unsigned long parent() const { return mParent; }

    // [main-thread]
    bool makeCurrent();
    // Current on the window, or on a 1 × 1 pbuffer of the same configuration
    // once the window is gone, so GL objects can still be deleted. [main-thread]
    bool makeCurrentForTeardown();
    void swapBuffers();
    // Puts rectangles of the back buffer on screen, leaving the rest of the
    // window as it was (GLX_MESA_copy_sub_buffer). Rectangles in whole window
    // pixels, origin top left, for a window windowHeight pixels high. False,
    // doing nothing, where the extension is missing.
    bool copySubBuffers(const std::vector<Rect>& rects, int windowHeight);
    bool canCopySubBuffer() const { return mCopySubBuffer != nullptr; }
    // Resizes the window (each side at least 1). [main-thread]
    void resize(int width, int height);

    // The host destroyed the window (with its parent): nothing is destroyed a
    // second time, and makeCurrent fails from now on. [main-thread]
    void forgetWindow();
    bool windowGone() const { return mWindow == 0; }

    // How the swap interval was set: "EXT", "MESA" or "" (not at all).
    const std::string& swapControl() const { return mSwapControl; }

private:
    GLXChildWindow() = default;
    void destroy();

    _XDisplay* mDisplay = nullptr;
    unsigned long mParent = 0;
    unsigned long mWindow = 0;
    unsigned long mColormap = 0;
    unsigned long mDrawable = 0; // GLXWindow over mWindow
    unsigned long mPbuffer = 0;
    void* mContext = nullptr; // GLXContext
    void* mConfig = nullptr; // GLXFBConfig of the context and the GLX window
    std::string mSwapControl;
    void* mCopySubBuffer = nullptr; // glXCopySubBufferMESA, null without the extension
};

// Client size of an X window in pixels; 0 × 0 when the window is gone or the
// display is null (X errors trapped). [main-thread]
void getX11WindowSize(_XDisplay* display, unsigned long window, int& width, int& height);

} // namespace kq
