#include <cmath>
#include <string>
#include <vector>

#include "gui/widgets/buttons/SVGImage.h"
#include "product/view/main/RodezEruviView.h"

// The COMPLEX OSCILLATOR section: the modulator's controls on the left, the
// carrier's on the right, both output levels on the section's right edge and
// the arrows of the signal flow between them. Positions are relative to the
// section origin; only the section's height is read besides it.

namespace
{
using kq::Text;
using kq::Value;
using kq::Vec2;

const Value kModColor("osc_mod_color");
const Value kModIndicator("osc_mod_indicator_color");
const Value kCarrierColor("osc_carrier_color");
const Value kCarrierIndicator("osc_carrier_indicator_color");

constexpr float kUpperLabelY = 0.25f;
constexpr float kUpperDialY = 0.625f;
constexpr float kMiddleDialY = 1.5f;
constexpr float kMiddleLabelY = 1.f;   // over the huge dials
constexpr float kIndexLabelY = 1.125f; // over the large dial between them
constexpr float kPartLabelY = 2.f;     // "MODULATOR" and "CARRIER"
constexpr float kExpLinLabelY = 0.1175f;
constexpr float kRatioX = 0.6875f;
constexpr float kIndexX = 1.5f;
constexpr float kPitchX = 2.3125f;
constexpr float kShapeX = 2.625f;
constexpr float kOutputX = 3.f; // the section's right edge; widths are not read
constexpr float kWaveImageSize = 0.1875f;
constexpr float kDiagonal = 0.70710677f; // cos 45°
// The modulator arrow starts this far left of the ratio dial's rim.
constexpr float kModArrowBack = 0.375f;
// Half the width of the "ratio" and "pitch" words, where the arrow between
// the modulator and the carrier starts and ends.
constexpr float kPartWordHalfWidth = 0.14f;

// Detents of the ratio dial: the low fractions, then the integers up to 16.
std::vector<float> ratioDetents()
{
    std::vector<float> d{0.f, 0.25f, 0.5f};
    for (int i = 1; i <= 16; ++i) d.push_back(static_cast<float>(i));
    return d;
}

// The octaves of A from 27.5 Hz to 3520 Hz.
std::vector<float> pitchDetents()
{
    std::vector<float> d;
    for (float f = 27.5f; f <= 3520.f; f *= 2.f) d.push_back(f);
    return d;
}

Vec2 add(Vec2 a, Vec2 b)
{
    return Vec2(a.x() + b.x(), a.y() + b.y());
}

float dot(Vec2 a, Vec2 b)
{
    return a.x() * b.x() + a.y() * b.y();
}

// The first point where the ray from p along the unit vector u meets the
// circle (centre, radius); the ray's point nearest the centre when it misses.
Vec2 rayMeetsCircle(Vec2 p, Vec2 u, Vec2 centre, float radius)
{
    const Vec2 d(p.x() - centre.x(), p.y() - centre.y());
    const float b = 2.f * dot(d, u);
    const float discriminant = b * b - 4.f * (dot(d, d) - radius * radius);
    const float t = (-b - std::sqrt(std::fmax(discriminant, 0.f))) / 2.f;
    return Vec2(p.x() + t * u.x(), p.y() + t * u.y());
}
} // namespace

void RodezEruviView::makeOscillatorSection(const kq::Rect& r)
{
    ViewWidgetKit k = kit();
    const Vec2 o = r.topLeft();
    auto at = [&](float x, float y) { return add(o, Vec2(x, y)); };
    auto set = [&](const char* name, const char* key, Value v) {
        if (kq::Widget* w = widgets.widgetAt(kq::Path(name))) w->setProperty(kq::Path(key), v);
    };

    // Upper row: four large dials.
    struct UpperDial
    {
        const char* label;
        const char* name;
        const char* param;
        float x;
        bool modulator;
    };
    const UpperDial upper[] = {
        {"noise", "osc-noise", "osc/noise", 0.375f, true},
        {"offset", "osc-offset", "osc/offset", 1.125f, true},
        {"timbre", "osc-timbre", "osc/timbre", 1.875f, false},
        {"shape", "osc-shape", "osc/waveshape", kShapeX, false},
    };
    for (const UpperDial& d : upper)
    {
        k.addLabel(Text(d.label), at(d.x, kUpperLabelY));
        k.addLargeDial(Text(d.name), Text(d.param), at(d.x, kUpperDialY),
                       d.modulator ? kModColor : kCarrierColor,
                       d.modulator ? kModIndicator : kCarrierIndicator, 0);
        set(d.name, "signal_name", Value((std::string(d.param) + "/meter").c_str()));
    }
    set("osc-offset", "bipolar", Value(1));
    // The shape dial sweeps half a turn from the bottom over the left and
    // shows the three waveforms instead of a number.
    set("osc-shape", "bipolar", Value(1));
    set("osc-shape", "a0", Value(3.1415927f));
    set("osc-shape", "a1", Value(6.2831855f));
    set("osc-shape", "draw_number", Value(0));

    // The waveforms in a row over the lower half of the shape dial, the
    // middle one on the dial's centre line.
    if (rootView)
    {
        const char* images[] = {"square", "sine", "saw"};
        for (int i = 0; i < 3; ++i)
        {
            const Vec2 p = at(kShapeX + static_cast<float>(i - 1) * kWaveImageSize -
                                  kWaveImageSize / 2.f,
                              kUpperDialY + largeDialCenterAdjust.y());
            rootView->addBackgroundWidget<SVGImage>(
                kq::Path(kq::Symbol(nameMaker.nextName())),
                {{"bounds", Value({p.x(), p.y(), kWaveImageSize, kWaveImageSize})},
                 {"image_name", images[i]},
                 {"tint", "ink"}});
        }
    }
    k.addSmallLabel(Text("exp"), at(2.125f, kExpLinLabelY));
    k.addSmallLabel(Text("lin"), at(2.375f, kExpLinLabelY));

    // Middle row: ratio, mod index, pitch.
    k.addLabel(Text("ratio"), at(kRatioX, kMiddleLabelY));
    k.addHugeDial(Text("osc-ratio"), Text("osc/ratio"), at(kRatioX, kMiddleDialY), kModColor,
                  kModIndicator, 0);
    set("osc-ratio", "signal_name", Value("osc/ratio/meter"));
    set("osc-ratio", "precision", Value(3));
    set("osc-ratio", "detents", Value(ratioDetents()));
    k.addLabel(Text("mod index"), at(kIndexX, kIndexLabelY));
    k.addLargeDial(Text("osc-index"), Text("osc/index"), at(kIndexX, kMiddleDialY),
                   kCarrierColor, kCarrierIndicator, 0);
    set("osc-index", "signal_name", Value("osc/index/meter"));
    k.addLabel(Text("pitch"), at(kPitchX, kMiddleLabelY));
    k.addHugeDial(Text("osc-pitch"), Text("osc/pitch"), at(kPitchX, kMiddleDialY), kCarrierColor,
                  kCarrierIndicator, 0);
    set("osc-pitch", "signal_name", Value("osc/pitch/meter"));
    set("osc-pitch", "detents", Value(pitchDetents()));
    k.addLabel(Text("MODULATOR"), at(kRatioX, kPartLabelY));
    k.addLabel(Text("CARRIER"), at(kPitchX, kPartLabelY));

    // Output levels on the right edge, carrier above modulator.
    const Vec2 carrierOut(kOutputX, r.height() / 2.f - outputDialSpacing / 2.f);
    const Vec2 modOut(kOutputX, r.height() / 2.f + outputDialSpacing / 2.f);
    k.addOutputDial(Text("osc/carrier_out"), add(o, carrierOut), kCarrierColor, kCarrierIndicator);
    k.addOutputDial(Text("osc/mod_out"), add(o, modOut), kModColor, kModIndicator);

    // Destination jacks on the top edge.
    struct Jack
    {
        const char* param;
        float x;
        int n;
    };
    const Jack jacks[] = {
        {"osc/noise_p", 0.375f, 23},    {"osc/ratio_p", 0.75f, 24},
        {"osc/offset_p", 1.125f, 25},   {"osc/index_p", kIndexX, 26},
        {"osc/timbre_p", 1.875f, 27},   {"osc/pitch_exp_p", 2.125f, 28},
        {"osc/pitch_lin_p", 2.375f, 29}, {"osc/waveshape_p", kShapeX, 30},
    };
    for (const Jack& j : jacks)
        k.addDestinationDial(Text(j.param), at(j.x, 0.f), kCarrierColor, kCarrierIndicator, j.n);
    set("osc-pitch_lin_p", "bipolar", Value(0));

    // Signal flow. The bent arrows end just above the labels anchored at the
    // middle row's label height, coming in along the slant towards the top
    // of those labels' letters.
    const float jackBottom = amountDialBounds.height() / 2.f;
    const float end = kMiddleLabelY + labelBoxTop - arrowEndGap;
    const float knee = end - 0.1875f;
    const float slantTarget = kMiddleLabelY + labelCapOffset;
    // Below the text of the "exp" and "lin" labels.
    const float expLinBottom =
        kExpLinLabelY + labelOffset.y() + smallLabelTextSize / 2.f + arrowEndGap;
    k.addBentArrow(o, knee, slantTarget, end, 0.75f, jackBottom, kRatioX);
    k.addBentArrow(o, knee, slantTarget, end, 2.21875f, expLinBottom, 2.28125f);
    k.addBentArrow(o, knee, slantTarget, end, 2.28125f, expLinBottom, 2.34375f);

    // Modulator into carrier, between the "ratio" and "pitch" words.
    const float wordsY = kMiddleLabelY + labelOffset.y();
    k.addArrowLine({at(kRatioX + kPartWordHalfWidth + arrowEndGap, wordsY),
                    at(kPitchX - kPartWordHalfWidth - arrowEndGap, wordsY)},
                   true);
    // The index jack straight down to its label.
    k.addArrowLine({at(kIndexX, jackBottom), at(kIndexX, end)}, true);

    // The carrier leaves the pitch dial's rim for its output dial, meeting
    // that dial's rim in the lower left.
    const float jackRadius = amountDialBounds.height() / 2.f;
    const Vec2 diagonalDownLeft(-kDiagonal, kDiagonal);
    const Vec2 carrierRim(carrierOut.x() - jackRadius * kDiagonal,
                          carrierOut.y() + jackRadius * kDiagonal);
    const Vec2 pitchCentre(kPitchX, kMiddleDialY + hugeDialCenterAdjust.y());
    const float pitchRim = dialRimFraction * hugeDialSize + dialRimGap;
    const Vec2 carrierStart = rayMeetsCircle(carrierRim, diagonalDownLeft, pitchCentre, pitchRim);
    k.addArrowLine({add(o, carrierStart), add(o, carrierRim)}, true);

    // The modulator leaves the ratio dial in the lower right, runs at 45°
    // down under the middle row, level to the right, and rises at 45° into
    // its output dial's rim.
    const float ratioRim = dialRimFraction * hugeDialSize;
    const Vec2 s(kRatioX + ratioRim * kDiagonal,
                 kMiddleDialY + hugeDialCenterAdjust.y() + ratioRim * kDiagonal);
    const float partLabelTop = kPartLabelY + labelBoxTop;
    const float runY = (partLabelTop + (kMiddleDialY + hugeDialCenterAdjust.y() + ratioRim)) / 2.f -
                       0.0625f;
    const Vec2 modRim(modOut.x() - jackRadius * kDiagonal, modOut.y() + jackRadius * kDiagonal);
    const float startX = s.x() - kModArrowBack;
    k.addArrowLine({at(startX, s.y()), at(startX + (runY - s.y()), runY),
                    at(modRim.x() - (runY - modRim.y()), runY), add(o, modRim)},
                   true);
}
