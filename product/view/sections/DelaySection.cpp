#include <string>
#include <vector>

#include "gui/widgets/controls/LinearSlider.h"
#include "product/view/main/RodezEruviView.h"

// The WAVEGUIDE / DELAY section: five large dials in a zigzag (input, drive
// and feedback low, the resonant peak's frequency and gain high), the wet and
// dry levels on the right edge, the frequency slider along the bottom and
// the destination jacks on the top edge. Positions are relative to the
// section origin; only the section's height is read besides it.

namespace
{
using kq::Text;
using kq::Value;
using kq::Vec2;

const Value kColor("delay_color");
const Value kIndicator("delay_indicator_color");

constexpr float kLowDialY = 1.25f;
constexpr float kHighDialY = 0.625f;
constexpr float kLabelAbove = 0.375f; // label anchor above its dial's centre
constexpr float kOutputX = 3.f;       // the section's right edge; widths are not read
constexpr float kPeakFreqWidth = 0.65f;
constexpr float kFrequencyJackX = 2.4375f;
// The slider's track height, where the frequency jack's arrow comes in.
constexpr float kSliderArrowY = 1.63875f;
constexpr float kSliderArrowElbow = 0.125f;

// The octaves of A down from 3520 Hz, lowest first.
std::vector<float> frequencyDetents()
{
    std::vector<float> d;
    for (int i = 12; i >= 0; --i) d.push_back(3520.f / static_cast<float>(1 << i));
    return d;
}
} // namespace

void RodezEruviView::makeDelaySection(const kq::Rect& r)
{
    ViewWidgetKit k = kit();
    const Vec2 o = r.topLeft();
    auto at = [&](float x, float y) { return Vec2(o.x() + x, o.y() + y); };
    auto set = [&](const char* name, const char* key, Value v) {
        if (kq::Widget* w = widgets.widgetAt(kq::Path(name))) w->setProperty(kq::Path(key), v);
    };

    struct DelayDial
    {
        const char* label;
        const char* name;
        const char* param;
        float x;
        bool low;
    };
    const DelayDial dials[] = {
        {"input", "delay-input", "delay/input", 0.5625f, true},
        {"peak freq", "delay-peak-freq", "delay/peakfreq", 0.9375f, false},
        {"drive", "delay-drive", "delay/drive", 1.3125f, true},
        {"peak gain", "delay-peak-gain", "delay/peakres", 1.6875f, false},
        {"feedback", "delay-feedback", "delay/feedback", 2.0625f, true},
    };
    for (const DelayDial& d : dials)
    {
        const float y = d.low ? kLowDialY : kHighDialY;
        k.addLabel(Text(d.label), at(d.x, y - kLabelAbove));
        k.addLargeDial(Text(d.name), Text(d.param), at(d.x, y), kColor, kIndicator, 0);
        set(d.name, "signal_name", Value((std::string(d.param) + "/meter").c_str()));
        if (std::string(d.name) == "delay-peak-freq")
        {
            // Wider, for its number in hertz, on the same centre.
            set(d.name, "precision", Value(0));
            const float h = largeDialBounds.height();
            const Vec2 c = at(d.x, y);
            set(d.name, "bounds",
                Value({c.x() - kPeakFreqWidth / 2.f, c.y() - h / 2.f, kPeakFreqWidth, h}));
        }
        else if (std::string(d.name) == "delay-peak-gain")
            set(d.name, "bipolar", Value(1));
    }

    // Wet above dry on the right edge, each with its small label on its left.
    const float outY[] = {r.height() / 2.f - outputDialSpacing / 2.f,
                          r.height() / 2.f + outputDialSpacing / 2.f};
    k.addOutputDial(Text("delay/wet_out"), at(kOutputX, outY[0]), kColor, kIndicator);
    k.addOutputDial(Text("delay/dry_out"), at(kOutputX, outY[1]), kColor, kIndicator);
    const float labelX = kOutputX - amountDialBounds.width() / 2.f - sideLabelGap;
    k.addSmallLabel(Text("wet"), at(labelX, outY[0] - labelOffset.y()));
    k.addSmallLabel(Text("dry"), at(labelX, outY[1] - labelOffset.y()));

    if (rootView)
    {
        const Vec2 p = at(0.25f, 1.5625f);
        rootView->addWidget<kq::LinearSlider>(
            kq::Path("delay-frequency"),
            {{"bounds", Value({p.x(), p.y(), 2.5f, 0.5f})},
             {"track_height", 0.1875f},
             {"feature_scale", 1.f},
             {"color", kColor},
             {"indicator", kIndicator},
             {"param", "delay/frequency"},
             {"draw_number", 1},
             {"signal_name", "delay/frequency/meter"},
             {"detents", Value(frequencyDetents())}});
    }

    struct Jack
    {
        const char* param;
        float x;
        int n;
    };
    const Jack jacks[] = {
        {"delay/input_p", 0.5625f, 33},    {"delay/peakfreq_p", 0.9375f, 34},
        {"delay/drive_p", 1.3125f, 35},    {"delay/peakres_p", 1.6875f, 36},
        {"delay/feedback_p", 2.0625f, 37}, {"delay/frequency_p", kFrequencyJackX, 38},
    };
    for (const Jack& j : jacks)
        k.addDestinationDial(Text(j.param), at(j.x, 0.f), kColor, kIndicator, j.n);

    // The lower row's jacks point down to their labels; the peak labels stand
    // right under their jacks and need no arrow.
    for (const DelayDial& d : dials)
        if (d.low) k.addDownArrow(at(d.x, 0.f), o.y() + kLowDialY - kLabelAbove);
    k.addArrowLine({at(kFrequencyJackX, amountDialBounds.height() / 2.f),
                    at(kFrequencyJackX, kSliderArrowY - kSliderArrowElbow),
                    at(kFrequencyJackX - kSliderArrowElbow, kSliderArrowY)},
                   true);
}
