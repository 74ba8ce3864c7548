#pragma once

// What sets one popup's life cycle apart from the others: the table of
// differences between the parameter popup, the message popup, the tree picker
// and the files popup, as data read by kq::PopupLifeCycle (motion, pages,
// notices) and by the popups' shared drawing and event routing (pointer, dot,
// shadow, events outside "open"). Plain constant data. [thread-safe]

namespace kq
{

struct PopupLifeCycleConfig
{
    // How the content box travels from the target point to its place while
    // "opening".
    enum class OpeningMotion
    {
        // A damped spring (20 per second, damping 0.9) from the target point;
        // "open" once 250 ms have passed and the spring's remaining amplitude
        // is below 1/64 grid unit.
        kSpring,
        // An easeOut slide over 250 ms; "open" at the first step after 250 ms.
        kEased,
    };
    // Which clock drives the idle bounce.
    enum class BounceClock
    {
        kOwn,        // a clock of its own that wraps at 4000 ms
        kStateClock, // the state clock, wrapped at 4000 ms while "open"
    };
    // How the popup's pages are handled.
    enum class Pages
    {
        kNone,     // no pages ("title" and pages are not touched)
        kHomeOnly, // "menu/home" shown on opening, no stack, no slides
        kStack,    // the page stack with its two-stage slide
    };

    // "pre_open": the side of the square round the target point that is the
    // popup's "bounds"; whether the hold ring is painted; the opacity.
    float preOpenBoxSide = 1.f;
    bool preOpenHoldRing = true;
    float preOpenOpacity = 1.f;

    // "opening".
    OpeningMotion openingMotion = OpeningMotion::kSpring;
    // The "bounds" margin round target and content also holds the spring's
    // overshoot (springOvershoot × the travel + 0.25); otherwise 0.25.
    bool openingMarginHoldsOvershoot = true;
    // Entering "opening" sets the scale to 1 (it is eased from 0 by the steps).
    bool openingResetsScale = false;
    // The hold ring stays on from "opening" on (its ripple follows the bounce).
    bool holdRing = true;

    // The idle bounce; whether it also drives a ring phase.
    BounceClock bounceClock = BounceClock::kOwn;
    bool ringPhase = true;

    // "moving": a glide and settle to another target; otherwise "moving" is a
    // state without entry actions.
    bool canMove = true;

    // Pages: the stack; "start_page" honoured on opening; a flash first takes
    // the top of the stack as the current page; a flash ends by closing.
    Pages pages = Pages::kStack;
    bool startPage = true;
    bool flashTakesTopPage = false;
    bool flashCloses = false;
    // Opening starts the stack afresh with the home page; otherwise home is
    // stacked over the pages an earlier opening left.
    bool openingClearsPageStack = false;

    // "cancel": the target dot stays on and fades out linearly over 250 ms;
    // otherwise nothing is painted.
    bool cancelFadesDot = false;

    // "closed": "number_entry" is cleared; the opacity left behind.
    bool closedClearsNumberEntry = true;
    float closedOpacity = 0.f;

    // Every "*" element of the addresses the children return is replaced by
    // the target path.
    bool rewritesStarPaths = true;

    // Drawing: "popup_tail" when absent; the pointer and the dot fade as the
    // target sinks into the box (else they show only while the target lies
    // outside it); the dot's radius is the pixels per unit divided by this
    // (0: no dot); the dot blinks with the bounce; a shadow round the box; a
    // pointer at all.
    bool defaultPopupTail = true;
    bool tailFadesInside = true;
    int dotRadiusDivisor = 16;
    bool dotBlinks = true;
    bool shadow = false;
    bool pointer = true;
    // The order of those layers: the dot under the pointer (else the pointer
    // under the dot); the shadow over the dot and the pointer (else under
    // them), so the box's shadow falls on the pointer's base.
    bool dotUnderPointer = false;
    bool shadowOverTail = false;

    // Events: while "moving" every event is taken ("ack"); otherwise events
    // outside "open", "opening" and "closing" are left alone.
    bool movingTakesEvents = true;

    // The four popups of the editor.
    static PopupLifeCycleConfig paramPopup();
    static PopupLifeCycleConfig messagePopup();
    static PopupLifeCycleConfig treePicker();
    static PopupLifeCycleConfig filesPopup();
};

} // namespace kq
