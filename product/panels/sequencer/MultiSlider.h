#pragma once

// A row of vertical value sliders over one family of numbered parameters:
// slider i edits "param" followed by i. Draws each value as a bar over a
// track, with a band of the live values published as "signal_name". A press
// sets the slider under the pointer, a drag draws a straight line of values
// across the sliders it passes, the wheel steps one slider by 0.01 a notch in
// a gesture that ends 500 ms after its last effective step (ended by the
// shared timer driver, closed in animate). "do/fill/<pattern>" rewrites all
// sixteen values. "num_sliders" is limited to 1 ... 16.
// [main-thread] every slot; the end timer's callback only raises a flag.

#include <array>
#include <cstdint>

#include "core/text/Symbol.h"
#include "gui/framework/widgets/Widget.h"
#include "gui/widgets/kit/PopupHoldGesture.h"
#include "gui/widgets/kit/ScrollEndTimer.h"
#include "product/panels/sequencer/StepParamFamily.h"

namespace kq
{

class MultiSlider : public Widget
{
public:
    static constexpr int kMaxSliders = StepParamFamily::kMaxSteps;
    static constexpr int kScrollEndMs = 500;
    static constexpr float kWheelStep = 0.01f;     // normalized, per notch
    static constexpr float kPopupMoveSlop = 3.f;   // pixels a held press may move

    MultiSlider(std::initializer_list<NamedValue> properties = {});
    explicit MultiSlider(const std::vector<NamedValue>& properties);
    ~MultiSlider() override;

    // "set_param": stores the real value; "set_prop": the property; "do/fill/
    // <pattern>": the fill, its sixteen "set_param" messages appended to
    // replies when given. Everything else is ignored.
    void handleMessage(Message message, MessageList* replies) override;
    // "param" followed by decimal digits, or "param" itself.
    bool knowsParam(const Path& param) const override;
    // Slider k's rectangle for a known path ending in the number k (limited to
    // the sliders, 0 without a number); "bounds" otherwise.
    Rect getBounds(const Path& param) const override;
    // Slider count, signal presence, and an empty description for each step
    // that has none (values then keep their own units).
    void setupParams() override;
    MessageList processGUIEvent(const GUICoordinates& coordinates, GUIEvent event,
                                DrawContext context) override;
    // Frames of one value per slider, in real units: the band of each slider
    // spans the lowest to highest value of the delivery.
    void processSignal(Value value, Symbol signalName) override;
    MessageList animate(int milliseconds, DrawContext context) override;
    void draw(DrawContext context) override;
    bool drawsExactlyUnderAnyScissor() const override { return true; }

    int sliderCount() const { return mCount; }
    const Path& sliderPath(int i) const { return mFamily.path(i); }
    float sliderValue(int i) const; // normalized, 0 when unset
    // Slider i (limited to the sliders) in grid units.
    Rect sliderRect(int i) const;

    // Live values of the last delivery that changed them, normalized.
    std::array<float, kMaxSliders> signalLow{};
    std::array<float, kMaxSliders> signalHigh{};
    std::array<float, kMaxSliders> signalLast{};
    bool hasSignal{false};
    bool animLfos{true};
    bool animSignals{true};
    PopupHoldGesture hold;

private:
    void readProperties();
    int sliderAt(float x) const;
    float valueAtY(float y) const;
    void setSlider(int i, float normalized);
    void appendParam(MessageList& replies, int i, int flags) const;
    void fill(Symbol pattern, MessageList* replies);

    StepParamFamily mFamily;
    int mCount{kMaxSliders};
    int mDragSlider{-1};
    float mDragValue{0.f};
    int mScrollSlider{0};
    int mPopupSlider{-1};
    uint32_t mRandomState{0}; // the "random" fill's generator, kept for the widget's life
    ScrollEndTimer mEndTimer;
};

} // namespace kq
