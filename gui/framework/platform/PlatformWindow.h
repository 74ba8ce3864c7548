#pragma once

// The editor's child window inside the host's X11 window: on the process's
// shared display connection (kq::DisplayConnection), it owns the GLX child window with its OpenGL context, the NanoVG
// context and the off-screen layer, turns X input into the editor's input
// events and runs one frame per timer tick.
//
// Lifecycle: create (window, GL and NanoVG contexts; the caller then makes the
// client's resources with getNVGContext), ticks from the caller's timer,
// detachClient, then stop. A window whose GL context failed stays, never
// draws, and takes no input. When the host destroys its window before ours,
// the next tick (or the teardown) learns it from the server's DestroyNotify;
// nothing is then destroyed a second time and the GL objects are freed on a
// small off-screen surface of the same context.
//
// [main-thread] every operation: the window, its display connection and its
// contexts belong to the thread that made them.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/values/Geometry.h"
#include "gui/framework/platform/DisplayConnection.h"
#include "gui/framework/platform/GLXChildWindow.h"
#include "gui/framework/platform/WindowLayer.h"
#include "gui/framework/platform/X11EventTranslator.h"

struct NVGcontext;
struct _XDisplay;
union _XEvent;

namespace kq
{

class AppView;

class PlatformWindow : private DisplayConnection::Listener
{
public:
    struct Options
    {
        // The X display to open; empty: $DISPLAY, as the host's.
        std::string displayName;
        // The GL version asked of GLX (tests ask for an impossible one).
        GLXChildWindow::Options gl;
    };

    // Empty for a parent of 0. Otherwise a window of the parent's size, named
    // "Ostrale" (its WM_NAME, the same for every editor window), even
    // when its GL context failed (it then never draws; the failure lines went
    // to standard output). The timer is the caller's: it calls tick() every
    // frameTimerIntervalMs(frameRate) ms.
    static std::unique_ptr<PlatformWindow> create(unsigned long parent, AppView* client, int frameRate);
    static std::unique_ptr<PlatformWindow> create(unsigned long parent, AppView* client, int frameRate,
                                                  const Options& options);

    // Detaches the client and tears the window down; a window the host already
    // destroyed is not destroyed again. The holder is empty afterwards.
    static void stop(std::unique_ptr<PlatformWindow>& holder);
    // Detaches the client only; frames and events do nothing afterwards.
    static void detachClient(PlatformWindow& window);

    // Drains the shared connection's X events (each window takes its own),
    // then runs one frame: the client's frame step, and, when anything is
    // dirty or the window was exposed or resized, the drawing into the layer
    // and the layer on screen: only the repainted areas where the server
    // can copy parts of the back buffer, else all of it. A frame with nothing
    // to draw touches no GL. A window resized by someone else gets its size
    // back and a new layer in the next frame.
    void tick();

    // Unless the scale is fixed, reads the display scale again; then takes the
    // parent's size (when both sides are positive) as the logical size times
    // the scale. The next frame resizes.
    void updateClientSize();
    // > 0 only: fixes the scale; the display's scale is no longer read.
    void setDisplayScale(float scale);
    // Logical pixels, > 0 only. With a parent of positive size the next frame
    // replaces it by the parent's size divided by the scale.
    void setSize(float width, float height);
    // Null without a working GL context.
    NVGcontext* getNVGContext() const;
    int frameRate() const { return mFrameRate; }

    // ---- state for the plug-in layer and the tests ----
    // The child window's X id; 0 when it could not be made or is gone.
    unsigned long childWindow() const;
    // The host destroyed the parent or our window.
    bool windowGone() const { return mGone; }
    float displayScale() const { return mDisplayScale; }
    Vec2 logicalSize() const { return mLogicalSize; }
    Vec2 layerSize() const { return mLayerSize; }
    // Frames that drew into the layer and put it on screen.
    uint64_t framesDrawn() const { return mFramesDrawn; }
    // Those of them that put only the changed areas on screen.
    uint64_t partialFramesDrawn() const { return mPartialFramesDrawn; }
    _XDisplay* display() const { return mDisplay; }
    // The layer as RGBA rows of its size, top row first: what a frame that
    // puts the whole layer on screen shows. False without a layer or context.
    bool readLayerPixels(std::vector<uint8_t>& rgba);
    // The shared connection the window lives on; null when the display could
    // not be opened. A holder keeps it open after the window is gone.
    const std::shared_ptr<DisplayConnection>& connection() const { return mConnection; }

    ~PlatformWindow();
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;

private:
    PlatformWindow() = default;

    void drainEvents();
    void handleEvent(_XEvent& event) override;
    bool watches(unsigned long window) const override;
    void frame();
    bool makeCurrent();
    bool anythingDirty() const;
    void syncSize();
    void windowDestroyed();
    void teardown();

    std::shared_ptr<DisplayConnection> mConnection; // to the host's display, shared
    _XDisplay* mDisplay = nullptr;           // mConnection's display
    std::unique_ptr<GLXChildWindow> mWindow; // null when it could not be made
    NVGcontext* mNanoVG = nullptr;           // in the live-context set while not null
    AppView* mClient = nullptr;              // not owned; null once detached
    std::unique_ptr<WindowLayer> mLayer;     // replaced on every resize
    std::mutex mLock;                        // guards client, layer and NanoVG context while they change
    int mFrameRate = 30;
    unsigned long mParent = 0;               // 0 once the host destroyed it
    X11EventTranslator mEvents;              // pressed state, last pointer position, key repeats
    float mPreviousDisplayScale = 1.f;
    float mDisplayScale = 1.f;               // device pixels per logical pixel (Xft.dpi / 96)
    Vec2 mPreviousLogicalSize;
    Vec2 mLogicalSize;                       // pixels / display scale
    Vec2 mParentPixelSize;                   // from the parent's ConfigureNotify events
    Vec2 mWindowPixelSize;                   // our window's, from its ConfigureNotify events; 0 × 0 unknown
    bool mFixedScale = false;
    float mEventScale = 1.f;                 // display scale at the last resize
    Vec2 mLayerSize;                         // pixels
    bool mNeedsPresent = true;               // exposed or resized: put the layer on screen
    bool mGone = false;
    bool mTornDown = false;
    uint64_t mFramesDrawn = 0;
    uint64_t mPartialFramesDrawn = 0;
    // This frame's repainted areas in layer pixels; storage kept between frames.
    std::vector<Rect> mRedrawAreas;
    // More areas than this are put on screen as their union.
    static constexpr size_t kMaxPresentedAreas = 8;
};

// The display scale of the screen the host runs on: Xft.dpi / 96 of $DISPLAY,
// else 1. [main-thread]
float getSystemDisplayScale();
// The same for the screen of a window (X has one scale per screen); 1 for 0.
// [main-thread]
float getWindowDisplayScale(unsigned long window);

} // namespace kq
