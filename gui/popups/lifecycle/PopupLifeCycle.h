#pragma once

// The life cycle every popup of the editor runs: the property "state" and its
// seven states, the setter that enters a state with its entry actions, the
// frame step that advances the open, close and move motions by the elapsed
// milliseconds, the idle bounce, the page stack with its two-stage slide and
// the flash of a pressed control. One machine for all popups; what differs
// between them is a kq::PopupLifeCycleConfig, and what is theirs alone is
// reached through kq::PopupLifeCycleHooks.
//
// All rectangles and points are in grid units of the popup's parent view, the
// coordinates of the popup's own "bounds". All timing comes from the
// milliseconds passed to animate, never from a clock.
//
// The popup's "bounds" change only through the machine (setBounds), which
// keeps the area the popup has covered since the last frame step: every frame
// step stores it as "previous_bounds" and marks the popup dirty while it is
// not empty, so the parent view repaints what a moving, growing, shrinking or
// closing popup leaves, including the last frame of a closing.
//
// Notices for the controller ("do/popup_closed", "do/popup_moved") wait in a
// queue and leave with the next animate, in the order they arose: a second
// notice before that frame never replaces the first.
//
// [main-thread] every operation; no locks.

#include <vector>

#include "core/messages/Message.h"
#include "core/text/Path.h"
#include "core/text/Symbol.h"
#include "core/values/Geometry.h"
#include "gui/framework/drawing/DrawContext.h"
#include "gui/framework/popups/AnimationTree.h"
#include "gui/popups/lifecycle/PopupLifeCycleConfig.h"
#include "gui/popups/lifecycle/PopupLifeCycleHooks.h"
#include "gui/popups/lifecycle/PopupState.h"

namespace kq
{

class View;

class PopupLifeCycle
{
public:
    // Durations in milliseconds.
    static constexpr int kHoldMs = 2000;      // "pre_open" until "opening"
    static constexpr int kOpenMs = 250;       // fade and grow of "opening"
    static constexpr int kCloseMs = 125;      // fade, grow and drift of "closing"
    static constexpr int kCancelMs = 250;     // "cancel" until "closed"
    static constexpr int kBouncePeriodMs = 4000;
    static constexpr int kGlideMs = 125;
    static constexpr int kQuickGlideMs = 62;
    static constexpr int kPageOutMs = 83;
    static constexpr int kPageInMs = 250;
    static constexpr int kFlashMs = 250;
    // The popup springs: angular frequency in radians per second, damping ratio.
    static constexpr float kSpringOmega = 20.f;
    static constexpr float kSpringZeta = 0.9f;
    // A spring has settled below this remaining amplitude, in grid units.
    static constexpr float kSettleAmplitude = 1.f / 64.f;

    // The popup and its hooks must outlive the machine (normally they own it).
    PopupLifeCycle(View& popup, PopupLifeCycleHooks& hooks, const PopupLifeCycleConfig& config);
    PopupLifeCycle(const PopupLifeCycle&) = delete;
    PopupLifeCycle& operator=(const PopupLifeCycle&) = delete;

    const PopupLifeCycleConfig& config() const { return mConfig; }

    // The popup's "state" as a state and as its symbol.
    PopupState state() const;
    Symbol stateSymbol() const;

    // The controller's "set_prop" messages that every popup takes alike:
    // "target" (the path that replaces "*"), "target_bounds", "content_bounds"
    // (laid out through the hooks), "bounds", "state", "float_side" and the
    // destination of a move ("move_target_bounds", "move_content_bounds",
    // "move_float_side"). The rectangles are stored in the popup as
    // rectangles (Rect::toValue) and "state" as setState leaves it; false
    // when the popup's generic store has nothing left to do with the message,
    // true for every other property (the popup stores those as Widget does).
    bool handleProperty(const Message& message);

    // Sets the popup's "bounds" and widens the area covered since the last
    // frame step.
    void setBounds(const Rect& bounds);

    // Enters the requested state, or ignores the request: a request for the
    // current state (a second "moving" restarts the move instead, when the
    // popup can move) and "closing" or "cancel" while "closed" or "cancel".
    void setState(Symbol requested);
    void setState(PopupState requested) { setState(popupStateSymbol(requested)); }

    // One frame step: the popup's resize hook; the clocks and the tilt spring;
    // the popup's after-clock hook; the queued notices; the visible children's
    // messages (with "*" replaced by the target path where the popup does so);
    // "previous_bounds" (every area covered since the last step); the page
    // and flash animations; the state's step; the popup marked dirty except
    // while "closed" with nothing left to repaint. Returns the messages.
    MessageList animate(int milliseconds, const DrawContext& context);

    // Pushes the page ("lfo" enters "menu/lfo"), or pops one for the path
    // "out" (nothing when fewer than two pages are stacked), and starts the
    // two-stage slide.
    void goToPage(const Path& page);
    // Begins a move to moveTargetBounds, moveContentBounds and moveFloatSide;
    // a quick move glides in 62 ms and keeps the tilt target.
    void startMove(bool quick);
    // The idle bounce at phase x in [0, 1] of the 4000 ms period; the hop and
    // the rock only when the context's drawing properties hold a non-zero
    // "bounce_popups".
    void updateBounce(float x, const DrawContext& context);
    // Flashes the widget at the path (relative to the popup) through the
    // popup's "flash_panel"; nothing when there is no widget there.
    void flashWidget(const Path& path);
    // "open", or "moving" while it settles; no notice waiting; no page slide
    // running.
    bool isReadyForInput() const;

    // Queues a notice for the next animate.
    void queueNotice(Message message);
    bool hasPendingNotices() const { return !pendingMessages.empty(); }

    // Replaces every "*" element of each address by the target path. While
    // the target path is empty a message with a "*" element is dropped: its
    // address would otherwise name a real parameter of the editor.
    static void rewriteStarPaths(MessageList& messages, const Path& target);

    // The state clock of the current state; -1 while not running.
    int stateClock = -1;
    // The bounce clock (BounceClock::kOwn), wrapping at 4000 ms.
    int bounceClock = 0;
    // The remaining hold in "pre_open", else the bounce phase.
    float ringPhase = 0.f;
    Vec2 bounceOffset;        // in 1/32 grid unit
    float bounceAngle = 0.f;  // radians
    float scale = 1.f;        // of the content box about its centre
    Rect targetBounds;
    Vec2 targetPoint;         // the pointer's end
    Vec2 openOffset;          // target point minus the centre of contentBounds
    Vec2 closeDrift;
    Vec2 slideVector;
    Rect pointBox;
    Rect contentRect;         // the content box as drawn now
    Rect contentBounds;       // the content box at rest
    bool showTargetDot = false;
    bool showPointer = false;
    bool showContent = false;
    bool showHoldRing = false;
    Symbol floatSide;
    float opacity = 0.f;
    std::vector<Path> pageStack;
    Path fromPage; // the page shown, or the page being left by a slide
    Path toPage;
    bool slideForward = false;
    Rect moveTargetBounds;
    Rect moveContentBounds;
    Symbol moveFloatSide;
    Symbol previousFloatSide;
    float sideBlend = 1.f;
    Vec2 glideStart;
    Vec2 glideEnd;
    Vec2 glideOffset;
    Vec2 glideArc;
    int movePhase = 0; // 0 glide, 1 settle
    int glideDuration = kGlideMs;
    bool quickMove = false;
    float tilt = 0.f;
    float tiltStart = 0.f;
    float tiltTarget = 0.f;
    int tiltClock = -1;
    Rect flashFrom;
    Rect flashTo;
    AnimationTree animations;
    // Notices waiting for the next animate, oldest first.
    MessageList pendingMessages;
    // The parameter the popup works on; replaces "*".
    Path targetPath;

private:
    void enter(PopupState state);
    void openPages();
    void stepState(const DrawContext& context);
    void stepMove();
    float bouncePhase() const;
    void fade();

    View& mPopup;
    PopupLifeCycleHooks& mHooks;
    PopupLifeCycleConfig mConfig;
    // Every "bounds" the popup has held since the last frame step; empty
    // when none was.
    Rect mCovered;
};

} // namespace kq
