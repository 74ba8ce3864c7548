#pragma once

#include <vector>

#include "core/text/TextPath.h"
#include "gui/framework/motion/KineticState.h"
#include "gui/framework/widgets/Widget.h"

namespace kq
{
class FileCollection;
}

// A one-level browser over a file collection: a header with a back button and
// the shown folder's path, and below it a scrolling list of that folder's
// entries, folders and files together in the collection's order. A click on a
// folder enters it, a click on a file picks it as the value of the "param"
// parameter ("view/set_param/<param>", the file's path below the collection
// root joined with '/', flags 3), the back button leaves the folder. A value
// of the parameter arriving as "set_param" opens the folder holding the file,
// scrolls its row into view and marks it with a dot.
//
// Properties: "param", "enabled" (true), "has_scroll" (true), "text_size"
// (0.125 grid units; rows are 1.4 and the header 1.65 text sizes high), "font"
// ("d_din"), "opacity" (1), "stroke_width" (theme "common_stroke_width"),
// "draw_background" (false), "draw_border" (false), "missing_folder_text"
// ("folder not found"). Writes "at_root" (1 at the collection root, else 0).
// Commands: "do/go_out" leaves the folder, "do/set_folder" with a '/'-joined
// text shows that folder.
//
// The collection is not owned; its owner calls setupParams after every rescan.
// Names are shown cleaned (stray bytes as U+FFFD), long ones cut with an
// ellipsis; a file row keeps the file's real path, so a pick names the file
// as it is on disk. [main-thread] no locks.
class TreeView : public kq::Widget
{
public:
    // A label fitted to a width at one font setting; refitted only when they
    // change, so that drawing a list that scrolls allocates nothing.
    struct FittedLabel
    {
        kq::Text full;  // composed (combining marks joined), cleaned
        kq::Text shown; // full, or cut with an ellipsis
        float width{-1.f};
        float size{-1.f};
        int font{-1};
    };

    struct Row
    {
        // From the collection root: the folders' keys, and for a file the real
        // names of its path (the same unless a name is not well-formed UTF-8);
        // a file's last element keeps its extension.
        kq::TextPath path;
        // The entry holds no file.
        bool isFolder{false};
        // rowLabel of the row, fitted by drawing.
        FittedLabel label;
    };

    // In grid units.
    struct Metrics
    {
        float width{0.f};
        float height{0.f};
        float rowHeight{0.f};
        float headerHeight{0.f};
        float contentHeight{0.f};
        float maxScroll{0.f};
        bool hasScroll{false};
        float listWidth{0.f};  // less the scroll bar when there is one
        float listHeight{0.f}; // height below the header
        float thumbHeight{0.f};
    };

    static constexpr float kScrollBarWidth = 0.25f;

    explicit TreeView(const std::vector<kq::NamedValue>& properties);
    TreeView(std::initializer_list<kq::NamedValue> properties);
    ~TreeView() override;

    void handleMessage(kq::Message message, kq::MessageList* replies) override;
    void setCollection(kq::FileCollection* collection) override;
    // Rebuilds the rows of the shown folder, sets "at_root" and scrolls to the
    // value's row; adds no parameter description.
    void setupParams() override;
    kq::MessageList processGUIEvent(const kq::GUICoordinates& coordinates, kq::GUIEvent event,
                                kq::DrawContext context) override;
    kq::MessageList animate(int milliseconds, kq::DrawContext context) override;
    void draw(kq::DrawContext context) override;

    Metrics getMetrics() const;
    // Shows another folder (from the top of its list); an equal path changes
    // nothing.
    void setFolder(const kq::TextPath& folder);
    // Shows the parent folder with the folder just left centred; false at the
    // root.
    bool goOut();
    // The first row matching the path lies wholly inside the list.
    bool isItemVisible(const kq::TextPath& path) const;
    // Centres the first row matching the path (clamped to the scroll range).
    void scrollToItem(const kq::TextPath& path);

    const std::vector<Row>& getRows() const { return rows; }
    const kq::TextPath& getFolderPath() const { return folderPath; }
    const kq::TextPath& getValuePath() const { return valuePath; }
    float getScroll() const { return scroll; }
    bool isAtRoot() const { return atRoot; }
    // The shown folder (or the root) is not in the collection: its lines say so.
    bool isFolderMissing() const { return folderMissing; }
    // The row marked as the value, -1 for none.
    int getMarkedRow() const { return markedRow; }
    const kq::KineticState& getKinetic() const { return kinetic; }

    // The label of a row: its last element cleaned, a file's without its
    // extension (drawing cuts it with an ellipsis when it is too wide).
    static kq::Text rowLabel(const Row& row);

private:
    void buildRows(const kq::TextPath& folder);
    // Index of the first row matching the path (names compared cleaned, the
    // last element without its extension), or -1.
    int findRow(const kq::TextPath& path) const;
    void applyScroll(float pixelDelta, const Metrics& m, float pixelsPerUnit);
    // The thumb's top in grid units of the widget (with the rubber band).
    float thumbTop(const Metrics& m, float pixelsPerUnit) const;
    int rowAt(const Metrics& m, float localY) const;
    kq::MessageList wheel(const kq::GUIEvent& event, const Metrics& m, float pixelsPerUnit);
    void stopScrolling();

    kq::TextPath valuePath;
    kq::TextPath folderPath;
    bool atRoot{true};
    kq::FileCollection* collection{nullptr};
    std::vector<Row> rows;
    float scroll{0.f};
    bool hasScroll{false};
    kq::KineticState kinetic;
    int wheelCountdown{-1};
    bool listPressed{false};
    bool thumbPressed{false};
    bool backPressed{false};
    int pressedRow{-1};
    bool rowHighlighted{false};
    kq::Vec2 dragStart{0.f, 0.f};
    float dragStartScroll{0.f};
    FittedLabel title; // "/" and the folder path
    bool folderMissing{false};
    bool rootMissing{false};
    int markedRow{-1};
};
