/*
 * Runs an editor's OpenGL child window inside a host parent window. create acquires the shared
 * display connection, selects structure events on the parent, registers itself as a listener, and
 * builds the GLX window and a NanoVG context. tick drains the connection's events, where
 * handleEvent records sizes, exposure and destruction and translates input for the client, then
 * runs frame. frame resizes the offscreen layer when the size or scale changes, lets the client
 * draw into it when something is dirty, and puts the layer on screen whole or in changed
 * rectangles. teardown runs once, freeing GL objects while the context is current before it lets
 * go of the connection.
 */
#include "gui/framework/platform/PlatformWindow.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>

#include "gui/framework/app/AppView.h"
#include "gui/framework/drawing/LiveNanoVGContexts.h"
#include "gui/framework/platform/X11DisplayScale.h"
#include "gui/framework/platform/X11ErrorTrap.h"
#include "nanovg.h"

namespace kq
{

namespace
{
// NanoVG fills through the stencil, so no stencil strokes are asked for.
constexpr int kNanoVGFlags = 1; // NVG_ANTIALIAS
// The child window's name (WM_NAME), the same for every editor window.
constexpr const char* kWindowText = "Ostrale";

// Guards every division by the scale: zero, a negative value or NaN divides by 1 instead.
float positiveOr1(float scale)
{
    return scale > 0.f ? scale : 1.f;
}
} // namespace

std::unique_ptr<PlatformWindow> PlatformWindow::create(unsigned long parent, AppView* client, int frameRate)
{
    return create(parent, client, frameRate, Options{});
}

std::unique_ptr<PlatformWindow> PlatformWindow::create(unsigned long parent, AppView* client, int frameRate,
                                                       const Options& options)
{
    // Without a parent nothing is opened and no object is returned.
    if (parent == 0) return nullptr;
    std::unique_ptr<PlatformWindow> made(new PlatformWindow);
    made->mParent = parent;
    made->mConnection = DisplayConnection::acquire(options.displayName);
    made->mDisplay = made->mConnection ? made->mConnection->display() : nullptr;
    // A window object is still returned without a display; mWindow and mNanoVG stay null, so frame
    // does nothing.
    if (!made->mDisplay)
    {
        std::fputs("GetDC failed\n", stdout);
        std::fflush(stdout);
    }
    else
    {
        Display* display = made->mDisplay;
        // Previous equals current, so the first syncSize sees no scale change; the missing layer
        // forces that first sync anyway.
        made->mDisplayScale = made->mPreviousDisplayScale = getX11DisplayScale(display);
        int width = 0, height = 0;
        // 0 × 0 when the parent cannot be read; GLXChildWindow::create raises each side to 1.
        getX11WindowSize(display, parent, width, height);
        made->mParentPixelSize = Vec2(static_cast<float>(width), static_cast<float>(height));
        {
            // The parent's size changes and its destruction reach this connection too.
            const X11ErrorTrap trap(display);
            XSelectInput(display, parent, StructureNotifyMask);
        }
        enableDetectableAutoRepeat(display);
        // Registered before the child exists, so parent events already arrive; childWindow() is 0
        // until mWindow is set.
        made->mConnection->addListener(made.get());
        made->mWindow = GLXChildWindow::create(display, parent, width, height, options.gl);
        if (made->mWindow)
        {
            const X11ErrorTrap trap(display);
            XStoreName(display, made->mWindow->window(), kWindowText);
        }
        const float scale = positiveOr1(made->mDisplayScale);
        // Logical size is pixels over scale: a 1600 × 1200 parent at scale 2 gives 800 × 600.
        made->mLogicalSize = Vec2(static_cast<float>(width) / scale, static_cast<float>(height) / scale);
        if (made->mWindow)
        {
            // GLXChildWindow::create leaves its context current, which the NanoVG context needs.
            made->mNanoVG = createLiveNanoVGContext(kNanoVGFlags);
            if (!made->mNanoVG)
            {
                std::fputs("Failed to create OpenGL context\n", stdout);
                std::fflush(stdout);
            }
        }
    }
    made->mClient = client;
    made->mFrameRate = frameRate;
    return made;
}

// The order matters: the client lets go while the context is still usable, then the GL objects are
// freed, then the object itself.
void PlatformWindow::stop(std::unique_ptr<PlatformWindow>& holder)
{
    if (!holder) return;
    detachClient(*holder);
    holder->teardown();
    holder.reset();
}

// makeCurrentForTeardown falls back to the pbuffer when the host already destroyed the window, so
// the client's GL objects can still be deleted.
void PlatformWindow::detachClient(PlatformWindow& window)
{
    {
        const std::lock_guard<std::mutex> lock(window.mLock);
        window.mClient = nullptr;
    }
    // The client frees its drawing resources next: their GL objects need the context.
    if (window.mWindow && window.mNanoVG) window.mWindow->makeCurrentForTeardown();
}

PlatformWindow::~PlatformWindow()
{
    // Does nothing after stop, because mTornDown is already set.
    teardown();
}

void PlatformWindow::teardown()
{
    if (mTornDown) return;
    mTornDown = true;
    // Cleared before draining, so the last events are not pushed to a client that is going away.
    mClient = nullptr;
    drainEvents(); // learns whether the host destroyed its window meanwhile
    {
        const std::lock_guard<std::mutex> lock(mLock);
        if (mWindow && mNanoVG)
        {
            // The layer's framebuffer and NanoVG's GL objects are deleted while their context is
            // current.
            mWindow->makeCurrentForTeardown();
            mLayer.reset();
            deleteLiveNanoVGContext(mNanoVG);
            mNanoVG = nullptr;
        }
        mLayer.reset(); // without a live context only the record goes
        mWindow.reset();
    }
    if (mConnection)
    {
        // Removed before the final dispatch, so events it causes no longer reach this
        // half-destroyed window.
        mConnection->removeListener(this);
        {
            const X11ErrorTrap trap(mDisplay); // errors of the last requests stay here
            // The parent's event selection is shared by every listener on the connection, so it is
            // cleared only when none of them watches the parent. mParent is 0 once the parent was
            // destroyed.
            if (mParent != 0 && !mConnection->watchedByOthers(mParent, this))
                XSelectInput(mDisplay, mParent, NoEventMask);
        }
        // The events our windows' end caused go now, not with the next editor.
        mConnection->dispatchPending();
        // Cleared first: the reset below may close the display.
        mDisplay = nullptr;
        mConnection.reset(); // the last holder closes the display
    }
}

bool PlatformWindow::watches(unsigned long window) const
{
    // 0 never matches, so after the window is destroyed and forgotten this watches nothing.
    return window != 0 && (window == mParent || window == childWindow());
}

unsigned long PlatformWindow::childWindow() const
{
    return mWindow ? mWindow->window() : 0;
}

NVGcontext* PlatformWindow::getNVGContext() const
{
    return mWindow && !mGone ? mNanoVG : nullptr;
}

void PlatformWindow::updateClientSize()
{
    // A scale set through setDisplayScale stays fixed; otherwise the scale is read again.
    if (!mFixedScale && mDisplay) mDisplayScale = getX11DisplayScale(mDisplay);
    if (!mDisplay || mParent == 0) return;
    int width = 0, height = 0;
    getX11WindowSize(mDisplay, mParent, width, height);
    // An unreadable parent (0 × 0) keeps the previous sizes.
    if (width <= 0 || height <= 0) return;
    mParentPixelSize = Vec2(static_cast<float>(width), static_cast<float>(height));
    const float scale = positiveOr1(mDisplayScale);
    mLogicalSize = Vec2(static_cast<float>(width) / scale, static_cast<float>(height) / scale);
}

void PlatformWindow::setDisplayScale(float scale)
{
    // The negated test also rejects NaN.
    if (!(scale > 0.f)) return;
    mFixedScale = true;
    mDisplayScale = scale;
}

void PlatformWindow::setSize(float width, float height)
{
    if (!(width > 0.f) || !(height > 0.f)) return;
    mLogicalSize = Vec2(width, height);
}

// ---- events ----

void PlatformWindow::tick()
{
    // Events come first, so a destruction or a new parent size is known before drawing.
    drainEvents();
    frame();
}

void PlatformWindow::drainEvents()
{
    if (mConnection) mConnection->dispatchPending();
}

void PlatformWindow::handleEvent(XEvent& event)
{
    const unsigned long child = childWindow();
    switch (event.type)
    {
    case DestroyNotify:
        // Either the parent or the child going means the window is gone.
        if (event.xdestroywindow.window == mParent || (child != 0 && event.xdestroywindow.window == child))
            windowDestroyed();
        return;
    case ConfigureNotify:
        // The parent's new size reaches the layer on the next syncSize. The child's own size is
        // recorded so that syncSize can detect a resize made by someone else.
        if (event.xconfigure.window == mParent && mParent != 0)
            mParentPixelSize = Vec2(static_cast<float>(event.xconfigure.width),
                                    static_cast<float>(event.xconfigure.height));
        else if (child != 0 && event.xconfigure.window == child)
            mWindowPixelSize = Vec2(static_cast<float>(event.xconfigure.width),
                                    static_cast<float>(event.xconfigure.height));
        return;
    case Expose:
        // An exposed child needs the whole layer presented again on the next frame.
        if (child != 0 && event.xexpose.window == child) mNeedsPresent = true;
        return;
    default:
        break;
    }
    // Input is handled only for the child, and only while it still exists.
    if (child == 0 || event.xany.window != child || mGone) return;

    const X11EventTranslator::Result result = mEvents.translate(event);
    if (result.takeFocus) takeKeyboardFocus(mDisplay, child, event.xbutton.time);
    bool taken = false;
    for (int i = 0; i < result.count; ++i)
        if (mClient && mClient->pushGUIEvent(result.events[i])) taken = true;
    // Keys the editor does not use, and every release, belong to the host.
    const bool unusedKey = event.type == KeyPress && !taken;
    // Key presses the client did not take, and whatever the translator marks for the host, go to
    // the top-level window.
    if (result.forwardToHost || unusedKey) forwardKeyEventToTopLevel(mDisplay, child, event);
}

void PlatformWindow::windowDestroyed()
{
    if (mGone) return;
    // Guarded: destroy notices for both parent and child call this, but only the first acts.
    mGone = true;
    // Zeroed so teardown sends no request for a dead parent.
    mParent = 0;
    const std::lock_guard<std::mutex> lock(mLock);
    if (mWindow) mWindow->forgetWindow();
}

// ---- frames ----

bool PlatformWindow::makeCurrent()
{
    if (!mWindow || mGone) return false;
    // Skips the GLX call when the context is already current on this drawable.
    if (glXGetCurrentDisplay() == mDisplay && glXGetCurrentDrawable() == mWindow->drawable()) return true;
    return mWindow->makeCurrent();
}

bool PlatformWindow::anythingDirty() const
{
    if (!mClient) return false;
    if (mClient->rootView && mClient->rootView->dirty) return true;
    bool dirty = false;
    mClient->widgets.forEachWidget([&dirty](const Widget& w) { dirty = dirty || w.dirty; });
    return dirty;
}

void PlatformWindow::frame()
{
    if (!mClient || !mNanoVG || !mWindow || mGone) return;
    if (!makeCurrent()) return;
    // May recreate the layer and report the new size to the client before it draws.
    syncSize();
    mClient->onFrame(mNanoVG);
    const int width = static_cast<int>(mLayerSize.x());
    const int height = static_cast<int>(mLayerSize.y());
    // Without a layer (for instance if createWindowLayer failed) there is nothing to draw.
    if (width <= 0 || height <= 0 || !mLayer) return;
    const bool redraw = anythingDirty();
    if (!redraw && !mNeedsPresent) return; // nothing changed: no GL at all
    if (!makeCurrent()) return;            // the frame step may have used another context
    if (redraw)
    {
        mClient->pendingRedrawAreas(mRedrawAreas, kMaxPresentedAreas);
        bindWindowLayer(*mLayer);
        // Pixel ratio 1: the layer is already measured in pixels.
        nvgBeginFrame(mNanoVG, static_cast<float>(width), static_cast<float>(height), 1.f);
        mClient->draw(mNanoVG);
        nvgEndFrame(mNanoVG);
    }
    else
        mRedrawAreas.clear();
    // Dirty widgets that painted nothing (hidden, or inside a view that was
    // not repainted) leave the screen as it is.
    if (!mNeedsPresent && mRedrawAreas.empty()) return;
    bindDefaultFramebuffer(width, height);
    // One redrawn area as large as the layer counts as whole: 800 × 600 in an 800 × 600 window
    // takes the swap path.
    const bool whole = mNeedsPresent || (mRedrawAreas.size() == 1 && mRedrawAreas[0].width() >= width &&
                                         mRedrawAreas[0].height() >= height);
    // Partial presents need GLX_MESA_copy_sub_buffer; without it every present is a full composite
    // and swap.
    if (!whole && mWindow->canCopySubBuffer())
    {
        // Only what changed goes to the screen; the rest of the window keeps
        // the pixels it shows.
        compositeWindowLayerAreas(mNanoVG, *mLayer, width, height, mRedrawAreas);
        mWindow->copySubBuffers(mRedrawAreas, height);
        ++mPartialFramesDrawn;
    }
    else
    {
        compositeWindowLayer(mNanoVG, *mLayer, width, height);
        mWindow->swapBuffers();
    }
    mNeedsPresent = false;
    ++mFramesDrawn;
}

bool PlatformWindow::readLayerPixels(std::vector<uint8_t>& rgba)
{
    // makeCurrent comes last, so it is not called when there is nothing to read.
    if (!mLayer || !mNanoVG || !makeCurrent()) return false;
    return readWindowLayer(*mLayer, static_cast<int>(mLayerSize.x()), static_cast<int>(mLayerSize.y()), rgba);
}

void PlatformWindow::syncSize()
{
    const float scale = positiveOr1(mDisplayScale);
    const bool parentKnown = mParent != 0 && mParentPixelSize.x() > 0.f && mParentPixelSize.y() > 0.f;
    // A known parent decides the size: 1600 × 1200 pixels at scale 2 give a logical 800 × 600.
    if (parentKnown) mLogicalSize = Vec2(mParentPixelSize.x() / scale, mParentPixelSize.y() / scale);
    const bool changed = mLogicalSize.x() != mPreviousLogicalSize.x() ||
                         mLogicalSize.y() != mPreviousLogicalSize.y() ||
                         mDisplayScale != mPreviousDisplayScale;
    // Our window resized by someone else (its size as the server last told
    // it): it gets our size back, and a layer of that size.
    const bool windowResized = mWindowPixelSize.x() > 0.f && mWindowPixelSize.y() > 0.f &&
                               (mWindowPixelSize.x() != mLayerSize.x() || mWindowPixelSize.y() != mLayerSize.y());
    // A missing layer always forces the first resize.
    if (!changed && !windowResized && mLayer) return;

    mEventScale = mDisplayScale;
    mEvents.setEventScale(mEventScale);
    // Without a known parent the size comes from logical × scale: setSize(400, 300) at scale 1.5
    // gives 600 × 450.
    const Vec2 target = parentKnown ? mParentPixelSize
                                    : Vec2(mLogicalSize.x() * scale, mLogicalSize.y() * scale);
    const int width = static_cast<int>(target.x());
    const int height = static_cast<int>(target.y());
    {
        const std::lock_guard<std::mutex> lock(mLock);
        mWindow->resize(width, height);
        mLayerSize = Vec2(static_cast<float>(std::max(1, width)), static_cast<float>(std::max(1, height)));
        // Matches the layer so that the ConfigureNotify caused by our own resize does not count as
        // an outside one.
        mWindowPixelSize = mLayerSize;
        // The old layer's framebuffer is deleted while its context is current.
        mLayer = createWindowLayer(mNanoVG, mLayerSize.x(), mLayerSize.y());
    }
    mNeedsPresent = true;
    if (mClient) mClient->viewResized(mNanoVG, mLayerSize, mEventScale);
    // Recorded only after the resize, so a return above retries the check next frame.
    mPreviousLogicalSize = mLogicalSize;
    mPreviousDisplayScale = mDisplayScale;
}

// ---- display scale ----

float getSystemDisplayScale()
{
    // The editors' connection when one is open: no connection is made and
    // dropped for a question.
    if (const std::shared_ptr<DisplayConnection> open = DisplayConnection::findOpen())
        return getX11DisplayScale(open->display());
    // A short-lived connection to the default display, closed as soon as the scale is read.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1.f;
    const float scale = getX11DisplayScale(display);
    XCloseDisplay(display);
    return scale;
}

float getWindowDisplayScale(unsigned long window)
{
    // The window is not queried: every nonzero id gets the system scale.
    if (window == 0) return 1.f;
    return getSystemDisplayScale();
}

} // namespace kq
