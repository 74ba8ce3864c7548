#include <string>

#include "gui/widgets/lists/ItemChooser.h"
#include "product/view/main/RodezEruviView.h"

// The GATE section: one column of medium dials, each under its label, the
// mode chooser at the bottom, and the level and Q jacks on the top edge.
// Positions are relative to the section origin; only the section's height is
// read besides it.

namespace
{
using kq::Text;
using kq::Value;
using kq::Vec2;

const Value kColor("gate_color");
const Value kIndicator("gate_indicator_color");

constexpr float kColumnX = 0.5f;
constexpr float kFirstDialY = 0.5625f;
constexpr float kDialSpacing = 0.5625f;
constexpr float kLabelAbove = 0.3125f; // label anchor above its dial's centre
constexpr float kQJackX = 0.8125f;
constexpr float kChooserItemWidth = 0.675f;
constexpr float kChooserHeight = 0.25f;
constexpr float kChooserBottomInset = 0.5f - 0.04f;
constexpr float kChooserLift = 0.125f;
constexpr float kArrowKneeGap = 0.02f;
} // namespace

void RodezEruviView::makeGateSection(const kq::Rect& r)
{
    ViewWidgetKit k = kit();
    const Vec2 o = r.topLeft();
    auto at = [&](float x, float y) { return Vec2(o.x() + x, o.y() + y); };

    struct GateDial
    {
        const char* label;
        const char* name;
        const char* param;
    };
    const GateDial dials[] = {
        {"level", "gate-level", "gate/level"},
        {"lopass Q", "gate-q", "gate/q"},
        {"decay", "gate-decay", "gate/decay"},
    };
    float y = kFirstDialY;
    for (const GateDial& d : dials)
    {
        k.addLabel(Text(d.label), at(kColumnX, y - kLabelAbove));
        k.addMediumDial(Text(d.name), Text(d.param), at(kColumnX, y), kColor, kIndicator, 0);
        if (kq::Widget* w = widgets.widgetAt(kq::Path(d.name)))
            w->setProperty(kq::Path("signal_name"),
                           Value((std::string(d.param) + "/meter").c_str()));
        y += kDialSpacing;
    }

    const float chooserWidth = kChooserItemWidth + 2.f * chooserMargin;
    const Vec2 chooserTopLeft = at(kColumnX - chooserWidth / 2.f,
                                   r.height() - kChooserBottomInset - kChooserLift);
    if (rootView)
        rootView->addWidget<ItemChooser>(
            kq::Path("gate-mode"),
            {{"bounds",
              Value({chooserTopLeft.x(), chooserTopLeft.y(), chooserWidth, kChooserHeight})},
             {"item_width", kChooserItemWidth},
             {"item_height", itemHeight},
             {"param", "gate/mode"},
             {"font", "rarozovivez"},
             {"text_size", chooserTextSize}});

    // From the Q jack down to the Q dial, bending left just above it; the
    // knee follows the level dial's height as built.
    const kq::Widget* level = widgets.widgetAt(kq::Path("gate-level"));
    const float levelHeight =
        level ? kq::Widget::getBoundsProperty(*level).height() : mediumDialBounds.height();
    const float knee = levelHeight * 0.25f + kFirstDialY + kDialSpacing + kArrowKneeGap -
                       (kQJackX - kColumnX);
    k.addArrowLine({at(kQJackX, amountDialBounds.height() / 2.f), at(kQJackX, knee),
                    at(kQJackX - arrowElbow, knee + arrowElbow)},
                   true);

    k.addDestinationDial(Text("gate/level_p"), at(kColumnX, 0.f), kColor, kIndicator, 31);
    if (kq::Widget* w = widgets.widgetAt(kq::Path("gate-level_p")))
        w->setProperty(kq::Path("bipolar"), Value(0));
    k.addDestinationDial(Text("gate/q_p"), at(kQJackX, 0.f), kColor, kIndicator, 32);
}
