/*
 * Runs the popup state machine. handleProperty turns the controller's properties into fields, or
 * passes "state" to setState. setState filters requests, stores "state", resets the state clock
 * and calls enter for the entry actions. Each animate advances the clocks and drains the queued
 * notices, then the children's messages. It records "previous_bounds" from the area that setBounds
 * has gathered in mCovered, ticks the page and flash animations, and lets stepState advance the
 * current motion, which moves to the next state through setState. goToPage and flashWidget only
 * install animations into the slots that animate ticks.
 */
#include "gui/popups/lifecycle/PopupLifeCycle.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "gui/framework/popups/Animation.h"
#include "gui/framework/popups/PopupPointer.h"
#include "gui/framework/popups/Springs.h"
#include "gui/framework/widgets/View.h"
#include "gui/framework/widgets/WidgetTree.h"
#include "gui/popups/lifecycle/PopupGeometry.h"

namespace kq
{

using namespace popupgeom;

namespace
{
// Paths and symbols used on every frame, registered once.
const Path& statePath()
{
    // Built on the first call and returned by reference on every later call.
    static const Path p("state");
    return p;
}
const Path& boundsPath()
{
    static const Path p("bounds");
    return p;
}
const Path& previousBoundsPath()
{
    static const Path p("previous_bounds");
    return p;
}
const Path& homePage()
{
    static const Path p("menu/home");
    return p;
}
const Path& outPath()
{
    static const Path p("out");
    return p;
}
const Path& flashPanelPath()
{
    static const Path p("flash_panel");
    return p;
}
Symbol starSymbol()
{
    static const Symbol s("*");
    return s;
}

// The rectangle goes into the property tree as a Value (Rect::toValue), the form Rect::fromValue
// reads back.
void setRect(PropertyTree& properties, const Path& key, const Rect& r)
{
    properties.setProperty(key, r.toValue());
}

// Written as negations so that zero, negative and NaN sizes all count as empty.
bool isEmpty(const Rect& r) { return !(r.width() > 0.f) || !(r.height() > 0.f); }

// The union of two areas, either of which may be empty.
Rect coverBoth(const Rect& a, const Rect& b)
{
    // An empty side is returned past rather than joined, so a closed popup's (0, 0, 0, 0) bounds
    // never enter rectUnion.
    if (isEmpty(a)) return b;
    if (isEmpty(b)) return a;
    return rectUnion(a, b);
}

// For example 1.3 gives 1 and -0.2 gives 0.
float clamp01(float x) { return x < 0.f ? 0.f : (x > 1.f ? 1.f : x); }

// Always in [0, 1), also for negative x: -0.25 gives 0.75.
float fraction(float x) { return x - std::floor(x); }
} // namespace

PopupLifeCycle::PopupLifeCycle(View& popup, PopupLifeCycleHooks& hooks,
                               const PopupLifeCycleConfig& config)
    : floatSide("bottom"), moveFloatSide("bottom"), previousFloatSide("bottom"), mPopup(popup),
      mHooks(hooks), mConfig(config)
{
    pendingMessages.reserve(4);
}

void PopupLifeCycle::setBounds(const Rect& bounds)
{
    // The old bounds are joined before they are overwritten, so the area the popup leaves is
    // repainted together with the area it enters.
    mCovered = coverBoth(mCovered, Widget::getBoundsProperty(mPopup));
    setRect(mPopup, boundsPath(), bounds);
    mCovered = coverBoth(mCovered, bounds);
}

bool PopupLifeCycle::handleProperty(const Message& message)
{
    // Only two-element addresses carry a property key, in the second element; anything else goes
    // to the popup's generic store.
    if (message.address.size() != 2) return true;
    const Symbol key = message.address[1];
    const auto is = [key](const char* name) { return key == Symbol::hashOnly(name); };
    const auto symbolValue = [&message]() { return Symbol(message.value.getTextValue().getText()); };
    // Parsed for every message but used only by the rectangle keys.
    const Rect rect = Rect::fromValue(message.value);

    if (is("target"))
    {
        // Kept for rewriteStarPaths; the popup also stores the text, since this branch returns
        // true.
        targetPath = pathFromText(message.value.getTextValue());
    }
    else if (is("target_bounds"))
    {
        setRect(mPopup, Path("target_bounds"), rect);
        targetBounds = rect;
        // The pointer end jumps to the new target's centre; a motion in progress continues from
        // there.
        targetPoint = rect.center();
        return false;
    }
    else if (is("content_bounds"))
    {
        setRect(mPopup, Path("content_bounds"), rect);
        contentBounds = rect;
        // The hook lays out the content at its rest box at once, before any animate.
        mHooks.layoutContent(rect);
        return false;
    }
    else if (is("bounds"))
    {
        setBounds(rect);
        return false;
    }
    else if (is("state"))
    {
        // Stored by setState, which ignores a request it refuses.
        setState(symbolValue());
        return false;
    }
    else if (is("float_side"))
        floatSide = symbolValue();
    else if (is("move_float_side"))
        moveFloatSide = symbolValue();
    else if (is("move_target_bounds"))
        moveTargetBounds = rect;
    else if (is("move_content_bounds"))
        moveContentBounds = rect;
    // "target", "float_side" and the "move_" keys reach here: the machine keeps its copy and the
    // popup stores the value as well.
    return true;
}

Symbol PopupLifeCycle::stateSymbol() const
{
    // Read from the popup's property rather than a field, so "state" set by any path is seen; a
    // non-text value gives the default Symbol.
    const Value& v = mPopup.valueAt(statePath());
    if (v.getType() != Value::kText) return Symbol();
    const Text t = v.getTextValue();
    // hashOnly, like the keys compared in handleProperty, so symbols compare by hash.
    return Symbol::hashOnly(t.data(), t.lengthInBytes());
}

PopupState PopupLifeCycle::state() const
{
    return popupStateFromSymbol(stateSymbol());
}

void PopupLifeCycle::queueNotice(Message message)
{
    pendingMessages.push_back(std::move(message));
}

void PopupLifeCycle::setState(Symbol requested)
{
    const PopupState cur = state();
    const PopupState req = popupStateFromSymbol(requested);

    // A second "moving" restarts the move as a quick one. "state" is not rewritten, and neither
    // enter nor the enteredState hook runs.
    if (req == PopupState::kMoving && cur == PopupState::kMoving)
    {
        if (!mConfig.canMove) return;
        startMove(true);
        stateClock = 0;
        return;
    }
    // Compared by symbol, so even a "state" string with no PopupState of its own is ignored when
    // it repeats.
    if (requested == stateSymbol()) return;
    // A closed or cancelled popup is not sent back into closing, and a running cancel is not
    // restarted.
    if ((cur == PopupState::kClosed || cur == PopupState::kCancel) &&
        (req == PopupState::kClosing || req == PopupState::kCancel))
        return;
    if (mConfig.canMove && cur == PopupState::kMoving)
    {
        if (req == PopupState::kClosing)
        {
            // The move is cut short: jump to its destination first.
            targetPoint = glideEnd;
            contentRect = contentBounds;
            pointBox = boxAround(targetPoint, 1.f);
            sideBlend = 1.f;
            tilt = 0.f;
            tiltClock = -1;
            mHooks.layoutContent(contentRect);
        }
        else if (req == PopupState::kOpen)
        {
            // Queued, not sent: it leaves with the next animate, after any notice already waiting.
            queueNotice(Message(Path("do/popup_moved")));
        }
    }

    // Stored before enter, so state() inside the entry actions and the hooks already gives the new
    // state.
    mPopup.setTextProperty(statePath(), requested.getText());
    // Reset before enter, so the entry actions of "open" (kOpenMs) and "closed" (-1) can overwrite
    // it.
    stateClock = 0;
    enter(req);
}

void PopupLifeCycle::enter(PopupState req)
{
    switch (req)
    {
    case PopupState::kPreOpen:
        mPopup.setBoolProperty(Path("visible"), true);
        // During the hold the popup's bounds are just the box around the pointer end.
        pointBox = boxAround(targetPoint, mConfig.preOpenBoxSide);
        setBounds(pointBox);
        showTargetDot = showPointer = showContent = false;
        showHoldRing = mConfig.preOpenHoldRing;
        opacity = mConfig.preOpenOpacity;
        break;
    case PopupState::kOpening:
    {
        mPopup.setBoolProperty(Path("visible"), true);
        // The content starts displaced by this offset, its centre on the target point, and travels
        // back to its rest box.
        openOffset = sub(targetPoint, contentBounds.center());
        // With the flag, the margin adds the spring's overshoot times the travel, so the bounds
        // still hold the content when it passes its rest place.
        const float margin =
            mConfig.openingMarginHoldsOvershoot
                ? springOvershoot(kSpringZeta) * length(openOffset) + 0.25f
                : 0.25f;
        setBounds(grow(rectUnion(targetBounds, contentBounds), margin));
        showTargetDot = showPointer = showContent = true;
        showHoldRing = mConfig.holdRing;
        if (mConfig.openingResetsScale) scale = 1.f;
        opacity = 0.f;
        bounceOffset = Vec2(0.f, 0.f);
        bounceAngle = 0.f;
        tilt = 0.f;
        tiltClock = -1;
        // Runs after opacity was set to 0, so the pages start transparent and fade in through
        // fade().
        openPages();
        break;
    }
    case PopupState::kOpen:
        showContent = true;
        // With BounceClock::kStateClock the bounce phase carries on from where opening ended (250
        // of 4000 ms) instead of jumping back to zero.
        stateClock = kOpenMs;
        break;
    case PopupState::kMoving:
        if (mConfig.canMove) startMove(false);
        break;
    case PopupState::kClosing:
    {
        ringPhase = 0.f;
        showTargetDot = showPointer = showContent = true;
        // A quarter of the way from the target point to the content centre, away from the target:
        // target (0, 0) and centre (8, 4) give (2, 1).
        closeDrift = mul(sub(contentBounds.center(), targetPoint), 0.25f);
        // The last closing frame, scale 1.25 and the full drift, so the bounds set here hold the
        // whole close.
        const Rect grown = moved(scaledAboutCentre(contentRect, 1.25f), closeDrift);
        setBounds(rectUnion(pointBox, grown));
        break;
    }
    case PopupState::kCancel:
        showTargetDot = mConfig.cancelFadesDot;
        showPointer = showContent = showHoldRing = false;
        break;
    case PopupState::kClosed:
        // An empty rectangle: the area covered before stays in "previous_bounds" for one more
        // repaint.
        setBounds(Rect(0.f, 0.f, 0.f, 0.f));
        if (mConfig.closedClearsNumberEntry) mPopup.setBoolProperty(Path("number_entry"), false);
        // A stopped clock, which animate leaves alone.
        stateClock = -1;
        showTargetDot = showPointer = showContent = showHoldRing = false;
        opacity = mConfig.closedOpacity;
        queueNotice(Message(Path("do/popup_closed")));
        break;
    case PopupState::kOther:
        // Returns before the hook, so enteredState never sees kOther.
        return;
    }
    mHooks.enteredState(req);
}

void PopupLifeCycle::openPages()
{
    // kStack pushes the home page, kHomeOnly makes it visible by a message and stops, and the
    // other modes show it through the hook and may add the start page.
    if (mConfig.pages == PopupLifeCycleConfig::Pages::kNone) return;
    const Path title("title");
    fromPage = homePage();
    if (mConfig.pages == PopupLifeCycleConfig::Pages::kStack)
    {
        if (mConfig.openingClearsPageStack) pageStack.clear();
        pageStack.push_back(fromPage);
    }
    mPopup.setSubtreeOpacity(title, opacity);
    mPopup.setSubtreeOpacity(fromPage, opacity);
    mPopup.setWidgetScale(fromPage, 1.f);
    mPopup.setWidgetPosition(fromPage, Vec2(0.f, 0.f));
    if (mConfig.pages == PopupLifeCycleConfig::Pages::kHomeOnly)
    {
        invokeMessageCallback(WidgetTree::widgetAt(mPopup.shownNode, fromPage),
                              Message(Path("set_prop/visible"), Value(1), 0));
        return;
    }
    mHooks.showPage(mPopup, fromPage);
    if (!mConfig.startPage) return;
    const Text start = mPopup.textAtOrDefault(Path("start_page"), Text("home"));
    // Any other start page, for example "lfo", becomes "menu/lfo" on top of home, so "out" leads
    // back to home.
    if (start == Text("home")) return;
    fromPage = Path("menu") + pathFromText(start);
    pageStack.push_back(fromPage);
    mPopup.setSubtreeOpacity(fromPage, opacity);
    mPopup.setWidgetScale(fromPage, 1.f);
    mPopup.setWidgetPosition(fromPage, Vec2(0.f, 0.f));
    mHooks.showPage(mPopup, fromPage);
}

void PopupLifeCycle::startMove(bool quick)
{
    // Kept before the fields take the destination, so the bounds cover both the old and the new
    // places.
    const Rect oldTargetBounds = targetBounds;
    const Rect oldContentBounds = contentBounds;
    quickMove = quick;
    glideDuration = quick ? kQuickGlideMs : kGlideMs;
    glideStart = targetPoint;
    glideEnd = moveTargetBounds.center();
    // The content stays drawn where it is now during the glide; this offset then springs to zero
    // in the settle phase.
    glideOffset = sub(contentRect.center(), moveContentBounds.center());
    const Vec2 d = sub(glideEnd, glideStart);
    // The bulge of the pointer's path: d = (6, 8) gives length 10, so 2.5 + 4 = 6.5 on y.
    glideArc = Vec2(0.f, length(d) * 0.25f + std::fabs(d.y()) * 0.5f);
    // A quick move keeps the tilt target of the move it interrupts.
    if (!quick) tiltTarget = popupSideDirectionX(floatSide, d) * 0.05f;
    tiltStart = tilt;
    tiltClock = -1;
    targetBounds = moveTargetBounds;
    setRect(mPopup, Path("target_bounds"), targetBounds);
    previousFloatSide = floatSide;
    // The float side blends from previousFloatSide to the new one as sideBlend goes from 0 to 1.
    sideBlend = 0.f;
    floatSide = moveFloatSide;
    contentBounds = moveContentBounds;
    setRect(mPopup, Path("content_bounds"), contentBounds);

    // Where the pointer passes at e = 0.5, the peak of the arc weight 4e(1 - e) in stepMove.
    const Vec2 arcMiddle = add(mul(add(glideStart, glideEnd), 0.5f), glideArc);
    const Rect targets = rectUnion(oldTargetBounds, targetBounds);
    const Rect contents = rectUnion(rectUnion(oldContentBounds, contentBounds),
                                    rectUnion(boxAround(arcMiddle, 1.f), contentRect));
    // Room for the spring's overshoot, plus the sine term for the corners swung by a tilt of 0.05,
    // plus 0.25.
    const float margin = springOvershoot(kSpringZeta) * length(glideOffset) +
                         std::sin(0.05f) *
                             std::max(contentBounds.width(), contentBounds.height()) * 0.5f +
                         0.25f;
    setBounds(grow(rectUnion(targets, contents), margin));

    showTargetDot = showPointer = showContent = true;
    movePhase = 0;
    mHooks.updateMoveButtons(fromPage);
}

void PopupLifeCycle::updateBounce(float x, const DrawContext& context)
{
    // Two hops per period. x = 0.3 gives p = 0.6 and m = (0.2)² = 0.04, the low point at p = 0.5
    // and the top at its ends.
    const float p = fraction(2.f * x);
    if (mConfig.ringPhase) ringPhase = p;
    const bool bounce = context.drawingProperties &&
                        context.drawingProperties->boolAt(Path("bounce_popups"), false);
    if (bounce)
    {
        const float m = (2.f * p - 1.f) * (2.f * p - 1.f);
        bounceOffset = Vec2(0.f, m);
        // A triangle wave of x, half a period out of step: the value in brackets stays within
        // ±0.25, so the rock stays within ±1/128 radian.
        const double fx = static_cast<double>(x) + 0.5;
        bounceAngle =
            static_cast<float>((std::fabs(fx - std::floor(fx) - 0.5) - 0.25) * 0.03125);
    }
    else
    {
        bounceOffset = Vec2(0.f, 0.f);
        bounceAngle = 0.f;
    }
}

float PopupLifeCycle::bouncePhase() const
{
    // Either the machine's own wrapping clock or the current state's clock, which "open" wraps in
    // stepState.
    const int clock =
        mConfig.bounceClock == PopupLifeCycleConfig::BounceClock::kOwn ? bounceClock : stateClock;
    return static_cast<float>(clock) / static_cast<float>(kBouncePeriodMs);
}

void PopupLifeCycle::fade()
{
    // An empty path fades the whole popup; otherwise only the page now shown fades.
    if (mConfig.pages == PopupLifeCycleConfig::Pages::kNone)
        mHooks.fadeContent(mPopup, Path(), opacity);
    else
        mHooks.fadeContent(mPopup, fromPage, opacity);
}

bool PopupLifeCycle::isReadyForInput() const
{
    const PopupState s = state();
    // "moving" counts as settled once the glide has ended and the content is only springing home.
    const bool settled = s == PopupState::kOpen || (s == PopupState::kMoving && movePhase == 1);
    return settled && pendingMessages.empty() && !animations.isRunning("menu_page") &&
           !animations.isRunning("menu_page2");
}

void PopupLifeCycle::rewriteStarPaths(MessageList& messages, const Path& target)
{
    const Symbol star = starSymbol();
    // In-place compaction: keep trails it, kept messages move down in order, and the tail is
    // erased.
    auto keep = messages.begin();
    for (auto it = messages.begin(); it != messages.end(); ++it)
    {
        const bool hasStar =
            std::find(it->address.begin(), it->address.end(), star) != it->address.end();
        if (hasStar)
        {
            // Dropped by not advancing keep.
            if (target.empty()) continue;
            it->address = substitutePathSymbol(it->address, star, target);
        }
        // Skipped when nothing was dropped yet, to avoid moving a message onto itself.
        if (keep != it) *keep = std::move(*it);
        ++keep;
    }
    messages.erase(keep, messages.end());
}

MessageList PopupLifeCycle::animate(int milliseconds, const DrawContext& context)
{
    mHooks.beforeClocks(milliseconds, context);

    // A clock of -1 stays stopped.
    if (stateClock >= 0) stateClock += milliseconds;
    if (mConfig.bounceClock == PopupLifeCycleConfig::BounceClock::kOwn)
    {
        bounceClock += milliseconds;
        // Wraps once per step: 3990 + 20 gives 10.
        if (bounceClock > kBouncePeriodMs) bounceClock -= kBouncePeriodMs;
    }
    if (mConfig.canMove && tiltClock >= 0)
    {
        tiltClock += milliseconds;
        // After the glide the tilt springs from its target back to 0 and stops once its decaying
        // envelope falls under 0.0005 rad; the clock then returns to -1, which stepMove waits for.
        const float t = static_cast<float>(tiltClock) / 1000.f;
        tilt = springOffset(tiltTarget, 0.f, t, kSpringOmega, kSpringZeta);
        if (springDecay(t, kSpringOmega, kSpringZeta) * std::fabs(tiltTarget) < 0.0005f)
        {
            tilt = 0.f;
            tiltClock = -1;
        }
    }

    mHooks.afterClocks(context);

    MessageList out;
    // Notices leave first, in the order they were queued, ahead of the children's messages.
    for (Message& m : pendingMessages)
        out.push_back(std::move(m));
    pendingMessages.clear();

    mHooks.animateChildren(mPopup, out, milliseconds, context);
    // Runs after the children have added theirs, so it reaches every outgoing message.
    if (mConfig.rewritesStarPaths) rewriteStarPaths(out, targetPath);

    // The area the popup covered since the last step: the parent view
    // repaints it with the popup's "bounds" after this step.
    const Rect covered = coverBoth(mCovered, Widget::getBoundsProperty(mPopup));
    // Recorded before stepState, whose setBounds changes are picked up through mCovered on the
    // next step.
    setRect(mPopup, previousBoundsPath(), covered);
    animations.tick(milliseconds);
    stepState(context);
    // Restarts the gathered area from the bounds this step ends with.
    mCovered = Widget::getBoundsProperty(mPopup);
    // A closing's last frame still repaints: the old bounds are in covered; on the step after it
    // covered is empty and the popup stays clean.
    if (state() != PopupState::kClosed || !isEmpty(covered)) mPopup.setDirty(true);
    return out;
}

void PopupLifeCycle::stepState(const DrawContext& context)
{
    const float clock = static_cast<float>(stateClock);
    switch (state())
    {
    case PopupState::kPreOpen:
        // The ring runs from 1 down to 0 over the hold: 500 ms gives 0.75.
        if (mConfig.ringPhase) ringPhase = 1.f - clamp01(clock / kHoldMs);
        if (stateClock > kHoldMs) setState(PopupState::kOpening);
        break;
    case PopupState::kOpening:
    {
        // Clamped at 1: 125 ms gives u = 0.5 and easeOut 0.75.
        const float u = std::min(clock, static_cast<float>(kOpenMs)) / kOpenMs;
        opacity = easeOut(u);
        scale = easeOut(u);
        const float t = clock / 1000.f;
        if (mConfig.openingMotion == PopupLifeCycleConfig::OpeningMotion::kSpring)
            contentRect = moved(contentBounds, springOffset2(openOffset, Vec2(0.f, 0.f), t,
                                                             kSpringOmega, kSpringZeta));
        else
            contentRect = moved(contentBounds, mul(openOffset, 1.f - easeOut(u)));
        mHooks.layoutContent(contentRect);
        fade();
        updateBounce(bouncePhase(), context);
        // Past kOpenMs a spring that has not settled keeps "opening" going at full opacity and
        // scale.
        if (stateClock <= kOpenMs) break;
        if (mConfig.openingMotion == PopupLifeCycleConfig::OpeningMotion::kSpring)
        {
            // Settled when the decay envelope times the travel falls under 1/64 grid unit.
            if (springDecay(t, kSpringOmega, kSpringZeta) * length(openOffset) >= kSettleAmplitude)
                break;
            contentRect = contentBounds;
            mHooks.layoutContent(contentRect);
        }
        setState(PopupState::kOpen);
        break;
    }
    case PopupState::kOpen:
        // Keeps the clock in one bounce period; it started at kOpenMs when "open" was entered.
        if (mConfig.bounceClock == PopupLifeCycleConfig::BounceClock::kStateClock &&
            stateClock > kBouncePeriodMs)
            stateClock -= kBouncePeriodMs;
        updateBounce(bouncePhase(), context);
        break;
    case PopupState::kMoving:
        if (mConfig.canMove)
        {
            stepMove();
            updateBounce(bouncePhase(), context);
        }
        break;
    case PopupState::kClosing:
    {
        const float u = std::min(clock, static_cast<float>(kCloseMs)) / kCloseMs;
        // At u = 0.5, e = 0.25: opacity 0.75, scale 1.0625 and a quarter of the drift.
        const float e = easeIn(u);
        opacity = 1.f - e;
        contentRect = moved(contentBounds, mul(closeDrift, e));
        scale = 1.f + 0.25f * e;
        mHooks.layoutContent(contentRect);
        fade();
        if (stateClock > kCloseMs) setState(PopupState::kClosed);
        break;
    }
    case PopupState::kCancel:
        // Linear fade: 125 ms gives 0.5.
        if (mConfig.cancelFadesDot) opacity = 1.f - clock / kCancelMs;
        if (stateClock > kCancelMs) setState(PopupState::kClosed);
        break;
    case PopupState::kClosed:
    case PopupState::kOther:
        break;
    }
}

void PopupLifeCycle::stepMove()
{
    // Glide: the pointer eases along the straight line plus the arc, weighted 4e(1 - e), which is
    // 0 at both ends and 1 at e = 0.5.
    if (movePhase == 0)
    {
        const float u = static_cast<float>(std::min(stateClock, glideDuration)) /
                        static_cast<float>(glideDuration);
        const float e = easeOut(u);
        targetPoint = add(add(glideStart, mul(sub(glideEnd, glideStart), e)),
                          mul(glideArc, 4.f * e * (1.f - e)));
        sideBlend = e;
        tilt = tiltStart + (tiltTarget - tiltStart) * e;
        // The content is held at the place it had when the move began.
        contentRect = moved(contentBounds, glideOffset);
        if (stateClock >= glideDuration)
        {
            targetPoint = glideEnd;
            pointBox = boxAround(glideEnd, 1.f);
            sideBlend = 1.f;
            tilt = tiltTarget;
            // Starts the tilt spring in animate and restarts the state clock for the settle phase.
            tiltClock = 0;
            movePhase = 1;
            stateClock = 0;
        }
        return;
    }
    const float t = static_cast<float>(stateClock) / 1000.f;
    contentRect = moved(contentBounds,
                        springOffset2(glideOffset, Vec2(0.f, 0.f), t, kSpringOmega, kSpringZeta));
    mHooks.layoutContent(contentRect);
    // "open" comes only when both the content spring and the tilt spring have settled.
    if (springDecay(t, kSpringOmega, kSpringZeta) * length(glideOffset) < kSettleAmplitude &&
        tiltClock < 0)
    {
        contentRect = contentBounds;
        mHooks.layoutContent(contentRect);
        // The bounds shrink to the rest boxes plus 0.25, while mCovered keeps the wider move
        // bounds for one more repaint.
        setBounds(grow(rectUnion(targetBounds, contentBounds), 0.25f));
        setState(PopupState::kOpen);
    }
}

void PopupLifeCycle::goToPage(const Path& page)
{
    slideVector = Vec2(0.f, 0.f);
    // Before the first opening the stack is empty: the slide starts from no page.
    fromPage = pageStack.empty() ? Path() : pageStack.back();
    Path name;
    if (page == outPath())
    {
        // "out" with at most one page stacked does nothing, so the bottom page is never popped.
        if (pageStack.size() < 2) return;
        // The last element of the page left, or the page as given; centreOnAction takes it with
        // the content size and writes slideVector.
        name = pageStack.back().tail();
        pageStack.pop_back();
        toPage = pageStack.back();
        slideForward = false;
    }
    else
    {
        name = page;
        toPage = Path("menu") + page;
        pageStack.push_back(toPage);
        slideForward = true;
    }
    WidgetTree::subtreeAt(mPopup.shownNode, Path())
        .centreOnAction(name, Vec2(contentBounds.width(), contentBounds.height()), slideVector);

    // The first stage moves the old page out in 83 ms; its end callback shows the new page and
    // starts the second stage.
    animations.slotAt("menu_page") = std::make_unique<Animation>(
        kPageOutMs,
        [this](float a) {
            // Forward, the old page grows to 1/0.25 = 4 while fading out; backward it shrinks to
            // 1/1.75 ≈ 0.57.
            const float s = slideForward ? 1.f / (1.f - 0.75f * a) : 1.f / (1.f + 0.75f * a);
            mPopup.setWidgetScale(fromPage, s);
            mPopup.setSubtreeOpacity(fromPage, 1.f - a);
            mPopup.setWidgetPosition(fromPage, mul(slideVector, slideForward ? -a : a));
        },
        [this]() {
            mHooks.showPage(mPopup, toPage);
            if (Animation* next = animations.find("menu_page2")) next->running = true;
        },
        false, true);
    animations.slotAt("menu_page2") = std::make_unique<Animation>(
        kPageInMs,
        [this](float c) {
            // h goes from 1 to 0: forward the new page grows from about 0.57 to 1, backward it
            // shrinks from 4 to 1, sliding in from slideVector.
            const float h = 1.f - cubicOut(c);
            const float s = slideForward ? 1.f / (1.f + 0.75f * h) : 1.f / (1.f - 0.75f * h);
            mPopup.setWidgetScale(toPage, s);
            mPopup.setSubtreeOpacity(toPage, c);
            mPopup.setWidgetPosition(toPage, mul(slideVector, slideForward ? h : -h));
        },
        [this]() { fromPage = toPage; }, false, false);
}

void PopupLifeCycle::flashWidget(const Path& path)
{
    // With the flag, the flash targets the top page as its fromPage, whatever a slide left there.
    if (mConfig.flashTakesTopPage && !pageStack.empty()) fromPage = pageStack.back();
    Widget* target = WidgetTree::widgetAt(mPopup.shownNode, path);
    if (!target) return;
    flashFrom = Widget::getBoundsProperty(*target);
    // Grown by a quarter of its height: height 2 gives a margin of 0.5.
    flashTo = grow(flashFrom, flashFrom.height() * 0.25f);
    if (Widget* panel = WidgetTree::widgetAt(mPopup.shownNode, flashPanelPath()))
    {
        Widget::setBoundsProperty(*panel, flashFrom);
        panel->setBoolProperty(Path("enabled"), true);
        panel->dirty = true;
    }
    animations.slotAt("flash_panel") = std::make_unique<Animation>(
        kFlashMs,
        [this](float c) {
            // Looked up again at every step rather than kept as a pointer.
            Widget* panel = WidgetTree::widgetAt(mPopup.shownNode, flashPanelPath());
            if (!panel) return;
            // Cubic fade of alpha: c = 0.5 gives 0.125.
            const float fade = (1.f - c) * (1.f - c) * (1.f - c);
            panel->setProperty(Path("color"), Value({0.88f, 0.94f, 1.f, fade}));
            Widget::setBoundsProperty(*panel, lerp(flashFrom, flashTo, c));
            panel->dirty = true;
        },
        [this]() {
            if (Widget* panel = WidgetTree::widgetAt(mPopup.shownNode, flashPanelPath()))
            {
                panel->setBoolProperty(Path("enabled"), false);
                panel->dirty = true;
            }
            // With flashCloses, pressing a control closes the popup once its flash has ended.
            if (mConfig.flashCloses) setState(PopupState::kClosing);
        },
        false, true);
}

} // namespace kq
