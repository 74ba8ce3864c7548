#pragma once

// The parameter popup ("param_popup"): floats next to one parameter widget of
// the editor (its target) and offers, for that parameter, a menu of pages: its
// own LFO, its MIDI-learn assignment, its lock, and a number keypad. The
// product view makes one, as a child of its root view, and drives it with
// "set_prop" and "do" messages; it answers only with the lists it returns.
//
// The page widgets name the target's parameters with paths that start with
// "*" ("*/lfo/rate", "*" for the number field); every "*" of an address that
// leaves the popup is replaced by the target path. With no target set, such
// messages are not sent at all.
//
// Children (paths relative to the popup): "title" (back, close and two move
// buttons), "menu" with the pages "menu/home", "menu/lfo", "menu/learn",
// "menu/locks", "menu/number", and "flash_panel". Messages, events, frames and
// the drawing are kq::PopupView's: ring, pointer, dot, content with the pages,
// outline.
//
// [main-thread] every operation; no locks.

#include <array>
#include <initializer_list>
#include <vector>

#include "core/messages/Message.h"
#include "core/text/Path.h"
#include "core/text/Symbol.h"
#include "core/values/Geometry.h"
#include "gui/popups/keypad/NumberKeypad.h"
#include "gui/popups/lifecycle/PopupView.h"

namespace kq
{

struct GridCell;

class PopupParamUtils : public PopupView
{
public:
    // "show_extras" (default true) decides whether the home page has a locks
    // button. "state" is set to "closed" and "content_size" to {0, 0, 2.25,
    // 2.25} whatever the list holds.
    PopupParamUtils(WidgetTree* node, const std::vector<NamedValue>& properties);
    PopupParamUtils(WidgetTree* node, std::initializer_list<NamedValue> properties);
    ~PopupParamUtils() override;

    // Every visible widget of the popup at any depth, then the popup itself.
    void setDirty(bool d) override;

    // Places every child for a content box; only its width and height count.
    void layoutPages(const Rect& content);
    // Makes the page (a path such as "menu/lfo") the only visible page.
    void showPage(const Path& page);
    // The title's move buttons for the page's move category.
    void updateMoveButtons(const Path& page) override;
    // A home button is enabled unless every parameter widget of its page is
    // disabled.
    void enablePageButtons();
    // One keypad key ("7", "point", "enter", ...): edits the field's text; on
    // "enter" replies "set_param" followed by the target path, flags 3.
    void handleKey(Symbol key, MessageList* replies);

    const NumberKeypad& numberKeypad() const { return keypad; }

    // The keypad's keys in grid cells: 4 columns, 4 rows.
    static const std::array<GridCell, 15>& keypadCells();

protected:
    // Commands ("do/..."; PopupView takes "do/close").
    void handleOwnCommand(Symbol what, const Message& message, MessageList* replies) override;
    // Parameter changes are forwarded to the replies.
    void handleParam(const Message& message, MessageList* replies) override;
    // A new "target" resets the keypad.
    void handleOwnProperty(Symbol key, const Message& message) override;
    // "learn_source_menu/..." goes to the learn page's source list and is
    // then forwarded without its first element.
    bool handleOtherMessage(const Message& message, MessageList* replies) override;
    // The pages' dials take the theme's colours.
    void prepareDrawing(const PropertyTree& theme, PopupColours& colours) override;

private:
    // Life-cycle hooks.
    void layoutContent(const Rect& content) override;
    void showPage(View& popup, const Path& page) override;
    void beforeClocks(int milliseconds, const DrawContext& context) override;
    void afterClocks(const DrawContext& context) override;

    void buildChildren();
    void addKeypadButton(const Text& name, const Text& label, const Text& action);
    void followTargetValue();

    bool showExtras = true;
    bool resizePending = false;
    Vec2 lastViewSize;
    NumberKeypad keypad;
};

} // namespace kq
