#pragma once

// Shows one item of a list between two bracket marks and sets one parameter
// from the chosen item. The items come from the "listitems" of a list
// parameter's description, from a kq::FileCollection (the value is the file's
// path text), or from "do/add_item" / "do/clear_items" messages. The user steps
// with the brackets, clicks the middle (or asks for the "popup"), drags the
// column with kinetic scrolling, or turns the wheel.
//
// Value messages leave only at a gesture's begin and end, and at most one
// changed value per 250 ms (sendValue): a begin or end that comes sooner waits
// for animate, and a begin and an end that wait together leave as one message
// with flags 3.
//
// The model, the messages and animate are in ItemChooser.cpp; gestures, layout
// and drawing in ItemChooserGestures.cpp.
// [main-thread] every operation; no locks.

#include <initializer_list>
#include <vector>

#include "core/messages/Message.h"
#include "core/text/Text.h"
#include "core/values/Geometry.h"
#include "core/values/Value.h"
#include "gui/framework/motion/KineticScroller.h"
#include "gui/framework/widgets/Widget.h"
#include "gui/widgets/kit/LockBadge.h"
#include "gui/widgets/kit/PopupHoldGesture.h"

namespace kq
{
class FileCollection;
}

class ItemChooser : public kq::Widget
{
public:
    struct Item
    {
        kq::Text label;
        // Undefined for "listitems" items; the label's text for collection
        // items; the message's value for added items.
        kq::Value value;
    };

    static constexpr int kThrottleMs = 250;    // least time between two changed values
    static constexpr int kInsertMs = 200;      // insertion animation
    static constexpr float kDragScale = -0.01f; // items per view pixel of drag (100 px per item)
    static constexpr float kClickTolerance = 4.f; // logical pixels

    explicit ItemChooser(std::initializer_list<kq::NamedValue> properties = {});
    explicit ItemChooser(const std::vector<kq::NamedValue>& properties);

    // Builds a chooser in storage the caller owns (sized and aligned for an
    // ItemChooser); the caller destroys it with ~ItemChooser().
    static ItemChooser* initInPlace(void* storage, const std::vector<kq::NamedValue>& properties);

    // Produces no replies: its value messages wait in the outbox for animate.
    void handleMessage(kq::Message message, kq::MessageList* replies) override;
    // Takes effect at the next setupParams. The collection is not owned and
    // must outlive the chooser.
    void setCollection(kq::FileCollection* newCollection) override;
    void setupParams() override;
    kq::MessageList processGUIEvent(const kq::GUICoordinates& coordinates, kq::GUIEvent event,
                                    kq::DrawContext context) override;
    kq::MessageList animate(int milliseconds, kq::DrawContext context) override;
    void resize(kq::DrawContext context) override;
    void draw(kq::DrawContext context) override;
    bool drawsExactlyUnderAnyScissor() const override { return true; }

    // ---- the model ----
    int count() const { return static_cast<int>(items.size()); }
    int index() const { return scroller.index; }
    float position() const { return scroller.position; }
    // The item the index names, clamped into the list (the scroller may hand
    // out one past the end, and "do/clear_items" can empty the list under an
    // index); null for an empty list or index -1.
    const Item* currentItem() const;
    // The parameter's normalized value through the projection, rounded to the
    // nearest item (halves away from zero) and clamped to the list; 0 when empty.
    int indexFromParam() const;
    // After the index changed: stores the chosen value in the parameter copy.
    void setParamFromIndex();
    // The value the chooser sends for its current state (see currentItem for
    // indices outside the list).
    kq::Value currentValue() const;
    // After the list changed: the description becomes a list of count() items.
    void describeList();
    // Selects the item named by the value's text; one that names none is shown as
    // text with index -1.
    void showValue(const kq::Value& value, bool snap);
    // The first item whose label names the same path as the text, file
    // extensions of the last elements ignored; -1 when none.
    int findItem(const kq::Text& text) const;
    // Inserts in label order (or queues while an insertion runs); false when an
    // equal item is already there.
    bool addItem(const Item& item);
    // The throttle: every gesture value goes through here.
    void sendValue(kq::MessageList& out, const kq::Value& value, int flags);
    void flushValue(kq::MessageList& out);
    // Steps by n items (wrapping) and slides the column there.
    void stepBy(kq::MessageList& out, int n);

    // ---- members ----
    bool pressedMiddle{false};
    bool pressedLeft{false};
    bool pressedRight{false};
    kq::Rect leftBracket;   // pixels of the local drawing rectangle
    kq::Rect rightBracket;
    kq::Vec2 pixelPosition; // top-left corner in view pixels (whole pixels)
    kq::Rect layoutRect;    // local drawing rectangle of the last layout
    kq::PopupHoldGesture hold;   // press-and-hold popup ("trigger_popup")
    kq::LockBadgeState lockBadge; // lock badge gesture ("locked")
    float lastDragY{0.f};   // view pixels
    kq::Vec2 pressPoint;    // logical pixels
    std::vector<Item> items;
    std::vector<Item> queuedItems; // added while an insertion animation runs
    kq::FileCollection* collection{nullptr};
    bool hasCollection{false};
    kq::Text shownText{"default"}; // a collection value that names no item
    bool overrideOn{false};
    kq::Text overrideText;
    int insertMsLeft{0};
    float insertFrom{0.f};
    int insertIndex{-1};     // -1: no insertion animation
    float insertProgress{1.f};
    kq::KineticScroller scroller; // index -1: none; position in items
    kq::MessageList outbox;       // made by handleMessage, returned by the next animate
    int msSinceChange{kThrottleMs};
    bool sendPending{false};
    int pendingFlags{0};
    kq::Value pendingValue;
    kq::Value lastSentValue;

private:
    void init();
    kq::Path setParamAddress() const;
    bool sendsValuesFromList() const;
    void addMessageItem(const kq::Message& message);
    void setOverride(const kq::Value& value);

    // Gestures (ItemChooserGestures.cpp).
    struct HitZones
    {
        bool inLeft{false}, inRight{false}, inStrip{false};
    };
    void layOut(const kq::DrawContext& context);
    HitZones hitZones(const kq::GUICoordinates& coordinates, kq::Vec2 p) const;
    void processPopupGesture(kq::MessageList& out, const kq::GUICoordinates& coordinates,
                             const kq::GUIEvent& event);
    void requestPopup(kq::MessageList& out, kq::Vec2 p) const;
    kq::Text displayLabel(const kq::Text& label) const;
    // Press-and-hold popup ("trigger_popup") and lock badge ("locked").
    bool triggersPopup() const;
    void beginHold(kq::MessageList& out, const kq::GUICoordinates& coordinates,
                   const kq::GUIEvent& event);
    void dragHold(kq::MessageList& out, const kq::GUICoordinates& coordinates, kq::Vec2 p);
    bool endHold(kq::MessageList& out, const kq::GUIEvent& event, bool inside);
    bool lockedGesture(kq::MessageList& out, const kq::DrawContext& context,
                       const kq::GUIEvent& event);
    void drawBadge(const kq::DrawContext& context, const kq::Rect& localRect);
};
