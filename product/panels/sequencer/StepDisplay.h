#pragma once

// A row of round step lights showing which steps the playing voices are on,
// from a published signal whose frames hold each voice's current step (NaN
// for a voice not in use, newest frame last; only the newest eight samples
// count). Takes no input. "num_steps" is limited to 1 ... 16. [main-thread]

#include <array>

#include "core/text/Symbol.h"
#include "gui/framework/widgets/Widget.h"

namespace kq
{

class StepDisplay : public Widget
{
public:
    static constexpr int kMaxSteps = 16;
    static constexpr int kNewestSamples = 8; // one frame of the eight voices

    StepDisplay(std::initializer_list<NamedValue> properties = {});
    explicit StepDisplay(const std::vector<NamedValue>& properties);
    ~StepDisplay() override;

    // The base's messages; a new "num_steps" takes effect at once.
    void handleMessage(Message message, MessageList* replies) override;
    void setupParams() override;
    // Lights step (n + (s rem n)) rem n for each number s of the newest eight
    // samples (rem truncating: -1 lights the last step, n the first); marks
    // the widget dirty when the lights change. Non-numbers and infinities are
    // skipped; a missing or empty array changes nothing.
    void processSignal(Value value, Symbol signalName) override;
    void draw(DrawContext context) override;
    bool drawsExactlyUnderAnyScissor() const override { return true; }

    int stepCount() const { return mCount; }
    // 0 or 1 per step.
    std::array<float, kMaxSteps> lights{};

private:
    void readCount();

    int mCount{kMaxSteps};
};

} // namespace kq
