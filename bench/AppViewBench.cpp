// The editor's frame step: once with nothing to do (an open editor of 200
// widgets between two user actions), and once delivering the output scope
// that the engine wrote during one display frame at 44.1 kHz and 60 frames per
// second (735 samples of four channels) to one subscriber.

#include "gui/framework/app/CLAPView.h"
#include "synth/engine/RodezEruvi.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

using kq::Path;
using kq::Value;

// A widget that keeps the last frame of the signal, as a scope would.
class ScopeWidget : public kq::Widget
{
public:
    using kq::Widget::Widget;
    void processSignal(Value value, kq::Symbol) override
    {
        const size_t n = value.getFloatArraySize();
        last = n ? value.getFloatArrayPtr()[n - 1] : 0.f;
    }
    float last{0.f};
};

struct BenchView : kq::CLAPView<RodezEruvi>
{
    using kq::CLAPView<RodezEruvi>::CLAPView;
    void createResources(NVGcontext*) override {}
};

void addWidgets(kq::AppView& view, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const std::string name = "panel" + std::to_string(i / 20) + "/w" + std::to_string(i);
        const float x = static_cast<float>(i % 10), y = static_cast<float>((i / 10) % 7);
        view.rootView->addWidget<kq::Widget>(Path(name.c_str()),
                                             {{"bounds", Value({x, y, 1.f, 1.f})},
                                              {"visible", Value(1)}});
    }
}

void BM_QuietFrameStep(benchmark::State& state)
{
    RodezEruvi engine;
    BenchView view(&engine);
    addWidgets(view, 200);
    view.viewResized(nullptr, kq::Vec2(1000.f, 400.f), 1.f);
    view.subscribeWidgetSignals(engine.params);
    view.startTimer();
    for (auto _ : state)
        view.onFrame(nullptr);
    view.stopTimer();
}
BENCHMARK(BM_QuietFrameStep);

void BM_OutScopeFrameDelivery(benchmark::State& state)
{
    RodezEruvi engine;
    BenchView view(&engine);
    addWidgets(view, 200);
    auto* scope = view.rootView->addWidget<ScopeWidget>(Path("scope"),
                                                        {{"signal_name", Value("out_scope")}});
    view.viewResized(nullptr, kq::Vec2(1000.f, 400.f), 1.f);
    view.subscribeWidgetSignals(engine.params);
    kq::SignalMonitor* monitor = engine.publishedSignals.find(Path("out_scope"));
    if (!monitor)
    {
        state.SkipWithError("the engine publishes no out_scope");
        return;
    }
    std::vector<float> frame(735 * 4, 0.25f);
    view.startTimer();
    for (auto _ : state)
    {
        state.PauseTiming();
        monitor->publishSamples(frame.data(), frame.size());
        state.ResumeTiming();
        view.onFrame(nullptr);
    }
    view.stopTimer();
    benchmark::DoNotOptimize(scope->last);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(frame.size() * sizeof(float)));
}
BENCHMARK(BM_OutScopeFrameDelivery);

} // namespace
