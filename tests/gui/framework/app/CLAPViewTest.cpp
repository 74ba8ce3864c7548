/*
 * Tests CLAPView against a running RodezEruvi engine through EngineRig. The CLAPViewSignals
 * fixture subscribes two widgets to out_scope, one through signal_name and one through
 * signal_name_2, and a third widget to a signal that is not published. Its tests render vectors,
 * call onFrame, and check what each widget is given. The other tests cover the view's default
 * grid, how size requests reach the host callback, the frame step with no engine, and resizing of
 * nested widgets.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "gui/framework/app/CLAPView.h"
#include "synth/engine/RodezEruvi.h"
#include "tests/gui/framework/app/RecordingAppView.h"
#include "tests/support/EngineRig.h"

using namespace kq;
using kq::test::RecordingWidget;

namespace
{

struct EngineView : CLAPView<RodezEruvi>
{
    using CLAPView<RodezEruvi>::CLAPView;
    void createResources(NVGcontext*) override {}
};

struct CLAPViewSignals : ::testing::Test
{
    test::EngineRig rig;
    EngineView view{rig.engine.get()};
    RecordingWidget* first;
    RecordingWidget* second;
    RecordingWidget* lonely;

    CLAPViewSignals()
    {
        first = view.rootView->addWidget<RecordingWidget>(Path("a"), {{"signal_name", Value("out_scope")}});
        second = view.rootView->addWidget<RecordingWidget>(Path("b"), {{"signal_name_2", Value("out_scope")}});
        lonely = view.rootView->addWidget<RecordingWidget>(Path("c"), {{"signal_name", Value("not_published")}});
        view.subscribeWidgetSignals(rig.engine->params);
        rig.engine->publishing = true;
        rig.noteOn(60);
    }
};

TEST_F(CLAPViewSignals, EverySubscriberGetsEverythingWrittenOncePerFrame)
{
    rig.run(3 * 64); // three vectors of four channels
    view.onFrame(nullptr);
    ASSERT_EQ(first->signals.size(), 1u);
    ASSERT_EQ(second->signals.size(), 1u);
    // Three vectors of 64 samples in four channels give 3 × 64 × 4 = 768 floats in a single call.
    EXPECT_EQ(first->signals[0].size(), 3u * 64u * 4u);
    EXPECT_EQ(first->signals[0], second->signals[0]);
    EXPECT_EQ(first->signalNames[0], Symbol("out_scope"));
    // The front channels carry what the engine rendered, interleaved by four.
    // The host's output trails the engine by one vector, so the last host block
    // is the second of the three published vectors.
    const std::vector<float>& front = rig.lastBlock(0);
    // Sample i of the second vector sits in channel 0 at index 4 × (64 + i).
    for (size_t i = 0; i < 64; ++i)
        EXPECT_EQ(first->signals[0][4 * (1 * 64 + i)], front[i]);

    // Nothing written since: no call.
    view.onFrame(nullptr);
    EXPECT_EQ(first->signals.size(), 1u);
    rig.run(64);
    view.onFrame(nullptr);
    ASSERT_EQ(first->signals.size(), 2u);
    // One more vector gives 64 × 4 = 256 floats.
    EXPECT_EQ(first->signals[1].size(), 256u);
    EXPECT_TRUE(lonely->signals.empty());
}

TEST_F(CLAPViewSignals, UnsubscribedSignalsAreNotRead)
{
    rig.run(64);
    const SignalMonitor* seq = rig.engine->publishedSignals.find(Path("seq_values"));
    ASSERT_NE(seq, nullptr);
    const size_t waiting = seq->getReadAvailable();
    EXPECT_GT(waiting, 0u);
    view.onFrame(nullptr);
    // No widget subscribes to seq_values, so onFrame leaves what is waiting in its monitor.
    EXPECT_EQ(seq->getReadAvailable(), waiting);
}

TEST_F(CLAPViewSignals, SubscribingAgainFollowsTheWidgetsAsTheyAreThen)
{
    rig.run(64);
    view.onFrame(nullptr);
    ASSERT_EQ(first->signals.size(), 1u);

    first->setTextProperty(Path("signal_name"), "not_published");
    auto* late = view.rootView->addWidget<RecordingWidget>(Path("d"), {{"signal_name", Value("seq_values")}});
    view.subscribeWidgetSignals(rig.engine->params);
    rig.run(64);
    view.onFrame(nullptr);
    // first now names not_published and gets nothing new. second still receives out_scope, and
    // late receives seq_values.
    EXPECT_EQ(first->signals.size(), 1u);
    EXPECT_EQ(second->signals.size(), 2u);
    ASSERT_EQ(late->signals.size(), 1u);
    EXPECT_EQ(late->signalNames[0], Symbol("seq_values"));
}

TEST(CLAPView, DefaultsAndSizeRequests)
{
    test::EngineRig rig;
    EngineView view(rig.engine.get());
    EXPECT_EQ(view.gridUnits.x(), 10.f);
    EXPECT_EQ(view.gridUnits.y(), 4.f);
    EXPECT_TRUE(view.fixedRatio);
    EXPECT_EQ(view.defaultPixelsPerUnit, 60u);

    std::vector<std::tuple<uint32_t, uint32_t, bool>> asked;
    view.requestSize(Vec2(800.f, 560.f)); // no callback: nothing
    view.hostResizeCallback = [&](uint32_t w, uint32_t h, bool force) { asked.emplace_back(w, h, force); };
    // Sizes are cut to whole pixels, so 800.7 × 560.2 becomes 800 × 560, and the forced flag is
    // passed on. A side of 0 or less sends nothing.
    view.requestSize(Vec2(800.7f, 560.2f));
    view.requestSizeForced(Vec2(800.7f, 560.2f));
    view.requestSize(Vec2(0.f, 560.f));
    view.requestSizeForced(Vec2(800.f, -1.f));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], std::make_tuple(800u, 560u, false));
    EXPECT_EQ(asked[1], std::make_tuple(800u, 560u, true));
}

TEST(CLAPView, WithoutEngineTheFrameStepStillRuns)
{
    EngineView view(nullptr);
    std::vector<Message> sent;
    view.controllerCallback = [&](Message m) { sent.push_back(m); };
    view.enqueueMessage(Message(Path("do/hello")));
    // Queued messages still reach controllerCallback when the engine is null.
    view.onFrame(nullptr);
    EXPECT_EQ(sent.size(), 1u);
}

TEST(CLAPView, ResizeReachesEveryWidgetAtAnyDepth)
{
    struct Counting : Widget
    {
        using Widget::Widget;
        void resize(DrawContext) override { ++count; }
        int count{0};
    };
    EngineView view(nullptr);
    auto* top = view.rootView->addWidget<Counting>(Path("top"), {});
    auto* deep = view.rootView->addWidget<Counting>(Path("panel/inner/deep"), {});
    // Each widget, including one added under a nested path, must be resized exactly once.
    view.viewResized(nullptr, Vec2(600.f, 240.f), 1.f);
    EXPECT_EQ(top->count, 1);
    EXPECT_EQ(deep->count, 1);
}

} // namespace
