#pragma once

// The operations through which kq::PopupLifeCycle reaches the parts of a popup
// that differ from popup to popup: the layout of its content, its pages, the
// fading of its content and its own steps of the frame. A popup implements
// them and hands itself to its life cycle. [main-thread]

#include "core/messages/Message.h"
#include "core/text/Path.h"
#include "core/values/Geometry.h"
#include "gui/framework/drawing/DrawContext.h"
#include "gui/popups/lifecycle/PopupState.h"

namespace kq
{

class View;

class PopupLifeCycleHooks
{
public:
    virtual ~PopupLifeCycleHooks() = default;

    // Places the children for the content box as drawn now; only its width
    // and height count (children are laid out relative to its top left).
    virtual void layoutContent(const Rect& content) = 0;

    // Makes the page the only visible page. The base does what every popup
    // with a menu does: kq::updateMenuTitleButtons.
    virtual void showPage(View& popup, const Path& page);
    // The move buttons for the page, at the start of a move. The base does
    // nothing.
    virtual void updateMoveButtons(const Path& page);
    // The content's opacity while it fades in or out. The base gives it to
    // every widget below "title" and below the page (setSubtreeOpacity); the
    // page is empty for a popup without pages.
    virtual void fadeContent(View& popup, const Path& page, float opacity);

    // After the shared entry actions of a state the machine entered.
    virtual void enteredState(PopupState state);

    // The popup's own steps of a frame: before the clocks advance (a pending
    // resize), and after the clocks and before the notices are collected
    // (pages that follow parameter values).
    virtual void beforeClocks(int milliseconds, const DrawContext& context);
    virtual void afterClocks(const DrawContext& context);
    // The animation walk: the base animates every visible child directly below
    // the popup and appends their messages.
    virtual void animateChildren(View& popup, MessageList& out, int milliseconds,
                                 const DrawContext& context);
};

} // namespace kq
