/*
 * Tests AppView's message queue and signal delivery when two threads are involved. CountingView
 * records every message handleWidgetMessage receives. pushTaken retries a push until onQueueFull
 * no longer fires on the pushing thread, so the test itself drops nothing. The first two tests
 * check order within each source, that nothing is lost, and the order of two pushes when one
 * surely follows the other. The last test runs a real engine on a second thread while onFrame
 * drains its published signals.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gui/framework/app/CLAPView.h"
#include "synth/engine/RodezEruvi.h"
#include "tests/gui/framework/app/RecordingAppView.h"
#include "tests/support/EngineRig.h"

using namespace kq;
using kq::test::RecordingWidget;

namespace
{

// Set by onQueueFull on the thread whose push was refused.
thread_local bool tRefused = false;

// Counts, per source, the values handleWidgetMessage receives.
struct CountingView : AppView
{
    void createResources(NVGcontext*) override {}
    void clearResources() override {}
    void resizeWidgets(DrawContext) override {}
    void onQueueFull() override { tRefused = true; }
    void handleWidgetMessage(Message m) override { received.push_back(m); }
    std::vector<Message> received;
};

// Pushes until the queue takes the message, as a test producer may.
void pushTaken(AppView& view, const Message& m)
{
    for (;;)
    {
        tRefused = false;
        view.enqueueMessage(m);
        if (!tRefused) return;
        std::this_thread::yield();
    }
}

TEST(AppViewThreads, TwoProducersKeepTheirOrderAndLoseNothing)
{
    constexpr int kCount = 20000;
    CountingView view;
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            for (int i = 0; i < kCount; ++i)
                pushTaken(view, Message(Path("set_param/audio"), Value(i), Message::kProcessorUpdate));
            done = true;
        });
    int mainSent = 0;
    // Loops until the audio thread is done, the main thread has sent all of its own messages and
    // the queue is empty. Each pass calls onFrame to drain the queue, which also frees room for a
    // producer that was refused.
    while (!done || !view.incomingMessages.empty() || mainSent < kCount)
    {
        for (int k = 0; k < 50 && mainSent < kCount; ++k)
            pushTaken(view, Message(Path("set_param/main"), Value(mainSent++), Message::kProcessorUpdate));
        view.onFrame(nullptr);
    }
    audio.join();
    view.onFrame(nullptr);

    // Each source must arrive as 0, 1, 2 and so on with no gaps, however the two sources
    // interleave.
    int nextAudio = 0, nextMain = 0;
    for (const Message& m : view.received)
    {
        int& next = m.address == Path("set_param/audio") ? nextAudio : nextMain;
        EXPECT_EQ(m.value.getIntValue(), next);
        next = m.value.getIntValue() + 1;
    }
    EXPECT_EQ(nextAudio, kCount);
    EXPECT_EQ(nextMain, kCount);
}

TEST(AppViewThreads, AMessagePushedAfterAnotherThreadsPushComesAfterIt)
{
    CountingView view;
    constexpr int kRounds = 2000;
    std::atomic<int> audioPushed{-1};
    std::atomic<int> mainPushed{-1};
    std::thread audio(
        [&]
        {
            for (int r = 0; r < kRounds; ++r)
            {
                // Lock step: audio pushes round r only after main has pushed r − 1, and main
                // pushes r only after audio has pushed r. The queue order is therefore audio 0,
                // main 0, audio 1, main 1, and so on.
                while (mainPushed.load(std::memory_order_acquire) < r - 1)
                    std::this_thread::yield();
                pushTaken(view, Message(Path("do/audio"), Value(r)));
                audioPushed.store(r, std::memory_order_release);
            }
        });
    for (int r = 0; r < kRounds; ++r)
    {
        while (audioPushed.load(std::memory_order_acquire) < r)
            std::this_thread::yield();
        pushTaken(view, Message(Path("do/main"), Value(r)));
        mainPushed.store(r, std::memory_order_release);
        // Draining every seventh round checks that the order holds across partial drains.
        if (r % 7 == 0) view.onFrame(nullptr);
    }
    audio.join();
    view.onFrame(nullptr);
    ASSERT_EQ(view.received.size(), 2u * kRounds);
    for (int r = 0; r < kRounds; ++r)
    {
        EXPECT_EQ(view.received[2 * r].address, Path("do/audio"));
        EXPECT_EQ(view.received[2 * r].value.getIntValue(), r);
        EXPECT_EQ(view.received[2 * r + 1].address, Path("do/main"));
    }
}

struct EngineView : CLAPView<RodezEruvi>
{
    using CLAPView<RodezEruvi>::CLAPView;
    void createResources(NVGcontext*) override {}
};

// Counts deliveries per frame.
struct ScopeWidget : RecordingWidget
{
    using RecordingWidget::RecordingWidget;
    void processSignal(Value value, Symbol) override
    {
        ++calls;
        floats += value.getFloatArraySize();
        // The published signal is interleaved by four channels, so a size that is not a multiple
        // of 4 marks a torn frame.
        if (value.getFloatArraySize() % 4 != 0) ++brokenFrames;
    }
    int calls{0};
    size_t floats{0};
    int brokenFrames{0};
};

TEST(AppViewThreads, PublishedSignalsReachSubscribersOncePerFrameWhileTheEngineRenders)
{
    test::EngineRig rig;
    EngineView view(rig.engine.get());
    auto* scope = view.rootView->addWidget<ScopeWidget>(Path("scope"), {{"signal_name", Value("out_scope")}});
    view.subscribeWidgetSignals(rig.engine->params);
    rig.noteOn(60);
    rig.engine->publishing = true;

    std::atomic<bool> stop{false};
    std::atomic<int64_t> vectors{0};
    std::thread audio(
        [&]
        {
            while (!stop.load(std::memory_order_acquire))
            {
                rig.run(256);
                // Each 256-sample run counts as four 64-sample vectors.
                vectors.fetch_add(4, std::memory_order_release);
            }
        });
    int frames = 0;
    // Requires at least 300 frames and 400 vectors, so drawing and rendering overlap for a while.
    while (frames < 300 || vectors.load(std::memory_order_acquire) < 400)
    {
        const int before = scope->calls;
        view.onFrame(nullptr);
        // One frame delivers at most once, however many vectors were written since the last frame.
        EXPECT_LE(scope->calls, before + 1);
        ++frames;
        std::this_thread::yield();
    }
    stop = true;
    audio.join();
    view.onFrame(nullptr);

    EXPECT_GT(scope->calls, 0);
    EXPECT_EQ(scope->brokenFrames, 0);
    EXPECT_LE(scope->calls, frames + 1);
    EXPECT_GT(scope->floats, 0u);
}

} // namespace
