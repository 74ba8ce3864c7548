#pragma once

// The message popup ("message_popup"): one short text, wrapped over several
// lines, in a box next to a target area of the editor, with a close button in
// its top right corner. The product view makes one and drives it with
// "set_prop" messages ("message", "text_color", "target_bounds",
// "float_side", "content_bounds", "state") and "do/close" or "do/move_out";
// it answers "do/popup_closed" once it has closed.
//
// It runs the shared popup life cycle with the message popup's differences:
// nothing painted while a press is held, an eased opening, no move, a cancel
// that fades the target dot, a shadow round the box, and the pointer and dot
// only with "popup_tail".
//
// Children: "title" with "title/close", "menu" with "menu/home" holding the
// label "menu/home/message". Messages, events, frames and the drawing are
// kq::PopupView's: dot and pointer (with "popup_tail"), shadow, box with the
// text, outline.
//
// [main-thread] every operation; no locks.

#include <initializer_list>
#include <vector>

#include "core/messages/Message.h"
#include "core/values/Geometry.h"
#include "gui/popups/lifecycle/PopupView.h"

class PopupMessage : public kq::PopupView
{
public:
    // "state" is set to "closed" and "content_size" to {0, 0, 4.5, 1.75}
    // whatever the list holds.
    PopupMessage(kq::WidgetTree* node, const std::vector<kq::NamedValue>& properties);
    PopupMessage(kq::WidgetTree* node, std::initializer_list<kq::NamedValue> properties);
    ~PopupMessage() override;

    // Places the children for a content box; only its size counts.
    void layoutMessage(const kq::Rect& content);

protected:
    // "do/move_out" (PopupView takes "do/close").
    void handleOwnCommand(kq::Symbol what, const kq::Message& message,
                       kq::MessageList* replies) override;
    // "message" and "text_color" go to the label.
    void handleOwnProperty(kq::Symbol key, const kq::Message& message) override;

private:
    void layoutContent(const kq::Rect& content) override { layoutMessage(content); }
};
