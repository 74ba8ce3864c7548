#pragma once

// One popup request as the widget that wants a popup sends it, in pieces
// ("do/set_popup_widget", "do/set_popup_prop/<key>", "do/request_popup"),
// assembled by ParamPopupController. Moved, never copied: the source is left
// an empty request. [main-thread]

#include "core/messages/Message.h"
#include "core/text/Path.h"
#include "core/text/Symbol.h"
#include "core/values/Value.h"

struct PopupControllerState
{
    PopupControllerState() = default;
    PopupControllerState(const PopupControllerState&) = delete;
    PopupControllerState& operator=(const PopupControllerState&) = delete;
    PopupControllerState(PopupControllerState&& other) noexcept { *this = std::move(other); }
    PopupControllerState& operator=(PopupControllerState&& other) noexcept
    {
        if (this == &other) return *this;
        popupPath = other.popupPath;
        openNow = other.openNow;
        modalParam = other.modalParam;
        targetBounds = std::move(other.targetBounds);
        targetClickPosition = std::move(other.targetClickPosition);
        popupSize = std::move(other.popupSize);
        floatSide = other.floatSide;
        messages = std::move(other.messages);
        other.clear();
        return *this;
    }

    // Back to the empty request.
    void clear()
    {
        popupPath = kq::Path();
        openNow = false;
        modalParam = kq::Path();
        targetBounds = kq::Value();
        targetClickPosition = kq::Value();
        popupSize = kq::Value();
        floatSide = kq::Symbol("undefined");
        messages.clear();
    }

    kq::Path popupPath;           // the popup to open ("param_popup", ...); empty: no request
    bool openNow{false};          // false: the popup waits in "pre_open" for its hold delay
    kq::Path modalParam;          // the parameter the popup is for
    kq::Value targetBounds;       // the requesting widget's rectangle, grid units
    kq::Value targetClickPosition; // kept with the request; not used
    kq::Value popupSize;          // the content's size (float array x, y, w, h)
    kq::Symbol floatSide{"undefined"}; // side of the target the popup floats on
    kq::MessageList messages;     // delivered to the popup when it opens, in order
};
