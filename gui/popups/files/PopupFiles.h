#pragma once

// The popup of the current patch's file commands ("files_popup"): a title bar
// (back, close) and four pages: "menu/home" with save, save as, save +1, copy,
// paste and revert, and the confirmation pages "menu/save", "menu/paste" and
// "menu/revert". It does no file work: every command leaves it as a "do"
// message in the list it returns. A command that flashes its button closes
// the popup when the flash ends (250 ms).
//
// Save asks first: "do/save" replies "do/send_current_file_path" and slides to
// the save page, whose question is filled when the answer arrives as
// "set_param/current_patch/..." ("Save over “name”?", the name without its
// extension, folders kept).
//
// Properties: "param" ("current_patch"), "state", "content_size" (set to
// {0, 0, 4.5, 1.75}), "popup_tail", and those of every popup.
//
// [main-thread] every operation; no locks.

#include <initializer_list>
#include <vector>

#include "core/messages/Message.h"
#include "core/text/Path.h"
#include "core/values/Geometry.h"
#include "gui/framework/popups/PopupThemeCache.h"
#include "gui/framework/widgets/View.h"
#include "gui/popups/lifecycle/PopupLifeCycle.h"
#include "gui/popups/lifecycle/PopupLifeCycleHooks.h"

namespace kq
{

class PopupFiles : public View, private PopupLifeCycleHooks
{
public:
    PopupFiles(WidgetTree* node, const std::vector<NamedValue>& properties);
    PopupFiles(WidgetTree* node, std::initializer_list<NamedValue> properties);
    ~PopupFiles() override;

    // The commands and their replies, "set_param" for "current_patch" (the
    // save question), the controller's "set_prop" messages; other verbs, and
    // an empty address, pass to the replies. Then stored as Widget does,
    // "state" excepted.
    void handleMessage(Message message, MessageList* replies) override;
    // By state (the shared popup routing); the buttons' commands come back
    // through handleMessage.
    MessageList processGUIEvent(const GUICoordinates& coordinates, GUIEvent event,
                                DrawContext context) override;
    MessageList animate(int milliseconds, DrawContext context) override;
    void resize(DrawContext context) override;
    // Shadow, pointer and dot (with "popup_tail"), panel with the pages,
    // outline, in the popup's copy of the theme.
    void draw(DrawContext context) override;
    void drawBackground(DrawContext context, Rect areaInPixels) override;

    // Places every child for a panel of the content's size.
    void layoutPages(const Rect& content);

    // The save page's question for a patch path ("a/b.kqpreset" gives
    // "Save over “a/b”?").
    static Text saveQuestion(const Text& patchPath);

    PopupLifeCycle& lifeCycle() { return life; }
    const PopupLifeCycle& lifeCycle() const { return life; }

private:
    void layoutContent(const Rect& content) override { layoutPages(content); }
    void buildChildren();
    void addConfirmationPage(const char* page, const char* question, const char* confirm,
                             const char* cancel);

    PopupLifeCycle life;
    PopupThemeCache themeCache;
};

} // namespace kq
