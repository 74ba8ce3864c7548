// UndoWidget: the engine's history messages, gestures on the arrows and the
// wheel, the reply animation and its backlog timing, and where the strip's
// glyphs and the arrows are drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "gui/widgets/lists/UndoWidget.h"
#include "tests/support/drawing/RecordingNanoVG.h"

using namespace kq;
using kq::test::RecordedCall;
using kq::test::RecordingNanoVG;

namespace
{

// The engine's side of the conversation, built the way synth/engine's
// UndoHistory sends it: "do/history_push" [marked, entries, 0],
// "do/history_pop" [cursor, redo], "do/history_redo" [marked, cursor, redo],
// "do/history_mark" [cursor, redo], "do/history_state" [cursor, redo, marks...].
// An undo or redo with nothing to do sends nothing.
struct FakeHistory
{
    std::deque<bool> marks; // per entry: saved
    int cursor = 0;
    size_t maxEntries = 200;

    Message state() const
    {
        std::vector<float> f{float(cursor), float(marks.size() - cursor)};
        for (bool m : marks)
            f.push_back(m ? 1.f : 0.f);
        return Message(Path("do/history_state"), Value(f), Message::kProcessorUpdate);
    }
    Message push(bool saved)
    {
        marks.resize(static_cast<size_t>(cursor));
        marks.push_back(saved);
        while (marks.size() > maxEntries)
            marks.pop_front();
        cursor = static_cast<int>(marks.size());
        return Message(Path("do/history_push"), Value({saved ? 1.f : 0.f, float(marks.size()), 0.f}),
                       Message::kProcessorUpdate);
    }
    Message mark()
    {
        if (cursor > 0) marks[static_cast<size_t>(cursor - 1)] = true;
        return Message(Path("do/history_mark"), Value({float(cursor), float(marks.size() - cursor)}),
                       Message::kProcessorUpdate);
    }
    // The engine's answer to one of the widget's messages, if any.
    std::vector<Message> answer(const Message& m)
    {
        std::vector<Message> out;
        if (m.address == Path("do/request_history")) out.push_back(state());
        if (m.address == Path("do/undo_gesture") && cursor > 0)
        {
            --cursor;
            out.push_back(Message(Path("do/history_pop"),
                                  Value({float(cursor), float(marks.size() - cursor)}), 4));
        }
        if (m.address == Path("do/redo_gesture") && cursor < int(marks.size()))
        {
            const bool saved = marks[static_cast<size_t>(cursor)];
            ++cursor;
            out.push_back(Message(Path("do/history_redo"),
                                  Value({saved ? 1.f : 0.f, float(cursor), float(marks.size() - cursor)}),
                                  4));
        }
        return out;
    }
};

// 40 pixels per grid unit; the widget is 3 × 2 units at (1, 1): undo arrow
// 120 × 20 px at the top, strip 120 × 40 px, redo arrow 120 × 20 px.
constexpr float kUnit = 40.f;

GUIEvent pointer(const char* type, float x, float y, double time = 1.0)
{
    GUIEvent e;
    e.type = Symbol(type);
    e.position = Vec2(x, y);
    e.time = time;
    return e;
}

GUIEvent wheel(float notches, double time = 1.0)
{
    GUIEvent e = pointer("scroll", 2.5f, 2.f, time);
    e.delta = Vec2(0.f, notches);
    return e;
}

int countOf(const MessageList& list, const char* address)
{
    int n = 0;
    for (const Message& m : list)
        if (m.address == Path(address)) ++n;
    return n;
}

class UndoWidgetTest : public ::testing::Test
{
protected:
    UndoWidget widget{{"bounds", Value({1.f, 1.f, 3.f, 2.f})}, {"stroke_width", 0.025f}};
    FakeHistory engine;
    DrawContext context;

    void SetUp() override
    {
        context.coordinates.pixelsPerGridUnit = kUnit;
        widget.resize(context);
    }

    // Hands the widget's messages to the engine and the engine's answers back.
    void deliver(const MessageList& out)
    {
        for (const Message& m : out)
            for (Message& reply : engine.answer(m))
                widget.handleMessage(reply, nullptr);
    }
    MessageList frame(int ms)
    {
        MessageList out = widget.animate(ms, context);
        return out;
    }
    // Runs frames of ms each for total ms, delivering every message.
    void run(int total, int ms = 16)
    {
        for (int t = 0; t < total; t += ms)
            deliver(frame(ms));
    }
    MessageList click(float x, float y)
    {
        MessageList out = widget.processGUIEvent(context.coordinates, pointer("down", x, y), context);
        MessageList up = widget.processGUIEvent(context.coordinates, pointer("up", x, y), context);
        out.insert(out.end(), up.begin(), up.end());
        return out;
    }
    // A history of n steps, the cursor at its end, fully animated.
    void startWith(int n)
    {
        for (int i = 0; i < n; ++i)
            engine.push(false);
        widget.handleMessage(engine.state(), nullptr);
        run(32); // the first frame asks for the history once more
        ASSERT_EQ(widget.undoCount, n);
    }
    static constexpr float kUndoX = 2.5f, kUndoY = 1.1f, kRedoY = 2.9f;
};

TEST_F(UndoWidgetTest, FirstFrameRequestsTheHistoryAndTheStateSetsEverything)
{
    engine.push(false);
    engine.push(true);
    engine.push(false);
    engine.cursor = 2;

    const MessageList first = frame(16);
    ASSERT_EQ(countOf(first, "do/request_history"), 1);
    EXPECT_EQ(countOf(frame(16), "do/request_history"), 0);
    deliver(first);

    EXPECT_EQ(widget.undoCount, 2);
    EXPECT_EQ(widget.redoCount, 1);
    EXPECT_EQ(widget.marks, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(widget.scroller.index, 2);
    EXPECT_EQ(widget.sentIndex, 2);
    EXPECT_FLOAT_EQ(widget.scroller.position, 2.f);
    EXPECT_TRUE(widget.events.empty());
}

TEST_F(UndoWidgetTest, ShortOrMalformedArraysAreIgnored)
{
    startWith(3);
    widget.handleMessage(Message(Path("do/history_state"), Value({1.f})), nullptr);
    widget.handleMessage(Message(Path("do/history_push"), Value({1.f, 4.f})), nullptr);
    widget.handleMessage(Message(Path("do/history_pop"), Value(2.f)), nullptr);
    widget.handleMessage(Message(Path("do/history_redo"), Value({2.f, 1.f})), nullptr);
    EXPECT_EQ(widget.undoCount, 3);
    EXPECT_EQ(widget.redoCount, 0);
    EXPECT_TRUE(widget.events.empty());

    // Counts that are not numbers or negative read as 0, never as garbage.
    widget.handleMessage(Message(Path("do/history_pop"), Value({NAN, -5.f})), nullptr);
    EXPECT_EQ(widget.undoCount, 0);
    EXPECT_EQ(widget.redoCount, 0);

    // A mark without counts keeps them and still queues its event.
    widget.handleMessage(Message(Path("do/history_mark"), Value()), nullptr);
    EXPECT_EQ(widget.events.size(), 2u);
    EXPECT_EQ(widget.events.back().kind, UndoWidget::HistoryEvent::kMark);
}

TEST_F(UndoWidgetTest, ClickOnUndoSendsOneGestureAndTheReplyGlidesOneStateIn125Ms)
{
    startWith(4);
    const MessageList out = click(kUndoX, kUndoY);
    ASSERT_EQ(countOf(out, "do/undo_gesture"), 1);
    EXPECT_EQ(countOf(out, "do/redo_gesture"), 0);
    EXPECT_EQ(widget.pendingGestures, 1);
    EXPECT_FLOAT_EQ(widget.scroller.position, 4.f); // the cursor waits for the reply

    deliver(out);
    ASSERT_EQ(widget.events.size(), 1u);
    EXPECT_EQ(widget.pendingGestures, 0);

    // Glide from 4 to 3 with e(t) = 1 - (1 - t)^3 over 125 ms.
    frame(25);
    EXPECT_NEAR(widget.scroller.position, 4.f - (1.f - std::pow(0.8f, 3.f)), 1e-4f);
    frame(50);
    EXPECT_NEAR(widget.scroller.position, 4.f - (1.f - std::pow(0.4f, 3.f)), 1e-4f);
    frame(50);
    EXPECT_FLOAT_EQ(widget.scroller.position, 3.f);
    EXPECT_EQ(widget.animKind, 0);
    frame(16);
    EXPECT_EQ(widget.scroller.index, 3);
    EXPECT_EQ(widget.undoCount, 3);
    EXPECT_EQ(widget.redoCount, 1);

    // Redo walks back.
    deliver(click(kUndoX, kRedoY));
    run(160);
    EXPECT_FLOAT_EQ(widget.scroller.position, 4.f);
    EXPECT_EQ(widget.redoCount, 0);
}

TEST_F(UndoWidgetTest, ABacklogPlaysFasterPhaseByPhase)
{
    startWith(6);
    for (int i = 0; i < 4; ++i)
        widget.handleMessage(Message(Path("do/history_pop"), Value({float(5 - i), float(i + 1)})),
                             nullptr);
    ASSERT_EQ(widget.events.size(), 4u);

    // 125 ms divided by the events still queued, at least 40 ms: 40, 41, 62, 125.
    std::vector<int> durations;
    std::vector<int> finishedAt;
    float lastTarget = widget.scroller.position;
    for (int t = 1; t <= 400; ++t)
    {
        frame(1);
        if (widget.animKind != 0 && (durations.empty() || widget.animTo != lastTarget))
        {
            durations.push_back(widget.animDuration);
            lastTarget = widget.animTo;
        }
        if (widget.animKind == 0 && widget.events.empty())
        {
            finishedAt.push_back(t);
            break;
        }
    }
    EXPECT_EQ(durations, (std::vector<int>{40, 41, 62, 125}));
    ASSERT_EQ(finishedAt.size(), 1u);
    EXPECT_EQ(finishedAt[0], 40 + 41 + 62 + 125);
    EXPECT_FLOAT_EQ(widget.scroller.position, 2.f);
}

TEST_F(UndoWidgetTest, WheelStepSendsAtOnceAndItsReplyIsSkipped)
{
    startWith(5);
    // Forward (a positive amount) undoes.
    MessageList out = widget.processGUIEvent(context.coordinates, wheel(1.f), context);
    ASSERT_EQ(countOf(out, "do/undo_gesture"), 1);
    EXPECT_EQ(widget.scroller.index, 4);
    EXPECT_EQ(widget.ignoreReplies, 1);

    deliver(out);
    EXPECT_TRUE(widget.events.empty()) << "the reply to a scroll gesture must not animate again";
    EXPECT_EQ(widget.ignoreReplies, 0);
    EXPECT_EQ(widget.undoCount, 4);

    run(600); // the spring settles within about 0.42 s
    EXPECT_FLOAT_EQ(widget.scroller.position, 4.f);

    // Backward redoes; two quick steps send two gestures, each as it happens.
    out = widget.processGUIEvent(context.coordinates, wheel(-1.f, 2.0), context);
    EXPECT_EQ(countOf(out, "do/redo_gesture"), 1);
    deliver(out);
    out = widget.processGUIEvent(context.coordinates, wheel(-1.f, 2.01), context);
    EXPECT_EQ(countOf(out, "do/redo_gesture"), 0) << "nothing past the newest state";
    run(600);
    EXPECT_EQ(widget.undoCount, 5);
    EXPECT_FLOAT_EQ(widget.scroller.position, 5.f);
}

TEST_F(UndoWidgetTest, RepliesThatNeverComeAreForgottenAfterOneSecond)
{
    startWith(3);
    MessageList out = widget.processGUIEvent(context.coordinates, wheel(1.f), context);
    ASSERT_EQ(countOf(out, "do/undo_gesture"), 1); // not delivered: the engine never answers
    run(992);
    EXPECT_EQ(widget.pendingGestures, 1);
    run(32);
    EXPECT_EQ(widget.pendingGestures, 0);
    EXPECT_EQ(widget.ignoreReplies, 0);
    run(400);
    // The cursor returns to what the engine last reported.
    EXPECT_EQ(widget.scroller.index, 3);
    EXPECT_FLOAT_EQ(widget.scroller.position, 3.f);
}

TEST_F(UndoWidgetTest, ArrowPressesNeedStatesAndEndWhenThePointerLeaves)
{
    // No history: a click on an arrow records no press and sends nothing.
    run(32);
    MessageList down = widget.processGUIEvent(context.coordinates, pointer("down", kUndoX, kUndoY),
                                              context);
    EXPECT_EQ(countOf(down, "ack"), 1);
    EXPECT_FALSE(widget.undoPressed);
    EXPECT_TRUE(widget.processGUIEvent(context.coordinates, pointer("up", kUndoX, kUndoY), context)
                    .empty());

    startWith(2);
    // Dragging off the arrow cancels the press for good.
    widget.processGUIEvent(context.coordinates, pointer("down", kUndoX, kUndoY), context);
    EXPECT_TRUE(widget.undoPressed);
    widget.processGUIEvent(context.coordinates, pointer("drag", kUndoX, 2.f), context);
    EXPECT_FALSE(widget.undoPressed);
    widget.processGUIEvent(context.coordinates, pointer("drag", kUndoX, kUndoY), context);
    const MessageList up =
        widget.processGUIEvent(context.coordinates, pointer("up", kUndoX, kUndoY), context);
    EXPECT_EQ(countOf(up, "do/undo_gesture"), 0);

    // Disabled: nothing at all.
    widget.setProperty(Path("enabled"), Value(0));
    EXPECT_TRUE(click(kUndoX, kUndoY).empty());
}

TEST_F(UndoWidgetTest, PushGlidesToTheEndFirstThenGrowsTheNewGlyph)
{
    startWith(12);
    for (int i = 0; i < 9; ++i)
        deliver({Message(Path("do/undo_gesture"))});
    run(3000);
    ASSERT_FLOAT_EQ(widget.scroller.position, 3.f);
    ASSERT_EQ(widget.marks.size(), 12u);

    // A new step with the cursor at 3: the redo states go; the window of the
    // new end (4 states) still starts at 0, so the glyph grows at once.
    widget.handleMessage(engine.push(true), nullptr);
    frame(1);
    EXPECT_EQ(widget.marks.size(), 4u);
    EXPECT_EQ(widget.animKind, 1);
    EXPECT_FLOAT_EQ(widget.scroller.position, 4.f);
    run(200);

    // Ten states: the window of the new end starts one slot further, so the
    // strip glides there first (125 ms), then the glyph grows (125 ms).
    engine = FakeHistory();
    for (int i = 0; i < 10; ++i)
        engine.push(false);
    widget.handleMessage(engine.state(), nullptr);
    widget.handleMessage(engine.push(false), nullptr);
    frame(1);
    EXPECT_EQ(widget.marks.size(), 11u);
    EXPECT_EQ(widget.animKind, 2) << "the strip must glide before the glyph grows";
    EXPECT_EQ(widget.animIndex, 10);
    EXPECT_GT(widget.scroller.position, 10.f);
    EXPECT_LT(widget.scroller.position, 11.f);
    frame(124);
    EXPECT_EQ(widget.animKind, 1);
    EXPECT_FLOAT_EQ(widget.scroller.position, 11.f);
    frame(125);
    EXPECT_EQ(widget.animKind, 0);
}

TEST_F(UndoWidgetTest, DroppedStatesLeaveOnTheLeftAndTheZigZagStaysWithThem)
{
    engine.maxEntries = 5;
    startWith(5);
    EXPECT_EQ(widget.droppedCount, 0);
    widget.handleMessage(engine.push(false), nullptr);
    widget.handleMessage(engine.push(true), nullptr);
    run(600);
    EXPECT_EQ(widget.marks, (std::vector<bool>{false, false, false, false, true}));
    EXPECT_EQ(widget.droppedCount, 2);
    EXPECT_FLOAT_EQ(widget.scroller.position, 5.f);
    EXPECT_FALSE(widget.reRequested) << "marks and counts agree: no repair request";
}

TEST_F(UndoWidgetTest, MismatchAfterAnimationTriggersOneRepairRequest)
{
    startWith(3);
    // A push whose counts claim more states than the widget can know of.
    widget.handleMessage(Message(Path("do/history_push"), Value({0.f, 3.f, 2.f})), nullptr);
    MessageList all;
    for (int i = 0; i < 40; ++i)
    {
        MessageList out = frame(16);
        all.insert(all.end(), out.begin(), out.end());
    }
    EXPECT_EQ(countOf(all, "do/request_history"), 1);
    deliver(all);
    EXPECT_EQ(widget.marks.size(), 3u);
    EXPECT_FALSE(widget.reRequested);
}

TEST_F(UndoWidgetTest, MarkMakesTheStateBeforeTheCursorAStar)
{
    startWith(3);
    widget.handleMessage(engine.mark(), nullptr);
    run(32);
    EXPECT_EQ(widget.marks, (std::vector<bool>{false, false, true}));
}

// ---- drawing ----

struct Fill
{
    NVGcolor color;
    std::array<float, 4> bounds;
    bool scissored;
    float scissorRight; // pixels
};

std::vector<Fill> fillsOf(const RecordingNanoVG& rec)
{
    std::vector<Fill> out;
    for (const RecordedCall& c : rec.callsOf(RecordedCall::Kind::fill))
    {
        Fill f{c.paint.innerColor, c.bounds, false, 0.f};
        if (c.scissor.extent[0] >= 0.f)
        {
            f.scissored = true;
            f.scissorRight = c.scissor.xform[4] + c.scissor.extent[0];
        }
        out.push_back(f);
    }
    return out;
}

class UndoWidgetDrawing : public UndoWidgetTest
{
protected:
    RecordingNanoVG rec{200.f, 200.f};
    PropertyTree theme = makeValueTree({{"ink_light", Value({1.f, 1.f, 1.f, 1.f})},
                                        {"mark", Value({1.f, 0.f, 0.f, 1.f})}});

    std::vector<Fill> drawn()
    {
        rec.clear();
        DrawContext dc = rec.drawContext(context.coordinates, &theme);
        widget.draw(dc);
        nvgEndFrame(rec.vg());
        return fillsOf(rec);
    }
};

TEST_F(UndoWidgetDrawing, NoHistoryDrawsBothArrowsDimmedAndNoStrip)
{
    const std::vector<Fill> f = drawn();
    ASSERT_EQ(f.size(), 2u);
    for (const Fill& arrow : f)
        EXPECT_NEAR(arrow.color.a, 1.f / 3.f, 1e-4f);
    // Undo arrow: 120 × 20 px, size 0.025 × 40 = 1 px: tip at 60 - 0.33 × 60 = 40.2,
    // head half-height ceil(1.5) = 2 about y 10.5.
    EXPECT_NEAR(f[0].bounds[0], 40.2f, 0.01f);
    EXPECT_NEAR(f[0].bounds[2], 79.8f, 0.01f);
    EXPECT_NEAR(f[0].bounds[1], 8.5f, 0.01f);
    EXPECT_NEAR(f[0].bounds[3], 12.5f, 0.01f);
    // Redo arrow: the same in the bottom quarter (60 ... 80), centre y 70.5.
    EXPECT_NEAR(f[1].bounds[1], 68.5f, 0.01f);
    EXPECT_NEAR(f[1].bounds[3], 72.5f, 0.01f);
}

TEST_F(UndoWidgetDrawing, GlyphsSitInSlotsZigZagAndDimOnTheRedoSide)
{
    engine.push(false);
    engine.push(true);
    engine.push(false);
    engine.cursor = 2;
    run(32);
    const std::vector<Fill> f = drawn();
    ASSERT_EQ(f.size(), 5u); // two arrows, three glyphs
    EXPECT_FLOAT_EQ(f[0].color.a, 1.f);
    EXPECT_FLOAT_EQ(f[1].color.a, 1.f);

    // Strip (0, 20, 120, 40): slots 20 px, dot radius min(0.22 × 40, 0.3 × 20) = 6;
    // centres x = 10, 30, 50; y = 20 + 0.4 × 40 = 36 for even states, 44 for odd.
    struct Expect
    {
        float cx, cy, halfWidth, top, alpha;
    };
    const float star = 6.f * 1.6f;
    const Expect expect[] = {
        {10.f, 36.f, 6.f, 36.f - 6.f, 1.f},
        {30.f, 44.f, star * 0.951f, 44.f - star, 1.f}, // saved: a star, point up
        {50.f, 36.f, 6.f, 36.f - 6.f, 0.25f},          // redo side: dim
    };
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const Fill& g = f[static_cast<size_t>(i + 2)];
        EXPECT_NEAR((g.bounds[0] + g.bounds[2]) / 2.f, expect[i].cx, 0.05f);
        EXPECT_NEAR(g.bounds[2] - g.bounds[0], 2.f * expect[i].halfWidth, 0.1f);
        EXPECT_NEAR(g.bounds[1], expect[i].top, 0.05f);
        EXPECT_NEAR(g.color.a, expect[i].alpha, 1e-4f);
    }
}

TEST_F(UndoWidgetDrawing, TheGlyphAtAGlidingCursorIsHalfBrightHalfDim)
{
    engine.push(false);
    engine.push(true);
    engine.push(false);
    run(32);
    widget.scroller.position = 1.5f; // f(0.5) = 0.5: the cursor halfway over state 1
    const std::vector<Fill> f = drawn();
    ASSERT_EQ(f.size(), 2u + 4u); // state 1 drawn twice
    const Fill& bright = f[3];
    const Fill& dim = f[4];
    EXPECT_FLOAT_EQ(bright.color.a, 1.f);
    EXPECT_FLOAT_EQ(dim.color.a, 0.25f);
    ASSERT_TRUE(bright.scissored);
    // Split line at the star's centre: 30 px.
    EXPECT_NEAR(bright.scissorRight, 30.f, 0.05f);
}

TEST_F(UndoWidgetDrawing, PressedArrowSinksAndOpacityAndDisabledDim)
{
    startWith(2);
    // At 64 pixels per unit the press moves the arrow down 64 / 64 = 1 pixel
    // (at 40 the 0.625 pixels vanish in the snap to a pixel centre).
    context.coordinates.pixelsPerGridUnit = 64.f;
    const float undoTop = drawn()[0].bounds[1];
    widget.dirty = false;
    widget.processGUIEvent(context.coordinates, pointer("down", kUndoX, kUndoY), context);
    EXPECT_TRUE(widget.dirty);
    EXPECT_NEAR(drawn()[0].bounds[1] - undoTop, 1.f, 0.01f);

    widget.setProperty(Path("opacity"), Value(0.5f));
    widget.setProperty(Path("enabled"), Value(0));
    EXPECT_NEAR(drawn()[0].color.a, 0.5f * 0.33f, 1e-4f);
}

} // namespace
