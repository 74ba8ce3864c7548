#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/values/Value.h"
#include "gui/framework/widgets/Widget.h"
#include "product/panels/patcher/PatchCord.h"

// The patch-cord editor: one widget over the strip between the two rows of
// module sections. It draws the cords joining the jack widgets registered with
// it (input jacks: modulation sources; output jacks: destinations), lets the
// user draw, select, re-plug and delete cords, and exchanges the routing with
// the engine as one value, the matrix of "patcher_matrix".
//
// Matrix: a blob of exactly 512 bytes, 64 little-endian 64-bit words; bit j of
// word i joins input jack i + 1 to output jack j + 1. Only a matrix from the
// processor (flag 4) rebuilds the cords; the Patcher sends its own from
// animate when the routing changed, with the gesture flags of the drag that
// changed it (1 first change, 0 later ones, 2 after the release, 3 a change
// outside any drag).
//
// Positions are grid units relative to the Patcher's top-left corner; pointer
// positions arrive in view grid units and are made local by subtracting the
// x and y of "bounds".
//
// Properties: "bounds", "enabled" (1; 0 passes pointer events on, while
// "do/drag" from the jacks still draws new cords), "color" (background; a theme
// key or RGBA, default the theme's "panel_bg"). Jacks are read for "bounds",
// "color" and "cord_color" and written "hilight" and "hilight_color".
// The Patcher never owns its jacks: the widget tree does. [main-thread]
class Patcher : public kq::Widget
{
public:
    static constexpr int kMaxJacks = 64;
    static constexpr size_t kMatrixBytes = kMaxJacks * sizeof(uint64_t);
    using Matrix = std::array<uint64_t, kMaxJacks>;

    enum class DragMode
    {
        none,
        marquee,
        inputEnds,
        outputEnds,
    };

    Patcher(std::initializer_list<kq::NamedValue> properties = {});
    explicit Patcher(const std::vector<kq::NamedValue>& properties);
    ~Patcher() override;

    // "set_param/patcher_matrix": a 512-byte blob with flag 4 rebuilds the
    // cords; anything else under that address is ignored and not stored.
    // "do/delete_selected", "do/drag" (the new-cord gesture sent by the input
    // jacks: a float array x, y in view grid units; flags 1 press, 2 release,
    // others a move). Other "do" messages are ignored; "set_param" and
    // "set_prop" are stored as by every widget. Never replies.
    void handleMessage(kq::Message message, kq::MessageList* replies) override;
    // Writes "Patcher ins:<n> outs:<m>" with the jack vector sizes to standard
    // output; adds no parameter description.
    void setupParams() override;
    // While "enabled": one "ack" for every event (so the rest of a gesture comes
    // here), pressing, dragging and releasing cord ends and the marquee.
    // Disabled: nothing, no reply.
    kq::MessageList processGUIEvent(const kq::GUICoordinates& coordinates, kq::GUIEvent event,
                                    kq::DrawContext context) override;
    // At most one "set_param/patcher_matrix" a call, only when the routing changed.
    kq::MessageList animate(int milliseconds, kq::DrawContext context) override;
    void draw(kq::DrawContext context) override;
    // Strokes and fills only, no scissor of its own.
    bool drawsExactlyUnderAnyScissor() const override { return true; }

    // Registers jack n (1 ... 64; the caller rejects others) under entry n - 1,
    // growing the vector with null entries as needed and replacing any earlier
    // widget. A null widget unregisters the number.
    void setInputWidget(int n, kq::Widget* widget);
    void setOutputWidget(int n, kq::Widget* widget);

    // The routing of every cord whose two ends are plugged, unique or not.
    Matrix matrixWords() const;
    // The matrix as the 512-byte blob that "patcher_matrix" carries.
    static kq::Value matrixValue(const Matrix& words);
    // The words of a 512-byte blob; false (words untouched) for any other value.
    static bool readMatrix(const kq::Value& value, Matrix& words);

    // The cord's index in cords, -1 when it is not there.
    int indexOf(const PatchCord* cord) const;

    // Front first: new cords and cords picked by a click go to the front; among
    // cords drawn alike the front one is drawn last (on top).
    std::vector<std::unique_ptr<PatchCord>> cords;
    // Cords whose end a press on the Patcher is moving.
    std::vector<PatchCord*> grabbedCords;
    // Entry n - 1 is jack n; numbers never registered are null.
    std::vector<kq::Widget*> inputJacks;
    std::vector<kq::Widget*> outputJacks;
    // The cord being drawn out of an input jack.
    PatchCord* newCord{nullptr};
    kq::Vec2 anchorPoint;  // first corner of the marquee
    kq::Vec2 currentPoint; // the latest press on empty space or on a cord end, or drag
    // Where the press that grabbed cord ends was.
    kq::Vec2 grabPoint;
    int hoverOutput{-1}; // output jack under the free end of newCord
    bool matrixChanged{false};
    DragMode dragMode{DragMode::none};
    bool newCordDragging{false};
    // A matrix with flag 1 was sent and its closing message is still due.
    bool gestureOpen{false};

    // Geometry and lookups (local grid units).
    kq::Vec2 jackAnchor(const kq::Widget& jack) const;
    int inputJackAt(kq::Vec2 p) const;
    int outputJackAt(kq::Vec2 p) const;
    void layoutCord(PatchCord& cord) const;
    // Moves the cord's ends to the jack indices a and b; true when both are
    // plugged and no other cord joined the same jacks.
    bool setCordEnds(PatchCord& cord, int a, int b);

private:
    void rebuild(const Matrix& words);
    void dragNewCord(kq::Vec2 p, int flags);
    void startCord(int input, kq::Vec2 p);
    kq::Value sourceColor(const PatchCord& cord) const;
    void clearSelection();
    void clearHilights();
    void mouseDown(kq::Vec2 p, bool shift);
    void mouseDrag(kq::Vec2 p, bool shift);
    void mouseUp();
    void deleteSelected();
    // Deletes the cord and forgets every reference to it.
    void deleteCord(PatchCord* cord);
    // Deletes the hidden cords joining input a to output b when no visible
    // cord joins them, so no routing stays that the editor does not show.
    void dropHiddenDuplicates(int a, int b);
    void moveToFront(PatchCord* cord);
    kq::Vec2 localPoint(kq::Vec2 viewPoint) const;
    kq::Widget* inputJack(int index) const;
    kq::Widget* outputJack(int index) const;
    // Jacks are marked dirty only when the value changes.
    void setHilight(kq::Widget* jack, bool on);
    void setHilightColor(kq::Widget* jack, const kq::Value& color);

    void updateCordColors(const kq::DrawContext& context);
    void drawCord(const kq::DrawContext& context, const PatchCord& cord) const;
    void drawCordEnds(const kq::DrawContext& context, const PatchCord& cord) const;
    void drawCordEndGlow(const kq::DrawContext& context, const PatchCord& cord) const;
    void strokeCordPath(const kq::DrawContext& context, const std::vector<kq::Vec2>& points) const;

    // The pairs the grabbed cords joined when they were grabbed.
    std::vector<std::pair<int, int>> mGrabbedPairs;
};
