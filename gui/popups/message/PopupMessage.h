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
// label "menu/home/message".
//
// [main-thread] every operation; no locks.

#include <initializer_list>
#include <vector>

#include "core/messages/Message.h"
#include "core/values/Geometry.h"
#include "gui/framework/popups/PopupThemeCache.h"
#include "gui/framework/widgets/View.h"
#include "gui/popups/lifecycle/PopupLifeCycle.h"
#include "gui/popups/lifecycle/PopupLifeCycleHooks.h"

class PopupMessage : public kq::View, private kq::PopupLifeCycleHooks
{
public:
    // "state" is set to "closed" and "content_size" to {0, 0, 4.5, 1.75}
    // whatever the list holds.
    PopupMessage(kq::WidgetTree* node, const std::vector<kq::NamedValue>& properties);
    PopupMessage(kq::WidgetTree* node, std::initializer_list<kq::NamedValue> properties);
    ~PopupMessage() override;

    // "do/close", "do/move_out", the controller's "set_prop" messages (the
    // text and its colour go to the label); other verbs, and an empty
    // address, are passed to the replies. Then stored as Widget does, "state"
    // excepted.
    void handleMessage(kq::Message message, kq::MessageList* replies) override;
    // By state (the shared popup routing); the close button's "do/close"
    // comes back through handleMessage.
    kq::MessageList processGUIEvent(const kq::GUICoordinates& coordinates, kq::GUIEvent event,
                                    kq::DrawContext context) override;
    kq::MessageList animate(int milliseconds, kq::DrawContext context) override;
    void resize(kq::DrawContext context) override;
    // Dot and pointer (with "popup_tail"), shadow, box with the text, outline,
    // in the popup's copy of the theme.
    void draw(kq::DrawContext context) override;
    void drawBackground(kq::DrawContext context, kq::Rect areaInPixels) override;

    // Places the children for a content box; only its size counts.
    void layoutMessage(const kq::Rect& content);

    kq::PopupLifeCycle& lifeCycle() { return life; }
    const kq::PopupLifeCycle& lifeCycle() const { return life; }

private:
    void layoutContent(const kq::Rect& content) override { layoutMessage(content); }

    kq::PopupLifeCycle life;
    kq::PopupThemeCache themeCache;
};
