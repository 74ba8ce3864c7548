#pragma once

// The editor's child window inside the host's X11 window: it owns its own
// display connection, the GLX child window with its OpenGL context, the NanoVG
// context and the off-screen layer, turns X input into the editor's input
// events and runs one frame per timer tick.
//
// OUTLINE: the members that need the app view (the frame, the events handed
// to the client, the resize) are written together with it; nothing here is
// defined yet, and nothing may call it until then.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/values/Geometry.h"
#include "gui/framework/platform/GLXChildWindow.h"
#include "gui/framework/platform/WindowLayer.h"
#include "gui/framework/platform/X11EventTranslator.h"

struct NVGcontext;
struct _XDisplay;

namespace kq
{

class AppView;

class PlatformWindow
{
public:
    // Empty for a parent of 0. Otherwise a window of the parent's size, even
    // when its GL context failed (it then never draws). The timer is the
    // caller's: it calls tick() every frameTimerIntervalMs(frameRate) ms.
    // [main-thread]
    static std::unique_ptr<PlatformWindow> create(unsigned long parent, AppView* client, int frameRate);

    // Detaches the client and tears the window down; a window the host already
    // destroyed is not destroyed again. [main-thread]
    static void stop(std::unique_ptr<PlatformWindow>& holder);
    // Detaches the client only; frames and events do nothing afterwards. [main-thread]
    static void detachClient(PlatformWindow& window);

    // Drains this connection's X events (nobody else reads them), then runs
    // one frame. [main-thread]
    void tick();

    void updateClientSize();            // re-reads the display scale and the parent's size
    void setDisplayScale(float scale);  // > 0 only: fixes the scale
    void setSize(float width, float height); // logical pixels, > 0 only
    NVGcontext* getNVGContext() const;  // null without a window
    int frameRate() const { return mFrameRate; }

    ~PlatformWindow();
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;

private:
    PlatformWindow() = default;

    _XDisplay* mDisplay = nullptr;           // own connection to the host's display
    std::unique_ptr<GLXChildWindow> mWindow; // null when it could not be made; gone when the host destroyed it
    NVGcontext* mNanoVG = nullptr;           // in the live-context set while not null
    AppView* mClient = nullptr;              // not owned; null once detached
    std::unique_ptr<WindowLayer> mLayer;     // replaced on every resize
    std::mutex mLock;                        // guards client, layer and NanoVG context while they change
    int mFrameRate = 30;
    unsigned long mParent = 0;
    X11EventTranslator mEvents;              // pressed state, last pointer position, key repeats
    float mPreviousDisplayScale = 1.f;
    float mDisplayScale = 1.f;               // device pixels per logical pixel (Xft.dpi / 96)
    Vec2 mPreviousLogicalSize;
    Vec2 mLogicalSize;                       // pixels / display scale
    Vec2 mParentPixelSize;
    bool mFixedScale = false;
    float mEventScale = 1.f;                 // display scale at the last resize
    Vec2 mLayerSize;                         // pixels
    Vec2 mDrawableSize;                      // measured default framebuffer; 0 x 0 = not yet
    std::vector<uint8_t> mPixelBuffer;       // software copy, reused
    bool mTornDown = false;
};

} // namespace kq
