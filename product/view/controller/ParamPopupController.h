#pragma once

// Opens, closes, moves and re-targets the editor's popups. Widgets never open
// a popup: they send a short run of request messages that the view hands to
// this controller, which assembles them into a request, weighs it against the
// popup in use and drives that popup through its states ("pre_open",
// "opening", "open", "moving", "closing", "cancel", "closed") with "set_prop"
// messages; the popups report "do/popup_closed" and "do/popup_moved" back.
// For the parameter popup it also points the popup's "*" widgets at the
// parameter the popup serves (the modal parameter) and moves the open popup
// to the next or previous parameter of a category.
//
// It reaches popups and widgets only by path through the app view's widget
// tree, and the engine only through its main-thread parameter tree (read
// only). Every message it sends carries flags 0.
// [main-thread] every operation.

#include <utility>
#include <vector>

#include "core/messages/Message.h"
#include "core/params/ParameterTree.h"
#include "core/text/Path.h"
#include "core/text/Symbol.h"
#include "core/text/Text.h"
#include "core/values/Geometry.h"
#include "core/values/Value.h"
#include "gui/framework/app/AppView.h"
#include "gui/framework/events/GUIEvent.h"
#include "gui/framework/widgets/Widget.h"
#include "product/view/controller/PopupControllerState.h"

// "pre_open", "opening", "open" and "moving": the popup is on screen for its request.
bool isPopupShowingState(kq::Symbol state);

class ParamPopupController
{
public:
    ParamPopupController() = default;
    ParamPopupController(const ParamPopupController&) = delete;
    ParamPopupController& operator=(const ParamPopupController&) = delete;

    // ---- assembling a request ----

    // "do/set_popup_widget": the popup to open, a '/'-separated path.
    void setPopupWidget(const kq::Text& popupPathText);
    // "do/set_popup_prop/<key>": "modal_param", "target_bounds",
    // "target_click_position", "popup_size" and "float_side" fill the request;
    // any other key becomes a "set_prop/<key>" message for the popup.
    void setPopupProp(kq::Symbol key, kq::Value value);
    // A ready message for the popup when it opens.
    void addRequestMessage(kq::Message message);
    // "do/request_popup": completes the pending request and opens, toggles,
    // queues or drops it against the popup in use.
    void requestPopup(bool openNow);

    // ---- reports and user actions ----

    // "do/cancel_popup": a popup still waiting in "pre_open" is cancelled and
    // a queued request that was not open-now is dropped.
    void cancelRequest();
    // Drops a queued request that waits for a hold delay.
    void dropDelayedRequest();
    // "do/popup_closed": forgets the popup (unless the report is stale, the
    // popup not "closed"), stops MIDI learn and opens the queued request.
    void onPopupClosed();
    // "do/popup_moved": the finished move's category, the empty symbol when no
    // move was under way.
    kq::Symbol onPopupMoved();
    // "do/move_popup_next" (+1) and "do/move_popup_previous" (-1): true when a
    // move to the neighbouring parameter of the category was started.
    bool movePopup(int direction, kq::Symbol category);
    // Every "down" (position in grid units of the main view), before the
    // widgets see it: an open popup clicked outside its content starts closing
    // and its target is remembered, so the same click does not reopen it.
    void closeOnOutsideClick(const kq::GUIEvent& event);

    // ---- parts, public for the view and for tests ----

    void openRequest(PopupControllerState request);
    void bindModalWidgets();
    void updateMoveButtons();
    // The neighbouring parameter of the category in navigationOrder, wrapping
    // around, never the current one; empty when none.
    kq::Path findNeighbourParam(const kq::Path& current, int direction, kq::Symbol category) const;
    // The popup-triggering widget of a parameter among the main view's direct
    // children: (exact: "param" equals it, knowing: knowsParam met first).
    std::pair<kq::Widget*, kq::Widget*> findParamWidget(const kq::Path& param) const;
    // The engine's description whose "name" is the text, byte for byte.
    const kq::ParameterDescription* findEngineDescription(const kq::Text& name) const;

    // The popup in use, null when none or gone from the tree.
    kq::Widget* currentPopup() const;

    // ---- fields ----

    kq::Vec2 viewSize{0.f, 0.f}; // grid units of the main view
    kq::Path popupPath;          // the popup in use; empty when none
    kq::Path modalParam;         // the parameter the popup in use serves
    kq::Path requestedParam;     // the parameter of the last opened request
    kq::AppView* appView{nullptr};                  // not owned
    const kq::ParameterTree* engineParams{nullptr}; // the engine's main-thread tree; not owned
    kq::Value popupTargetBounds;  // of the popup in use
    kq::Value closedTargetBounds; // of a popup an outside click has just closed
    PopupControllerState pending; // the request being assembled
    PopupControllerState queued;  // waits for the popup in use to close
    std::vector<kq::Path> navigationOrder;
    kq::Path moveTarget; // empty when no move is under way
    kq::Symbol moveCategory;
    kq::Value moveIndicatorColor;

private:
    // Back to no popup in use: paths, move and the modal-parameter index emptied.
    void forgetPopup();
    kq::Widget* widgetAt(const kq::Path& path) const;
    void sendToPopup(kq::Widget* popup, const kq::Path& address, kq::Value value) const;
    kq::Rect placementBounds() const;
};
