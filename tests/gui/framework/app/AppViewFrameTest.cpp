#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/messages/Timers.h"
#include "tests/gui/framework/app/RecordingAppView.h"
#include "tests/support/AllocationCounter.h"

using namespace kq;
using kq::test::RecordingAppView;
using kq::test::RecordingWidget;
using Log = std::vector<std::string>;

namespace
{

GUIEvent pointer(const char* type, float x, float y)
{
    GUIEvent e;
    e.type = Symbol(type);
    e.position = Vec2(x, y);
    return e;
}

GUIEvent key(int32_t keyCode, int32_t character, int modifiers = 0, bool repeat = false)
{
    GUIEvent e;
    e.type = Symbol("keydown");
    e.keyCode = keyCode;
    e.character = character;
    e.modifiers = modifiers;
    e.isRepeat = repeat;
    return e;
}

constexpr int32_t kKeyZ = 90;

// A 10 × 7 grid at 100 pixels per unit, with a widget at (1, 1, 2, 2) that
// answers pointer events with "do/pressed" and animation with "do/animated",
// and one widget that shows "osc/index". The timers' clock is a counter the
// test moves.
struct Frame : ::testing::Test
{
    static int64_t fakeNow;
    RecordingAppView view;
    RecordingWidget* button;
    RecordingWidget* dial;
    std::vector<Message> toController;

    Frame()
    {
        fakeNow += 1000 * Timers::kTicksPerMs;
        sharedTimers()->setClock([] { return fakeNow; });
        view.gridUnits = Vec2(10.f, 7.f);
        view.fixedRatio = true;
        view.viewResized(nullptr, Vec2(1000.f, 700.f), 1.f);
        button = view.rootView->addWidget<RecordingWidget>(
            Path("button"), {{"bounds", Value({1.f, 1.f, 2.f, 2.f})}, {"visible", Value(1)}});
        button->answers.push_back(Message(Path("do/pressed")));
        dial = view.rootView->addWidget<RecordingWidget>(
            Path("dial"), {{"bounds", Value({5.f, 5.f, 1.f, 1.f})}, {"param", Value("osc/index")}});
        view.paramWidgets.append(Path("osc/index"), dial);
        view.controllerCallback = [this](Message m) { toController.push_back(m); };
        view.startTimer(); // the animation clock starts here
    }
    ~Frame() override { view.stopTimer(); }
    void advanceMs(int64_t ms)
    {
        fakeNow += ms * Timers::kTicksPerMs;
        sharedTimers()->tick();
    }
    Log frame()
    {
        view.log.clear();
        view.onFrame(nullptr);
        return view.log;
    }
};
int64_t Frame::fakeNow = 0;

TEST_F(Frame, StepsRunInOrder)
{
    button->animateAnswers.push_back(Message(Path("do/animated")));
    view.enqueueJobResult(Message(Path("do/job_done")));
    view.enqueueMessage(Message(Path("set_param/osc/index"), Value(0.25f), Message::kProcessorUpdate));
    EXPECT_TRUE(view.pushGUIEvent(key(kKeyZ, 'z', GUIEvent::kControl)));
    EXPECT_TRUE(view.pushGUIEvent(pointer("down", 150.f, 150.f)));
    advanceMs(40);
    EXPECT_EQ(frame(), (Log{"event down", "msg do/pressed", "msg do/animated",
                            "msg set_param/osc/index", "msg do/job_done", "key undo"}));
    // The widgets saw the event in grid units and the milliseconds since the last frame.
    ASSERT_EQ(button->events.size(), 1u);
    EXPECT_FLOAT_EQ(button->events[0].position.x(), 1.5f);
    EXPECT_EQ(button->animated.back(), 40);
    EXPECT_EQ(view.lastEventPosition.x(), 150.f);
    // Nothing is left for the next frame.
    button->animateAnswers.clear();
    EXPECT_EQ(frame(), Log{});
}

TEST_F(Frame, OnlyTheLastSizeRequestOfAFrameCountsAndItIsClamped)
{
    view.minPixelsPerUnit = 40;
    view.enqueueMessage(Message(Path("set_param/view_size"), Value({900.f, 630.f})));
    view.enqueueMessage(Message(Path("set_param/view_size"), Value({1200.f, 840.f})));
    view.enqueueMessage(Message(Path("set_param/view_size"), Value({100.f, 5000.f})));
    EXPECT_EQ(frame(), (Log{"msg set_param/view_size", "size 400x1680"}));
    ASSERT_EQ(toController.size(), 1u);
    EXPECT_EQ(toController[0].value, Value({400.f, 1680.f}));
    EXPECT_TRUE(view.rootView->dirty);
}

TEST_F(Frame, EngineValuesReachWidgetsButNotTheController)
{
    view.handleWidgetMessage(Message(Path("set_param/osc/index"), Value(0.5f), Message::kProcessorUpdate));
    EXPECT_EQ(dial->received.size(), 1u);
    EXPECT_TRUE(toController.empty());

    view.handleWidgetMessage(Message(Path("set_param/osc/index"), Value(0.75f), 0));
    EXPECT_EQ(dial->received.size(), 2u);
    ASSERT_EQ(toController.size(), 1u);
    EXPECT_EQ(toController[0].value, Value(0.75f));

    // An undefined value goes to the controller only.
    view.handleWidgetMessage(Message(Path("set_param/osc/index"), Value(), 0));
    EXPECT_EQ(dial->received.size(), 2u);
    EXPECT_EQ(toController.size(), 2u);

    // A widget being dragged keeps its value.
    dial->engaged = true;
    view.handleWidgetMessage(Message(Path("set_param/osc/index"), Value(0.1f), Message::kProcessorUpdate));
    EXPECT_EQ(dial->received.size(), 2u);
    EXPECT_EQ(dial->params.getRealValue(Path("osc/index")), Value(0.75f));
}

TEST_F(Frame, DoubleClickTimingAndDistance)
{
    const auto up = [&](float x, float y)
    {
        view.pushGUIEvent(pointer("up", x, y));
        frame();
        return isDoubleClick(view.events.back());
    };
    EXPECT_FALSE(up(500.f, 500.f)); // opens the window
    advanceMs(100);
    EXPECT_FALSE(up(509.f, 500.f)); // 9 pixels away: the window stays open
    advanceMs(100);
    EXPECT_TRUE(up(507.f, 500.f)); // within 8 pixels of the first, 200 ms later
    EXPECT_FALSE(up(507.f, 500.f)); // opens a new window
    advanceMs(520);
    EXPECT_FALSE(up(507.f, 500.f)); // the window had closed: this one opens another
    advanceMs(100);
    EXPECT_TRUE(up(507.f, 500.f));

    // The distance is measured at display scale 1.
    view.viewResized(nullptr, Vec2(2000.f, 1400.f), 2.f);
    advanceMs(600);
    EXPECT_FALSE(up(1000.f, 1000.f));
    EXPECT_TRUE(up(1014.f, 1000.f)); // 7 pixels at scale 1
    // The mark is bit 8 and only "up" events are examined.
    view.pushGUIEvent(pointer("down", 1000.f, 1000.f));
    view.pushGUIEvent(pointer("down", 1000.f, 1000.f));
    frame();
    EXPECT_EQ(view.events.back().modifiers, 0);
}

TEST_F(Frame, KeypadModeAndRefusedKeys)
{
    EXPECT_FALSE(view.pushGUIEvent(key('5', '5'))); // no command: the host gets the key
    view.keypadMode = true;
    EXPECT_TRUE(view.pushGUIEvent(key('5', '5')));
    EXPECT_TRUE(view.pushGUIEvent(key(kKeyZ, 'z', GUIEvent::kControl))); // bindings still apply
    EXPECT_EQ(frame(), (Log{"key num_5", "key undo"}));
    EXPECT_TRUE(button->events.empty()); // keys never reach the widgets
}

TEST_F(Frame, RefusedCommandWaitsWithEveryLaterOneAndRepeatsDoNotPileUp)
{
    view.refuseKeys = true;
    view.pushGUIEvent(key(kKeyZ, 'z', GUIEvent::kControl));
    view.pushGUIEvent(key(kKeyZ, 'Z', GUIEvent::kControl | GUIEvent::kShift));
    EXPECT_EQ(frame(), (Log{"key undo"}));
    view.pushGUIEvent(key(kKeyZ, 'z', GUIEvent::kControl, true)); // auto-repeat: dropped
    EXPECT_EQ(frame(), (Log{"key undo"}));
    EXPECT_EQ(view.pendingKeyCommands.size(), 2u);
    view.refuseKeys = false;
    EXPECT_EQ(frame(), (Log{"key undo", "key redo"}));
    view.pushGUIEvent(key(kKeyZ, 'z', GUIEvent::kControl, true)); // nothing waits now
    EXPECT_EQ(frame(), (Log{"key undo"}));
}

TEST_F(Frame, FullEventQueueDropsAndALostUpIsRepairedOnce)
{
    // The button takes the press and holds the capture.
    view.pushGUIEvent(pointer("down", 150.f, 150.f));
    frame();
    EXPECT_EQ(view.rootView->getCaptured(), button);

    for (int i = 0; i < 63; ++i)
        EXPECT_TRUE(view.pushGUIEvent(pointer("drag", 160.f, 160.f)));
    EXPECT_EQ(view.queueFull, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(view.pushGUIEvent(pointer("up", 170.f, 170.f))); // dropped, still taken
    EXPECT_TRUE(view.pushGUIEvent(pointer("drag", 170.f, 170.f)));
    EXPECT_EQ(view.queueFull, 4);
    EXPECT_TRUE(view.lostUp.load());

    const Log log = frame();
    // 63 drags and the made "up", each with the captured button's answer.
    ASSERT_EQ(log.size(), 2u * 64u);
    EXPECT_EQ(view.events.size(), 1u + 63u + 1u);
    EXPECT_EQ(view.events.back().type, Symbol("up"));
    // Made at the last position handed to the views.
    EXPECT_FLOAT_EQ(view.events.back().position.x(), 1.6f);
    EXPECT_EQ(view.rootView->getCaptured(), nullptr);
    EXPECT_FALSE(view.lostUp.load());
    frame();
    EXPECT_EQ(view.events.size(), 65u); // once only
}

TEST_F(Frame, AFrameTakesOnlyWhatWasQueuedWhenItBegan)
{
    struct Echo : RecordingAppView
    {
        void handleWidgetMessage(Message m) override
        {
            if (m.address == Path("do/ping")) enqueueMessage(Message(Path("do/pong")));
            RecordingAppView::handleWidgetMessage(std::move(m));
        }
    } echo;
    echo.enqueueMessage(Message(Path("do/ping")));
    echo.onFrame(nullptr);
    EXPECT_EQ(echo.log, Log{"msg do/ping"});
    echo.log.clear();
    echo.onFrame(nullptr);
    EXPECT_EQ(echo.log, Log{"msg do/pong"});
}

TEST_F(Frame, FullMessageQueuesDropAndReport)
{
    for (int i = 0; i < 2048; ++i)
        view.enqueueMessage(Message(Path("do/x"), Value(i)));
    EXPECT_EQ(view.queueFull, 1);
    for (int i = 0; i < 32; ++i)
        view.enqueueJobResult(Message(Path("do/y"), Value(i)));
    view.enqueueJobResult(Message()); // ignored, not counted
    EXPECT_EQ(view.queueFull, 2);
    EXPECT_EQ(frame().size(), 2047u + 31u);
    ASSERT_FALSE(view.messages.empty());
    EXPECT_EQ(view.messages[0].value, Value(0));
    EXPECT_EQ(view.messages[2046].value, Value(2046));
}

TEST_F(Frame, JobsRunOnTheRunnerOrAtOnce)
{
    EXPECT_TRUE(view.runJob([] { return Message(Path("do/loaded")); }));
    EXPECT_TRUE(view.runJob([] { return Message(); })); // an empty result is dropped
    EXPECT_EQ(frame(), Log{"msg do/loaded"});

    std::vector<AppView::Job> handedOver;
    view.jobRunner = [&](AppView::Job job) { handedOver.push_back(std::move(job)); };
    view.runJob([] { return Message(Path("do/later")); });
    EXPECT_EQ(frame(), Log{});
    ASSERT_EQ(handedOver.size(), 1u);
    view.enqueueJobResult(handedOver[0]());
    EXPECT_EQ(frame(), Log{"msg do/later"});
}

TEST_F(Frame, SendMessageToWidgetPassesRepliesButOkAndWaitsOnBusy)
{
    button->replies = {Message(Path("ok")), Message(Path("ack"))};
    EXPECT_EQ(view.sendMessageToWidget(button, Message(Path("do/delete"))), 0);
    EXPECT_EQ(view.log, Log{"msg ack"});
    view.log.clear();
    button->replies = {Message(Path("ack")), Message(Path("busy"))};
    EXPECT_EQ(view.sendMessageToWidget(button, Message(Path("do/delete"))), 1);
    EXPECT_EQ(view.log, Log{});
    // "busy/more" is not a busy reply.
    button->replies = {Message(Path("busy/more"))};
    EXPECT_EQ(view.sendMessageToWidget(button, Message(Path("do/delete"))), 0);
    EXPECT_EQ(view.log, Log{"msg busy/more"});
}

TEST_F(Frame, ModalParamIndexFansOutBothWays)
{
    auto* rate = view.rootView->addWidget<RecordingWidget>(Path("popup/rate"),
                                                           {{"param", Value("*/lfo/rate")}});
    auto* value = view.rootView->addWidget<RecordingWidget>(Path("popup/value"), {{"param", Value("*")}});
    view.modalParamPrefix = Path("osc/index");
    view.addModalParamWidget(Path("osc/index/lfo/rate"), rate);
    view.addModalParamWidget(Path("osc/index"), value);

    // Engine values below the prefix reach the popup's widgets as "*" paths, flags 0.
    view.handleWidgetMessage(
        Message(Path("set_param/osc/index/lfo/rate"), Value(2.f), Message::kProcessorUpdate));
    ASSERT_EQ(rate->received.size(), 1u);
    EXPECT_EQ(rate->received[0].address, Path("set_param/*/lfo/rate"));
    EXPECT_EQ(rate->received[0].flags, 0);
    EXPECT_EQ(rate->received[0].value, Value(2.f));
    EXPECT_EQ(rate->params.getRealValue(Path("*/lfo/rate")), Value(2.f));

    view.handleWidgetMessage(Message(Path("set_param/osc/index"), Value(0.3f), Message::kProcessorUpdate));
    ASSERT_EQ(value->received.size(), 1u);
    EXPECT_EQ(value->received[0].address, Path("set_param/*"));
    EXPECT_EQ(dial->received.size(), 1u); // the ordinary index still gets it

    // Paths outside the prefix, or sharing only a partial element run, do not.
    view.handleWidgetMessage(Message(Path("set_param/osc/ratio"), Value(1.f), Message::kProcessorUpdate));
    view.handleWidgetMessage(Message(Path("set_param/osc"), Value(1.f), Message::kProcessorUpdate));
    EXPECT_EQ(rate->received.size(), 1u);
    EXPECT_EQ(value->received.size(), 1u);

    // A popup widget's own change on a "*" path leaves as the full path.
    view.handleWidgetMessage(Message(Path("set_param/*/lfo/rate"), Value(3.f), Message::kGestureSingle));
    ASSERT_EQ(toController.size(), 1u);
    EXPECT_EQ(toController[0].address, Path("set_param/osc/index/lfo/rate"));
    EXPECT_EQ(toController[0].flags, Message::kGestureSingle);
    EXPECT_EQ(rate->received.size(), 2u);

    // Cleared: no fan-out, and "*" stays.
    view.clearModalParamIndex();
    view.handleWidgetMessage(
        Message(Path("set_param/osc/index/lfo/rate"), Value(4.f), Message::kProcessorUpdate));
    EXPECT_EQ(rate->received.size(), 2u);
    view.handleWidgetMessage(Message(Path("set_param/*/lfo/rate"), Value(5.f), 0));
    EXPECT_EQ(toController.back().address, Path("set_param/*/lfo/rate"));
}

TEST_F(Frame, EngagedModalWidgetKeepsItsValue)
{
    auto* rate = view.rootView->addWidget<RecordingWidget>(Path("popup/rate"), {});
    view.modalParamPrefix = Path("osc/index");
    view.addModalParamWidget(Path("osc/index/lfo/rate"), rate);
    rate->engaged = true;
    view.handleWidgetMessage(
        Message(Path("set_param/osc/index/lfo/rate"), Value(2.f), Message::kProcessorUpdate));
    EXPECT_TRUE(rate->received.empty());
}

TEST_F(Frame, QuietFrameAllocatesNothing)
{
    view.handleWidgetMessage(Message(Path("set_param/osc/index"), Value(0.5f), Message::kProcessorUpdate));
    view.enqueueMessage(Message(Path("set_param/osc/index"), Value(0.5f), Message::kProcessorUpdate));
    frame(); // warms the frame list
    button->animated.reserve(8); // the recording itself must not count
    dial->animated.reserve(8);
    test::AllocationWindow window;
    view.onFrame(nullptr);
    EXPECT_EQ(window.count(), 0);
}

TEST_F(Frame, FrameAndDrawBeforeAnySizeDoNothing)
{
    RecordingAppView empty;
    empty.onFrame(nullptr); // no size yet: nothing to route, nothing drawn
    empty.draw(nullptr);
    EXPECT_TRUE(empty.log.empty());
}

} // namespace
