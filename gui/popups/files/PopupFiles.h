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
// {0, 0, 4.5, 1.75}), "popup_tail", and those of every popup. Messages,
// events, frames and the drawing are kq::PopupView's: shadow, pointer and dot
// (with "popup_tail"), panel with the pages, outline.
//
// [main-thread] every operation; no locks.

#include <initializer_list>
#include <vector>

#include "core/messages/Message.h"
#include "core/text/Path.h"
#include "core/values/Geometry.h"
#include "gui/popups/lifecycle/PopupView.h"

namespace kq
{

class PopupFiles : public PopupView
{
public:
    PopupFiles(WidgetTree* node, const std::vector<NamedValue>& properties);
    PopupFiles(WidgetTree* node, std::initializer_list<NamedValue> properties);
    ~PopupFiles() override;

    // Places every child for a panel of the content's size.
    void layoutPages(const Rect& content);

    // The save page's question for a patch path ("a/b.kqpreset" gives
    // "Save over “a/b”?").
    static Text saveQuestion(const Text& patchPath);

protected:
    // The commands and their replies (PopupView takes "do/close").
    void handleOwnCommand(Symbol what, const Message& message, MessageList* replies) override;
    // "set_param" for "current_patch": the save question.
    void handleParam(const Message& message, MessageList* replies) override;

private:
    void layoutContent(const Rect& content) override { layoutPages(content); }
    void buildChildren();
    void addConfirmationPage(const char* page, const char* question, const char* confirm,
                             const char* cancel);
};

} // namespace kq
