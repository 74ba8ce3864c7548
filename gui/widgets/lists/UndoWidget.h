#pragma once

// The editor's undo/redo control: an undo arrow at the top, a strip of history
// glyphs in the middle and a redo arrow at the bottom. The engine owns the
// history; this widget sends it gesture commands ("do/undo_gesture",
// "do/redo_gesture", "do/request_history") and animates its replies
// ("do/history_state", "do/history_push", "do/history_mark",
// "do/history_pop", "do/history_redo", float arrays of counts and flags).
// [main-thread] every operation; no locks.

#include <deque>
#include <initializer_list>
#include <vector>

#include "nanovg.h"

#include "core/messages/Message.h"
#include "core/values/Geometry.h"
#include "gui/framework/motion/KineticScroller.h"
#include "gui/framework/widgets/Widget.h"

class UndoWidget : public kq::Widget
{
public:
    // One engine reply waiting to be animated.
    struct HistoryEvent
    {
        enum Kind
        {
            kPush = 0,
            kUndoReply = 1,
            kRedoReply = 2,
            kMark = 3,
        };
        int kind{kPush};
        bool flag{false}; // push: the new state was saved to a file
        int total{0};     // undo count + redo count after the event
    };

    // Slots visible in the strip.
    static constexpr int kSlots = 6;
    // Length of one animation phase with a single event queued, ms.
    static constexpr int kPhaseMs = 125;
    // Shortest phase while a backlog plays, ms.
    static constexpr int kMinPhaseMs = 40;
    // Gestures unanswered this long are forgotten, ms.
    static constexpr int kReplyTimeoutMs = 1000;

    explicit UndoWidget(std::initializer_list<kq::NamedValue> properties = {});
    explicit UndoWidget(const std::vector<kq::NamedValue>& properties);

    // "do/history_*" from the engine; "set_param" and "set_prop" as the base.
    // Never replies.
    void handleMessage(kq::Message message, kq::MessageList* replies) override;
    kq::MessageList processGUIEvent(const kq::GUICoordinates& coordinates, kq::GUIEvent event,
                                    kq::DrawContext context) override;
    kq::MessageList animate(int milliseconds, kq::DrawContext context) override;
    void resize(kq::DrawContext context) override;
    void draw(kq::DrawContext context) override;

    // The first slot shown for a cursor v over n states (in states; may be
    // fractional): v below 0 scrolls the window left of the first state, v past
    // n scrolls it past the last.
    static float windowStart(float v, int n);

    // Engine replies waiting to be animated, oldest first.
    std::deque<HistoryEvent> events;
    int undoCount{0};             // states before the cursor, as last reported
    int redoCount{0};             // states after the cursor
    std::vector<bool> marks;      // per state, oldest first: saved to a file
    int droppedCount{0};          // states dropped from the front since the last full report
    kq::KineticScroller scroller; // the cursor the user steers (clamped, one state per wheel step)
    int sentIndex{0};             // cursor index the sent gestures lead to
    int pendingGestures{0};       // gestures sent, reply not arrived
    int pendingTime{0};           // ms since the last reply while gestures are pending
    int ignoreReplies{0};         // undo/redo replies to skip (they answer scroll gestures)
    int animKind{0};              // 0 none, 1 one phase, 2 glide then grow
    int animClock{0};             // ms into the current phase
    int animDuration{kPhaseMs};   // phase length, ms
    int animEventKind{0};         // HistoryEvent::Kind being animated
    int animIndex{0};             // state whose glyph grows in (push)
    float animFrom{0.f};          // cursor positions of the glide
    float animTo{0.f};
    bool requested{false};        // the first "do/request_history" went out
    bool undoPressed{false};      // the pointer went down on that arrow and has not left it
    bool redoPressed{false};
    bool reRequested{false};      // a repair request went out after a count mismatch
    kq::Rect undoArea, redoArea, strip; // grid units relative to the widget's origin

private:
    void init();
    int stateCount() const { return undoCount + redoCount; }
    bool isScrolling() const;
    bool animatesCursor() const;
    void setCounts(float undo, float redo);
    void queueEvent(int kind, bool flag);
    void removeReplyEvents();
    void resetCursor();
    void sendGestures(kq::MessageList& out);
    void stepGesture(kq::MessageList& out, int direction);
    void startNextEvent();
    void runAnimation(int milliseconds);

    struct Colors
    {
        NVGcolor main;
        NVGcolor dim;
    };
    Colors colors(const kq::DrawContext& context) const;
    void drawArrow(NVGcontext* vg, const kq::Rect& rect, bool pointingLeft, float size,
                   NVGcolor color) const;
    void drawHistoryGlyph(NVGcontext* vg, const kq::Rect& stripPixels, kq::Vec2 centre, float size,
                          bool saved, float split, const Colors& c) const;
    static void drawMarkGlyph(NVGcontext* vg, kq::Vec2 centre, float size, bool saved);
};
