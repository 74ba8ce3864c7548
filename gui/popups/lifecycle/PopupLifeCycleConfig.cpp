/*
 * Builds the four kinds of popup life-cycle settings as plain values. The parameter popup takes
 * every default member initializer unchanged. The other three start from those defaults and
 * overwrite the fields where they differ. The result is handed to the popup's life cycle when the
 * popup is built, so a change here affects only that one kind of popup.
 */
#include "gui/popups/lifecycle/PopupLifeCycleConfig.h"

namespace kq
{

PopupLifeCycleConfig PopupLifeCycleConfig::paramPopup()
{
    // The parameter popup is the reference case: spring opening, hold ring, its own bounce clock,
    // the page stack with a start page, star-path rewriting, and a pointer with a blinking dot.
    return PopupLifeCycleConfig{};
}

PopupLifeCycleConfig PopupLifeCycleConfig::messagePopup()
{
    PopupLifeCycleConfig c;
    // While a press is held, the bounds are a half-unit square round the target, with opacity 0
    // and no hold ring, so nothing of the popup shows before it opens.
    c.preOpenBoxSide = 0.5f;
    c.preOpenHoldRing = false;
    c.preOpenOpacity = 0.f;
    c.openingMotion = OpeningMotion::kEased;
    c.openingMarginHoldsOvershoot = false;
    c.openingResetsScale = true;
    c.holdRing = false;
    c.bounceClock = BounceClock::kStateClock;
    c.ringPhase = false;
    c.canMove = false;
    c.pages = Pages::kHomeOnly;
    c.startPage = false;
    c.cancelFadesDot = true;
    c.closedClearsNumberEntry = false;
    c.rewritesStarPaths = false;
    c.defaultPopupTail = false;
    c.tailFadesInside = false;
    // The dot radius is pixels per unit divided by 24. At 48 pixels per unit that gives 2 pixels,
    // against 3 with the default divisor of 16.
    c.dotRadiusDivisor = 24;
    c.dotBlinks = false;
    c.shadow = true;
    c.dotUnderPointer = true;
    c.shadowOverTail = true;
    c.movingTakesEvents = false;
    return c;
}

PopupLifeCycleConfig PopupLifeCycleConfig::treePicker()
{
    PopupLifeCycleConfig c;
    c.preOpenBoxSide = 2.f;
    c.preOpenHoldRing = false;
    c.preOpenOpacity = 1.f;
    c.openingMotion = OpeningMotion::kEased;
    c.openingMarginHoldsOvershoot = false;
    c.openingResetsScale = true;
    c.holdRing = false;
    c.bounceClock = BounceClock::kStateClock;
    c.ringPhase = false;
    c.canMove = false;
    c.pages = Pages::kNone;
    c.startPage = false;
    c.closedClearsNumberEntry = false;
    // The tree picker is left fully opaque after closing; the other popups keep the default of 0.
    c.closedOpacity = 1.f;
    c.rewritesStarPaths = false;
    c.defaultPopupTail = false;
    c.tailFadesInside = false;
    // 0 means no target dot is drawn. With pointer also false, the tree picker paints neither
    // marker.
    c.dotRadiusDivisor = 0;
    c.dotBlinks = false;
    c.pointer = false;
    c.movingTakesEvents = false;
    return c;
}

PopupLifeCycleConfig PopupLifeCycleConfig::filesPopup()
{
    PopupLifeCycleConfig c;
    c.preOpenBoxSide = 2.f;
    c.preOpenHoldRing = false;
    c.preOpenOpacity = 0.f;
    c.openingMotion = OpeningMotion::kEased;
    c.openingMarginHoldsOvershoot = false;
    c.openingResetsScale = true;
    c.holdRing = false;
    c.bounceClock = BounceClock::kStateClock;
    c.ringPhase = false;
    c.canMove = false;
    c.pages = Pages::kStack;
    c.startPage = false;
    // A flash first makes the top of the page stack the current page, and the popup closes when
    // the flash ends.
    c.flashTakesTopPage = true;
    c.flashCloses = true;
    c.cancelFadesDot = true;
    c.closedClearsNumberEntry = false;
    // Of the three non-default popups, only this one has the "*" elements of its children's
    // addresses replaced by the target path.
    c.rewritesStarPaths = true;
    c.defaultPopupTail = false;
    c.tailFadesInside = false;
    c.dotRadiusDivisor = 24;
    c.dotBlinks = false;
    c.shadow = true;
    c.dotUnderPointer = true;
    c.movingTakesEvents = false;
    return c;
}

} // namespace kq
