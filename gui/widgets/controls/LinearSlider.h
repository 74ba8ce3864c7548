#pragma once

// A horizontal parameter slider: a rounded track filled from the left up to
// the value, the number in the middle, detent ticks above it, an indicator
// bar that follows a published signal ("signal_name"), an optional per-voice
// scope inside the track ("signal_name_2", "scope_voices" 1..16) and the lock
// badge. Presses set the value at the pointer; drags move it by the pointer's
// travel as a fraction of the width (shift a tenth of that); wheel runs end
// from animate once no step came for 250 ms. Drawing is in
// LinearSliderDrawing.
// [main-thread] every slot; the scroll-end timer's callback only raises a flag.

#include <array>

#include "core/text/Symbol.h"
#include "gui/framework/widgets/Widget.h"
#include "gui/widgets/kit/DetentList.h"
#include "gui/widgets/kit/LockBadge.h"
#include "gui/widgets/kit/ScrollEndTimer.h"
#include "gui/widgets/kit/VoiceScopeHistory.h"
#include "gui/widgets/kit/WidgetLog.h"

namespace kq
{

class LinearSlider : public Widget
{
public:
    static constexpr int kScrollEndMs = 250;
    static constexpr int kMaxScopeVoices = 16;
    static constexpr int kSignalHistory = 64;

    LinearSlider(std::initializer_list<NamedValue> properties = {});
    explicit LinearSlider(const std::vector<NamedValue>& properties);
    ~LinearSlider() override;

    // "set_param": stores the real value (the slider's own parameter also
    // moves workingValue); "set_prop": sets the property. Never replies.
    void handleMessage(Message message, MessageList* replies) override;
    // "param" or "scope_voices_param".
    bool knowsParam(const Path& param) const override;
    // Signals, scope voices and (with a description) the detents.
    void setupParams() override;
    MessageList processGUIEvent(const GUICoordinates& coordinates, GUIEvent event,
                                DrawContext context) override;
    void processSignal(Value value, Symbol signalName) override;
    MessageList animate(int milliseconds, DrawContext context) override;
    void draw(DrawContext context) override;
    bool drawsExactlyUnderAnyScissor() const override { return true; }

    // The nearest detent, the lower on equal distances; x without detents.
    float snapToDetent(float x) const;
    // The slider has "detents" and set-up found at least one.
    bool detentsOn() const;

    // State, read by the drawing and by tests.
    float dragAnchorX{0.f};  // pointer x at the last press or drag step, fraction of the width
    float workingValue{0.f}; // continuous normalized position of drags and wheel steps
    float signalValue{0.f};  // the main signal's newest value, normalized
    bool reverseScroll{false};
    DetentList detents;
    std::array<float, kSignalHistory> signalHistory{};
    int signalCount{0};
    Symbol signalName;
    bool hasSignal{false};
    VoiceScopeHistory scope{kMaxScopeVoices};
    int scopeVoices{0}; // 1..16, 0: no scope
    Symbol scopeSignal;
    bool animLfos{true};
    bool animSignals{true};
    Vec2 pressPosition; // pixels from the widget's origin, of the press that asked for the popup
    LockBadgeState lockBadge;
    WidgetLogOnce missingParamReport;
    WidgetLogOnce nanReport;

private:
    ScrollEndTimer mScrollTimer;
};

} // namespace kq
