#pragma once

// The frame shared by the editor's settings popups: a panel with rounded
// corners and a soft shadow that floats over the main view, a title bar with
// back (optional) and close buttons, a "menu" of pages starting at
// "menu/home", setting rows (ItemChooser with a caption below), and the
// "flash_panel" that lights up behind a row to confirm a command.
//
// The parameter-popup controller opens, closes and places a settings popup
// with "set_prop" messages ("target", "target_bounds", "content_bounds",
// "bounds", "state", "float_side"), taken as kq::PopupView takes them; the
// popup answers "do/popup_closed" once per closing, from the next animate.
// Its rows' "set_param" messages and any message it does not own go up
// through the reply list unchanged.
//
// It runs the shared popup life cycle (kq::PopupLifeCycle) with the settings
// differences (settingsLifeCycleConfig): nothing painted while a press is
// held on the 2 x 2 box round the target, an eased 250 ms opening, no move,
// no pointer or dot, a shadow, the page stack, and a flash that first takes
// the top of the stack as the current page.
//
// A concrete popup builds its pages and rows between buildFrame() and
// finishFrame() (the flash panel is built last), lays out its rows in
// layoutRows, and takes its own "do" verbs in handleCommand.
//
// [main-thread] every operation; no locks.

#include <initializer_list>
#include <vector>

#include "core/messages/Message.h"
#include "core/text/Path.h"
#include "core/text/Symbol.h"
#include "core/values/Geometry.h"
#include "core/values/PropertyTree.h"
#include "gui/popups/lifecycle/PopupLifeCycleConfig.h"
#include "gui/popups/lifecycle/PopupView.h"

class SettingsPopupFrame : public kq::PopupView
{
public:
    // Height of the title bar and side of its buttons, grid units.
    static constexpr float kTitleHeight = 0.375f;
    // Width of a row's caption, grid units.
    static constexpr float kCaptionWidth = 0.5f;

    // The life-cycle differences every settings popup shares.
    static kq::PopupLifeCycleConfig settingsLifeCycleConfig();

    // "state" is set to "closed"; "content_size" is the concrete popup's
    // (set after this constructor, replacing any in the list).
    SettingsPopupFrame(kq::WidgetTree* node, const std::vector<kq::NamedValue>& properties);
    ~SettingsPopupFrame() override;

    void setCollection(kq::FileCollection*) override {}

    // Starts a page change to "menu" + page, or back one page for "out".
    void goToPage(const kq::Path& page) { life.goToPage(page); }
    // Flashes the flash panel over the widget at the path (below the popup).
    void flashPanel(const kq::Path& widget) { life.flashWidget(widget); }
    // Places every widget for a content box; only its width and height count.
    void layoutContent(const kq::Rect& content) override;

protected:
    // "do/back" and "do/update_paths" when the popup has a back button, else
    // the concrete popup's handleCommand (PopupView takes "do/close").
    void handleOwnCommand(kq::Symbol what, const kq::Message& message,
                       kq::MessageList* replies) override;
    // "set_param" messages are copied to the replies (and then stored).
    void handleParam(const kq::Message& message, kq::MessageList* replies) override;
    // themeForDrawing.
    void prepareDrawing(const kq::PropertyTree& theme, kq::PopupColours& colours) override;

    // "title" (with "title/back" when withBack, and "title/close"), "menu"
    // and "menu/home".
    void buildFrame(bool withBack);
    // A further page view "menu/<name>", hidden until the stack shows it.
    void addPage(const char* name);
    // A setting row at the path (below the popup) working on the parameter,
    // with its caption at the path whose last element has "_label" appended.
    void addRow(const kq::Path& row, const char* param, const char* caption);
    // The caption of a widget that is not a setting row (a dial), placed
    // under it as a row's caption is.
    void addCaption(const kq::Path& row, const char* caption);
    // "flash_panel"; built after every other widget.
    void finishFrame();

    // The concrete popup's rows, separators and margins for the content size
    // (w, h); the frame has placed the title and the pages.
    virtual void layoutRows(float w, float h) = 0;
    // The concrete popup's own "do" commands (the whole message, "do" first);
    // false when the command is not one of them.
    virtual bool handleCommand(const kq::Message& command, kq::MessageList* replies) = 0;
    // Called at every draw of the popup while it is not "closed", with the
    // popup's copy of the theme, before anything is drawn with it; the base
    // does nothing.
    virtual void themeForDrawing(const kq::PropertyTree&) {}

    // Places the row's caption under the row's bounds.
    void placeCaption(const kq::Path& row);

private:
    void beforeClocks(int milliseconds, const kq::DrawContext& context) override;

    std::vector<kq::Path> pages;
    std::vector<kq::Path> rows;
    bool hasBack = false;
    bool layoutPending = false;
    kq::Vec2 lastViewSize;
};
