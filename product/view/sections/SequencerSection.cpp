#include "product/view/main/RodezEruviView.h"

// The SEQUENCER section: the sixteen step sliders with their step lights and
// pulse buttons, the clock switches and trigger mode, range and quantize, the
// rate (or, synced to the host, ratio) dial, the timing row, the patch-amount
// destinations for rate, steps and offset, the trigger destination, and the
// five modulation sources.

#include <initializer_list>
#include <vector>

#include "gui/widgets/buttons/SVGButton.h"
#include "gui/widgets/controls/ToggleButton.h"
#include "gui/widgets/labels/TextLabel.h"
#include "gui/widgets/lists/ItemChooser.h"
#include "product/panels/patcher/PatcherInput.h"
#include "product/panels/patcher/TrigInput.h"
#include "product/panels/sequencer/MultiButton.h"
#include "product/panels/sequencer/MultiSlider.h"
#include "product/panels/sequencer/StepDisplay.h"

using kq::Path;
using kq::Value;
using kq::Vec2;

namespace
{

const char* const kValueColor = "seq_value_color";
const char* const kValueIndicator = "seq_value_indicator_color";
const char* const kPulseColor = "seq_pulse_color";
const char* const kPulseIndicator = "seq_pulse_indicator_color";
const char* const kAccentColor = "seq_accent_color";

constexpr int kSteps = 16;
constexpr float kStepRowsInset = 0.5f; // from the section's left edge
constexpr float kStepRowsWidth = 2.f;
constexpr float kStepRowsGap = 0.15f; // between the sliders (or lights) and the pulse row
constexpr float kLightsInset = 0.03125f;
// A popup of the sliders opens on the side with more room: above them when
// their centre lies at least this low in the view.
constexpr float kFloatTopFromY = 3.5f;

// The timing row: column 0 is the rate/ratio dial, columns 1 to 7 zigzag
// between a raised and a lower row, 0.25 apart.
constexpr float kRateX = 0.625f;
constexpr float kColumnStep = 0.25f;
constexpr float kDialRowHigh = 1.75f, kDialRowLow = 2.125f;
constexpr float kLabelRowHigh = 1.5f, kLabelRowLow = 1.875f;
constexpr float kRateLabelY = 1.75f;
constexpr float kNarrowSpacing = -0.07f; // for the longer labels of the row

Value wholeNumbers(int last)
{
    std::vector<float> v;
    for (int i = 0; i <= last; ++i)
        v.push_back(static_cast<float>(i));
    return Value(v);
}

struct TimingColumn
{
    const char* label;
    float labelShift; // of the label's anchor to the right
    bool narrowLabel;
    const char* dial;
    const char* param;
    bool pulse; // pulse colours, else value colours
    std::vector<kq::NamedValue> extra;
};

} // namespace

void RodezEruviView::makeSequencerSection(const kq::Rect& r)
{
    ViewWidgetKit k = kit();
    const Vec2 o(r.x(), r.y());
    const float w = r.width(), h = r.height();
    const float leftX = 0.25f, rightX = w - 0.25f; // the columns along the side edges
    const float jackLabelY = h - 0.25f;
    auto at = [&](float x, float y) { return Vec2(o.x() + x, o.y() + y); };
    auto then = [&](const char* name, const std::vector<kq::NamedValue>& properties)
    {
        if (kq::Widget* widget = widgets.widgetAt(Path(name)))
            for (const kq::NamedValue& p : properties)
                widget->setProperty(p.name, p.value);
    };
    auto box = [](Vec2 c, const kq::Rect& size)
    { return ViewWidgetKit::centeredBox(c, size.width(), size.height()).toValue(); };

    const Vec2 more = at(w - 0.125f, titleHeight * 0.5f + titleInset);
    kit().addWidget<SVGButton>("seq-more", {{"bounds", box(more, moreButtonBounds)},
                                            {"tint", "module_menu_color"},
                                            {"tint_replaces_opacity", 1},
                                            {"image", "ellipsis_small"},
                                            {"popup", "seq_popup"},
                                            {"float_side", "center"}});

    k.addSmallLabel("trig", at(leftX, jackLabelY));
    k.addTrigInput<TrigInput>("seq/trig_p", at(leftX, h), kPulseColor, 1);

    // The three step rows share one span and stack up from the pulse row.
    const float rowsX = o.x() + kStepRowsInset;
    const float pulseTop = o.y() + displayBottom - pulseRowHeight;
    const float slidersTop = o.y() + displayTop;
    const kq::Rect sliders(rowsX, slidersTop, kStepRowsWidth, pulseTop - kStepRowsGap - slidersTop);
    const float slidersMiddle = sliders.y() + sliders.height() / 2.f;
    kit().addWidget<kq::MultiSlider>(
        "seq-values", {{"bounds", sliders.toValue()},
                       {"param", "seq/value"},
                       {"num_sliders", kSteps},
                       {"color", kValueColor},
                       {"indicator", kValueIndicator},
                       {"signal_name", "seq_values"},
                       {"trigger_popup", 1},
                       {"float_side", slidersMiddle >= kFloatTopFromY ? "top" : "bottom"}});
    const float lightsTop = pulseTop - kStepRowsGap + kLightsInset;
    kit().addWidget<kq::StepDisplay>(
        "seq-step-display",
        {{"bounds",
          kq::Rect(rowsX, lightsTop, kStepRowsWidth, kStepRowsGap - 2.f * kLightsInset).toValue()},
         {"num_steps", kSteps},
         {"signal_name", "seq_step"},
         {"color", kPulseColor},
         {"indicator", kPulseIndicator}});
    kit().addWidget<kq::MultiButton>(
        "seq-pulses",
        {{"bounds", (kq::Rect(rowsX, pulseTop, kStepRowsWidth, pulseRowHeight)).toValue()},
         {"param", "seq/pulse"},
         {"accent_param", "seq/pulse_accent"},
         {"tie_param", "seq/pulse_tie"},
         {"num_buttons", kSteps},
         {"color", kPulseColor},
         {"indicator", kPulseIndicator},
         {"accent", kAccentColor}});

    // Clock switches and trigger mode down the left edge.
    kit().addWidget<ToggleButton>("seq-host", {{"bounds", box(at(leftX, 0.75f), toggleBounds)},
                                               {"param", "seq/host"},
                                               {"size", toggleSize},
                                               {"color", kPulseColor},
                                               {"indicator", kPulseIndicator}});
    k.addLabel("sync", at(leftX, 0.5f));
    kit().addWidget<ToggleButton>("seq-loop", {{"bounds", box(at(leftX, seqLoopY), toggleBounds)},
                                               {"param", "seq/loop"},
                                               {"size", toggleSize},
                                               {"color", kPulseColor},
                                               {"indicator", kPulseIndicator}});
    k.addLabel("loop", at(leftX, seqLoopY - 0.25f));
    const float trigItemWidth = 0.32f;
    kit().addWidget<ItemChooser>(
        "seq-trig", {{"bounds", ViewWidgetKit::centeredBox(
                                    at(leftX, seqTrigY), 2.f * chooserMargin + trigItemWidth,
                                    2.f * (seqTrigY - seqTrigLabelY - labelCapOffset))
                                    .toValue()},
                     {"param", "seq/trig"},
                     {"item_width", trigItemWidth},
                     {"item_height", itemHeight},
                     {"font", "rarozovivez"},
                     {"text_size", labelTextSize}});
    k.addLabel("trig", at(leftX, seqTrigLabelY));

    // Range and quantize down the right edge.
    k.addTinyDial("seq-range", "seq/range", at(rightX, 0.75f), kValueColor, kValueIndicator, 0);
    then("seq-range", {{"bipolar", 1}, {"precision", 0}});
    k.addLabel("range", at(rightX, 0.5f));
    k.addLabel("quant", at(rightX, seqLoopY - 0.25f));
    kit().addWidget<ToggleButton>("seq-quant", {{"bounds", box(at(rightX, seqLoopY), toggleBounds)},
                                                {"param", "seq/quantize"},
                                                {"size", toggleSize},
                                                {"color", kValueColor},
                                                {"indicator", kValueIndicator},
                                                {"ticks", 0},
                                                {"draw_number", 1}});

    // Rate and ratio share one place; the view shows one pair at a time
    // (the ratio pair while synced to the host).
    k.addLabel("rate", at(kRateX, kRateLabelY), "seq-rate-label");
    k.addLargeDial("seq-rate", "seq/rate", at(kRateX, kDialRowLow), kPulseColor, kPulseIndicator,
                   0);
    then("seq-rate", {{"signal_name", "seq/rate/meter"}, {"precision", 3}});
    if (TextLabel* ratioLabel = k.addLabel("ratio", at(kRateX, kRateLabelY), "seq-ratio-label"))
        ratioLabel->setProperty(Path("visible"), Value(0));
    k.addLargeDial("seq-ratio", "seq/ratio", at(kRateX, kDialRowLow), kPulseColor, kPulseIndicator,
                   0);
    then("seq-ratio", {{"signal_name", "seq/ratio/meter"},
                       {"precision", 3},
                       {"detents", Value({0.125f, 0.25f, 1.f / 3.f, 0.5f, 1.f, 2.f, 3.f, 4.f, 5.f,
                                          6.f, 7.f, 8.f})},
                       {"visible", 0}});

    // The timing row, columns 1 to 7, centred in the section.
    const float x0 = w / 2.f - 0.75f;
    auto dialAt = [&](int i)
    { return ViewWidgetKit::zigzagPosition(o, x0, kColumnStep, kDialRowHigh, kDialRowLow, i); };
    auto labelAt = [&](int i)
    { return ViewWidgetKit::zigzagPosition(o, x0, kColumnStep, kLabelRowHigh, kLabelRowLow, i); };
    auto columnX = [&](int i) { return x0 + kColumnStep * static_cast<float>(i); };
    const TimingColumn columns[] = {
        {"steps",
         0.f,
         false,
         "seq-steps",
         "seq/steps",
         true,
         {{"signal_name", "seq/steps/meter"}, {"precision", 0}}},
        {"offset",
         0.f,
         true,
         "seq-offset",
         "seq/offset",
         true,
         {{"detents", wholeNumbers(15)}, {"signal_name", "seq/offset/meter"}}},
        {"gate %", 0.f, false, "seq-pulse-width", "seq/pw", true, {{"precision", 0}}},
        {"gate del.",
         0.02f,
         true,
         "seq-pulse-delay",
         "seq/pulse_delay",
         true,
         {{"detents", wholeNumbers(8)}, {"precision", 1}}},
        {"glide", 0.f, false, "seq-pulse-glide", "seq/glide", false, {{"precision", 1}}},
        {"val del.",
         0.f,
         true,
         "seq-value-delay",
         "seq/value_delay",
         false,
         {{"detents", wholeNumbers(8)}, {"precision", 1}}},
        {"accent", 0.f, false, "seq-accent", "seq/accent", true, {{"precision", 1}}},
    };
    int i = 1;
    for (const TimingColumn& c : columns)
    {
        const Vec2 l = labelAt(i);
        if (TextLabel* label = k.addLabel(c.label, Vec2(l.x() + c.labelShift, l.y())))
            if (c.narrowLabel) label->setProperty(Path("text_spacing"), Value(kNarrowSpacing));
        k.addSmallDial(c.dial, c.param, dialAt(i), c.pulse ? kPulseColor : kValueColor,
                       c.pulse ? kPulseIndicator : kValueIndicator, 0);
        then(c.dial, c.extra);
        ++i;
    }

    // Arrows: from the gate % and glide dials down to their output jacks, and
    // from the steps destination up to its dial. A small dial's lower edge
    // lies its drop and size below its position.
    auto belowDial = [&](int c) { return dialAt(c).y() + smallDialDrop + smallDialSize; };
    const float aboveJack = o.y() + h - seqArrowInset - seqArrowGap;
    for (int c : {3, 5})
        k.addArrowLine({Vec2(dialAt(c).x(), belowDial(c)), Vec2(dialAt(c).x(), aboveJack)}, true);
    k.addArrowLine(
        {at(columnX(1), h - amountDialBounds.height() / 2.f), Vec2(dialAt(1).x(), belowDial(1))},
        true);

    // Patch-amount destinations on the bottom edge: output jacks 2 to 4.
    k.addDestinationDial("seq/rate_p", at(kRateX, h), kPulseColor, kPulseIndicator, 2);
    k.addDestinationDial("seq/steps_p", at(columnX(1), h), kPulseColor, kPulseIndicator, 3);
    k.addDestinationDial("seq/offset_p", at(columnX(2), h), kPulseColor, kPulseIndicator, 4);

    // Modulation sources on the bottom edge, each under the dial or arrow of
    // its column: value output 2 stands right of value output 1.
    k.addPatcherInput<PatcherInput>("seq-pulse-out-1", 9, Vec2(columnX(3), h), o, kPulseColor,
                                    kPulseIndicator);
    k.addPatcherInput<PatcherInput>("seq-pulse-out-2", 10, Vec2(columnX(4), h), o, kPulseColor,
                                    kPulseIndicator);
    k.addPatcherInput<PatcherInput>("seq-val-out-2", 11, Vec2(columnX(6), h), o, kValueColor,
                                    kValueIndicator);
    k.addPatcherInput<PatcherInput>("seq-val-out-1", 12, Vec2(columnX(5), h), o, kValueColor,
                                    kValueIndicator);
    k.addPatcherInput<PatcherInput>("seq-pulse-out-acc", 8, Vec2(rightX, h), o, kPulseColor,
                                    kPulseIndicator);
    k.addSmallLabel("acc", at(rightX, jackLabelY));
}
