#include "product/view/main/RodezEruviView.h"

// The LFO section: the wave shape chooser, the noise, level and frequency
// dials, the patch-amount destinations for level and frequency, and the two
// modulation sources. Positions below are relative to the section origin.

#include "gui/widgets/lists/ItemChooser.h"
#include "product/panels/patcher/PatcherInput.h"

namespace
{
constexpr const char* kColor = "lfo_color";
constexpr const char* kIndicator = "lfo_indicator_color";

constexpr float kColumnX = 0.5f;
// The chooser and the noise row sit this much higher than the rows below.
constexpr float kTopRowLift = 0.04f;
constexpr float kChooserItemWidth = 0.675f;
constexpr float kChooserHeight = 0.25f;
constexpr float kFreqDialWidth = 0.75f; // room for the frequency's three decimals
constexpr float kLevelDestinationX = 0.1875f;
constexpr float kJackRow = 2.5f;

constexpr int kLevelDestinationJack = 5;
constexpr int kFreqDestinationJack = 6;
constexpr int kFirstOutputJack = 13;
} // namespace

void RodezEruviView::makeLfoSection(const kq::Rect& r)
{
    const kq::Vec2 o(r.x(), r.y());
    auto at = [&](float x, float y) { return kq::Vec2(o.x() + x, o.y() + y); };
    const kq::Value color(kColor), indicator(kIndicator);
    ViewWidgetKit k = kit();

    const kq::Rect shapeBox = ViewWidgetKit::centeredBox(
        at(kColumnX, 0.5f - kTopRowLift), kChooserItemWidth + 2.f * chooserMargin, kChooserHeight);
    if (rootView)
        rootView->addWidget<ItemChooser>(
            kq::Path("lfo-shape"), {{"bounds", kq::Value({shapeBox.x(), shapeBox.y(),
                                                          shapeBox.width(), shapeBox.height()})},
                                    {"param", "lfo/shape"},
                                    {"item_width", kChooserItemWidth},
                                    {"item_height", itemHeight},
                                    {"font", "rarozovivez"},
                                    {"text_size", chooserTextSize},
                                    {"visible", 1}});

    k.addLabel(kq::Text("noise"), at(kColumnX, 0.6875f - kTopRowLift));
    k.addMediumDial(kq::Text("lfo-noise"), kq::Text("lfo/noise"), at(kColumnX, 1.f - kTopRowLift),
                    color, indicator, 0);
    k.addLabel(kq::Text("level"), at(kColumnX, 1.25f));
    constexpr float kLevelY = 1.5625f;
    k.addMediumDial(kq::Text("lfo-level"), kq::Text("lfo/level"), at(kColumnX, kLevelY), color,
                    indicator, 0);
    k.addLabel(kq::Text("freq"), at(kColumnX, 1.8125f));
    constexpr float kFreqY = 2.125f;
    k.addMediumDial(kq::Text("lfo-freq"), kq::Text("lfo/freq"), at(kColumnX, kFreqY), color,
                    indicator, 0);
    if (kq::Widget* freq = widgets.widgetAt(kq::Path("lfo-freq")))
    {
        freq->setProperty(kq::Path("signal_name"), kq::Value("lfo/freq/meter"));
        freq->setProperty(kq::Path("precision"), kq::Value(3));
        // Wider about the same centre; "center_adjust" is left as it is.
        const float h = mediumDialBounds.height();
        kq::Widget::setBoundsProperty(
            *freq, ViewWidgetKit::centeredBox(at(kColumnX, kFreqY), kFreqDialWidth, h));
    }

    // From the level destination straight up, then a 45-degree leg towards
    // the level dial: the leg's line meets the dial's column a quarter of the
    // dial's height above its drawn centre.
    float levelHeight = mediumDialBounds.height();
    if (kq::Widget* level = widgets.widgetAt(kq::Path("lfo-level")))
        levelHeight = kq::Widget::getBoundsProperty(*level).height();
    const float bendY =
        kLevelY - levelHeight / 4.f + mediumDialCenterAdjust.y() + (kColumnX - kLevelDestinationX);
    k.addArrowLine({at(kLevelDestinationX, kJackRow - amountDialBounds.height() / 2.f),
                    at(kLevelDestinationX, bendY),
                    at(kLevelDestinationX + arrowElbow, bendY - arrowElbow)},
                   true);

    k.addDestinationDial(kq::Text("lfo/level_p"), at(kLevelDestinationX, kJackRow), color,
                         indicator, kLevelDestinationJack);
    k.addDestinationDial(kq::Text("lfo/freq_p"), at(kColumnX, kJackRow), color, indicator,
                         kFreqDestinationJack);
    k.addPatcherInput<PatcherInput>(kq::Text("lfo-out-1"), kFirstOutputJack,
                                    kq::Vec2(0.75f, kJackRow), o, color, indicator);
    k.addPatcherInput<PatcherInput>(kq::Text("lfo-out-2"), kFirstOutputJack + 1,
                                    kq::Vec2(0.875f, kJackRow), o, color, indicator);
}
