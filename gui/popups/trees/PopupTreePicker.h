#pragma once

// A popup that picks one file of a file collection from a folder-by-folder
// list: a framed paper panel with a close box holding one TreeView, "tree".
// The product view makes two ("preset_tree_popup" for "current_patch" over
// "presets", "scales_tree_popup" for "scale_file" over "scales") and drives
// them with "set_prop" messages (target, content box, collection, state).
//
// Entering "pre_open" asks for a fresh scan ("do/update_collection" with the
// collection's name, on the next frame) and rebuilds the listing. A pick
// leaves the picker as the tree made it: "view/set_param" followed by the
// "param" path, the file's path below the collection root as text, flags 3;
// the picker stays open. The tree's "do/go_in" and "do/go_out" stay inside.
//
// Properties: "param", "collection", "state", "content_size" (set to
// {0, 0, 4, 6}), and those of every popup. Messages, frames and the drawing
// are kq::PopupView's: paper with the tree, outline, close box; no pointer,
// dot or shadow.
//
// [main-thread] every operation; no locks.

#include <initializer_list>
#include <vector>

#include "core/messages/Message.h"
#include "core/text/Path.h"
#include "core/values/Geometry.h"
#include "gui/popups/lifecycle/PopupView.h"

class TreeView;

namespace kq
{

class PopupTreePicker : public PopupView
{
public:
    // The side of the close box in the panel's top right corner, grid units.
    static constexpr float kCloseBoxSide = 0.33f;

    PopupTreePicker(WidgetTree* node, const std::vector<NamedValue>& properties);
    PopupTreePicker(WidgetTree* node, std::initializer_list<NamedValue> properties);
    ~PopupTreePicker() override;

    void setCollection(FileCollection* collection) override;
    // The tree rebuilds its listing; no parameter description is added.
    void setupParams() override;
    // By state; in "open" the close box, then the tree. The tree's messages
    // come back through handleMessage.
    MessageList processGUIEvent(const GUICoordinates& coordinates, GUIEvent event,
                                DrawContext context) override;

    // The child "tree", or null when it is gone.
    TreeView* tree() const;
    bool isClosePressed() const { return closePressed; }
    const Path& getCollectionName() const { return collectionName; }

protected:
    // "do/move_out": up one folder, or closing at the top (PopupView takes
    // "do/close").
    void handleOwnCommand(Symbol what, const Message& message, MessageList* replies) override;
    // "set_param" for the picker's parameter goes to the tree.
    void handleParam(const Message& message, MessageList* replies) override;
    // "collection".
    void handleOwnProperty(Symbol key, const Message& message) override;
    // The outline and the close glyph fade with the picker's "opacity".
    void prepareDrawing(const PropertyTree& theme, PopupColours& colours) override;
    // The close box.
    void drawOverFrame(const DrawContext& context, const PopupColours& colours) override;

private:
    void layoutContent(const Rect& content) override;
    void fadeContent(View& popup, const Path& page, float opacity) override;
    void enteredState(PopupState state) override;
    void sendToTree(const Message& message) const;

    bool closePressed{false};
    Path collectionName;
};

} // namespace kq
