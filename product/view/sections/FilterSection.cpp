#include "product/view/main/RodezEruviView.h"

#include <cmath>
#include <initializer_list>
#include <vector>

#include "gui/widgets/decor/Line.h"

// The FILTER section: mode and Q in the upper row, the huge cutoff dial in
// the middle, the output level on the section's right edge, and four
// destination jacks along the top, the two cutoff jacks joined by one arrow.

namespace
{
} // namespace

void RodezEruviView::makeFilterSection(const kq::Rect& r)
{
    ViewWidgetKit k = kit();
    const kq::Vec2 o(r.x(), r.y());
    auto at = [&](float x, float y) { return kq::Vec2(o.x() + x, o.y() + y); };
    const kq::Value color("filter_color");
    const kq::Value indicator("filter_indicator_color");
    const float width = r.width();
    const float middle = width / 2.f;

    // The cutoff dial's circle ends where that of a large dial centred at
    // filterBaseY would end (a dial's circle is dialRimFraction of its size
    // across): 1.64125 for the standard sizes.
    const float cutoffY = largeDialCenterAdjust.y() + filterBaseY +
                          dialRimFraction * largeDialSize - hugeDialCenterAdjust.y() -
                          dialRimFraction * hugeDialSize;
    const float labelRise = 0.5f; // from the cutoff dial's centre up to its label's anchor
    const float upperLabelY = 0.25f;
    const float upperDialY = 0.625f;
    const kq::Vec2 outDial(width, r.height() / 2.f + 0.1875f);

    k.addLabel("mode", at(0.375f, upperLabelY));
    k.addLargeDial("filter-mode", "filter/mix", at(0.375f, upperDialY), color, indicator, 0);
    // A mode selector more than a level: the small dial's size in the large
    // box, three ticks for the three modes, no number.
    k.setProperties("filter-mode", {{"signal_name", "filter/mix/meter"},
                                    {"size", smallDialSize},
                                    {"draw_number", 0},
                                    {"ticks", 3}});
    k.addSmallLabel("LP", at(0.17f, 0.77f));
    k.addSmallLabel("HP", at(0.29f, 0.39f));
    k.addSmallLabel("BP", at(0.64f, 0.61f));

    k.addLabel("cutoff", at(middle, cutoffY - labelRise));
    k.addHugeDial("filter-cutoff", "filter/cutoff", at(middle, cutoffY), color, indicator, 0);
    k.setProperties("filter-cutoff", {{"signal_name", "filter/cutoff/meter"}, {"precision", 0}});

    k.addLabel("Q", at(1.125f, upperLabelY));
    k.addLargeDial("filter-q", "filter/q", at(1.125f, upperDialY), color, indicator, 0);
    k.setProperties("filter-q", {{"signal_name", "filter/q/meter"}});

    k.addOutputDial("filter/out", at(outDial.x(), outDial.y()), color, indicator);
    k.setProperties("filter-out", {{"signal_name", "filter/out/meter"}});

    // Jack numbers follow the patcher's destination table, not the screen order.
    const float jackSpacing = 0.25f;
    const float cutoffJackX = middle - jackSpacing / 2.f;
    const float cutoff2JackX = middle + jackSpacing / 2.f;
    k.addDestinationDial("filter/mix_p", at(middle - 1.5f * jackSpacing, 0.f), color, indicator,
                         39);
    k.addDestinationDial("filter/cutoff_p", at(cutoffJackX, 0.f), color, indicator, 40);
    k.addDestinationDial("filter/cutoff2_p", at(cutoff2JackX, 0.f), color, indicator, 48);
    k.addDestinationDial("filter/q_p", at(middle + 1.5f * jackSpacing, 0.f), color, indicator, 41);

    // Both cutoff jacks feed the cutoff dial: a V from their rims, 30 degrees
    // off straight down toward each other, whose legs fall at 45 degrees,
    // then one arrow from its point down to the cutoff label.
    const float jackRadius = amountDialBounds.height() / 2.f;
    const float rimX = jackRadius * 0.5f;                 // r sin 30°
    const float rimY = jackRadius * std::sqrt(3.f) / 2.f; // r cos 30°
    const kq::Vec2 a = at(cutoffJackX + rimX, rimY);
    const kq::Vec2 b = at(cutoff2JackX - rimX, rimY);
    const kq::Vec2 m((a.x() + b.x()) / 2.f, a.y() + (b.x() - a.x()) / 2.f);
    k.addArrowLine({a, m, b}, false);
    k.addArrowLine({m, at(middle, cutoffY - labelRise + labelBoxTop - arrowEndGap)}, true);

    // The output jack in the top right corner feeds the output dial straight
    // down the section's edge, with a thicker arrow than the others.
    k.addDestinationDial("filter/out_p", at(width, 0.f), color, indicator, 47);
    if (rootView)
    {
        rootView->addBackgroundWidget<Line>(
            kq::Path(kq::Symbol(nameMaker.nextName())),
            {{"stroke_width", separatorStrokeWidth},
             {"arrowhead_end", 1},
             {"arrowhead_size", arrowheadSize},
             {"arrowhead_width", arrowheadWidth}},
            std::vector<kq::Vec2>{at(width, jackRadius), at(width, outDial.y() - jackRadius)});
    }
    k.addSeparator(at(outDial.x(), outDial.y()), at(width, r.height()));
}
