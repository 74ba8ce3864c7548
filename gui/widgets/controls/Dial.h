#pragma once

// The rotary parameter control. Follows one parameter ("param") and, for its
// voice scope, a voice count ("scope_voices_param"); turns presses, drags,
// double clicks and wheel runs into "set_param" messages with gesture flags;
// snaps to detents; asks for the parameter popup ("trigger_popup"); runs the
// lock badge when "locked". Shows the modulated value of a published signal
// ("signal_name") with its needle and a per-voice history of a scope signal
// ("signal_name_2", "scope_voices" 1..8) as concentric arcs. Drawing is in
// DialDrawing.
//
// Angles are NanoVG angles (0 right, clockwise on screen); the normalized
// value v sits at a0 + v × (a1 − a0), "a0" 3π/4 and "a1" 2π by default.
// [main-thread] every slot; the scroll-end timer's callback only raises a flag.

#include <vector>

#include "core/text/Symbol.h"
#include "core/text/Text.h"
#include "gui/framework/widgets/Widget.h"
#include "gui/widgets/kit/DetentList.h"
#include "gui/widgets/kit/LockBadge.h"
#include "gui/widgets/kit/ScrollEndTimer.h"
#include "gui/widgets/kit/VoiceScopeHistory.h"
#include "gui/widgets/kit/WidgetLog.h"

namespace kq
{

class Dial : public Widget
{
public:
    static constexpr float kDefaultA0 = 2.3561945f; // 3π/4
    static constexpr float kDefaultA1 = 6.2831855f; // 2π
    static constexpr int kScrollEndMs = 125;
    static constexpr int kMaxScopeVoices = 8;

    Dial(std::initializer_list<NamedValue> properties = {});
    explicit Dial(const std::vector<NamedValue>& properties);
    ~Dial() override;

    // "param" or "scope_voices_param".
    bool knowsParam(const Path& param) const override;
    // Reads the scope signal and voices, the list item names and the detents
    // (through the parameter's projection) from the properties and the
    // description the dial holds now; a later "set_prop" of those reaches the
    // gestures with the next set-up.
    void setupParams() override;
    MessageList processGUIEvent(const GUICoordinates& coordinates, GUIEvent event,
                                DrawContext context) override;
    void processSignal(Value value, Symbol signalName) override;
    MessageList animate(int milliseconds, DrawContext context) override;
    void draw(DrawContext context) override;
    bool drawsExactlyUnderAnyScissor() const override { return true; }

    // The nearest detent, the lower on equal distances; v without detents.
    float snapToDetent(float v) const;
    // Detent behaviour is on: the dial has "detents" and set-up found at least
    // one (an empty list behaves as none, so snapping always has an answer).
    bool detentsOn() const;

    float angle0() const;
    float angle1() const;

    // State, read by the drawing and by tests.
    float dragAnchorY{0.f};   // pixels relative to the centre, at the last press or drag step
    float signalValue{0.f};   // the main signal's newest value, normalized
    float workingValue{0.f};  // continuous position of a drag or wheel run, normalized
    bool animLfos{true};
    bool animSignals{true};
    VoiceScopeHistory scope{kMaxScopeVoices};
    Symbol scopeSignal;
    bool hasScopeSignal{false};
    int scopeVoices{0}; // 1..8, 0: no scope
    bool scrollActive{false};
    float scrollAccumulator{0.f}; // wheel travel not yet turned into detent steps
    DetentList detents;
    std::vector<Text> listItems;
    Vec2 pressPosition; // pixels relative to the centre, of the press that asked for the popup
    LockBadgeState lockBadge;
    WidgetLogOnce missingParamReport; // the parameter has no description
    WidgetLogOnce nanReport;          // the real value is not a number

private:
    MessageList press(const GUIEvent& event, float dx, float dy, float u, const DrawContext& context);
    MessageList dragTo(const GUIEvent& event, float px, float py, bool fine);
    MessageList release(const GUIEvent& event, bool inside);
    MessageList wheel(const GUIEvent& event, bool fine, const DrawContext& context);

    ScrollEndTimer mScrollTimer;
};

} // namespace kq
