#include "product/view/main/RodezEruviView.h"

#include <initializer_list>

#include "gui/widgets/buttons/SVGButton.h"
#include "product/panels/displays/OutputPan.h"
#include "product/panels/displays/OutputScope.h"

// The OUTPUT section: reverb size and pan y above, reverb, pan x and level
// below, the voices' placement stage and the four-channel scope with its
// channel labels, the settings button, and five destination jacks. The
// section has no output dial: the stage shows its meters.

namespace
{
kq::Value rectValue(float x, float y, float w, float h)
{
    return kq::Value({x, y, w, h});
}

} // namespace

void RodezEruviView::makeOutputSection(const kq::Rect& r)
{
    ViewWidgetKit k = kit();
    const kq::Vec2 o(r.x(), r.y());
    auto at = [&](float x, float y) { return kq::Vec2(o.x() + x, o.y() + y); };
    const kq::Value color("output_color");
    const kq::Value indicator("output_indicator_color");

    // The lower row sits a little lower than a plain second row, clear of the
    // arrows from the jacks above.
    const float upperLabelY = 0.25f, upperDialY = 0.5f;
    const float lowerLabelY = 0.625f + 0.08f, lowerDialY = 0.875f + 0.08f;

    struct DialRow
    {
        const char* label;
        float x, labelY, dialY;
        const char* name;
        const char* param;
        int precision; // -1: the dial's own
    };
    const DialRow dials[] = {
        {"size", 0.5f, upperLabelY, upperDialY, "output-size", "out/reverb_size", 1},
        {"y", 1.f, upperLabelY, upperDialY, "output-y", "out/pan_y", 1},
        {"rev", 0.25f, lowerLabelY, lowerDialY, "output-rev", "out/reverb", -1},
        {"x", 0.75f, lowerLabelY, lowerDialY, "output-x", "out/pan_x", 1},
        {"level", 1.25f, lowerLabelY, lowerDialY, "output-level", "out/gain", 0},
    };
    for (const DialRow& d : dials)
    {
        k.addLabel(d.label, at(d.x, d.labelY));
        k.addSmallDial(d.name, d.param, at(d.x, d.dialY), color, indicator, 0);
        if (d.precision >= 0) k.setProperties(d.name, {{"precision", d.precision}});
    }

    if (rootView)
    {
        // The settings button's centre sits where a bottom title's would.
        const kq::Vec2 more = at(0.125f, r.height() - (titleInset + titleHeight / 2.f));
        const float side = moreButtonBounds.width();
        rootView->addWidget<SVGButton>(
            kq::Path("output-more"),
            {{"tint", "module_menu_color"},
             {"tint_replaces_opacity", 1},
             {"bounds", rectValue(more.x() - side / 2.f, more.y() - side / 2.f, side, side)},
             {"image", "ellipsis_small"},
             {"popup", "output_popup"},
             {"float_side", "center"}});

        const kq::Vec2 pan = at(0.25f, 1.25f);
        rootView->addWidget<OutputPan>(kq::Path("out-pan"),
                                       {{"bounds", rectValue(pan.x(), pan.y(), 1.f, 0.45f)},
                                        {"color", "mark"},
                                        {"signal_name", "out/pan_x/meter"},
                                        {"signal_name_2", "out/pan_y/meter"},
                                        {"signal_name_3", "out/reverb/meter"},
                                        {"signal_name_4", "out/reverb_size/meter"},
                                        {"signal_name_5", "out/pan_x/scope"},
                                        {"signal_name_6", "out/pan_y/scope"},
                                        {"signal_name_7", "out/reverb/scope"},
                                        {"signal_name_8", "out/reverb_size/scope"},
                                        {"scope_voices", 8.f},
                                        {"scope_voices_param", "input/voices"}});
    }

    const kq::Rect scope(0.25f, 1.75f, 1.f, 0.375f); // relative to the section
    if (rootView)
    {
        rootView->addWidget<OutputScope>(kq::Path("out-scope"),
                                         {{"bounds", rectValue(o.x() + scope.x(), o.y() + scope.y(),
                                                               scope.width(), scope.height())},
                                          {"color", "mark"},
                                          {"signal_name", "out_scope"}});
    }

    // The scope's channels, front left and right in the upper row, rear left
    // and right in the lower, labelled beside their traces.
    const float margin = 0.03125f;
    const float rowGap = 0.0625f;
    ViewWidgetKit::SideLabelRows rows{};
    rows.origin = o;
    rows.rect = scope;
    rows.margin = margin;
    rows.labelWidth = 0.1875f;
    rows.base = kq::Vec2(scope.x(), scope.y());
    rows.firstRow = margin;
    rows.rowHeight = (scope.height() - 2.f * rowGap) / 2.f;
    rows.gap = rowGap;
    k.addSideLabel("FL", 0, true, rows);
    k.addSideLabel("FR", 0, false, rows);
    k.addSideLabel("RL", 1, true, rows);
    k.addSideLabel("RR", 1, false, rows);

    struct Jack
    {
        const char* param;
        float x;
        int number;
        bool arrow; // down to the lower row's label; the upper labels sit right below
    };
    const Jack jacks[] = {
        {"out/reverb_p", 0.25f, 42, true}, {"out/reverb_size_p", 0.5f, 43, false},
        {"out/pan_x_p", 0.75f, 44, true},  {"out/pan_y_p", 1.f, 45, false},
        {"out/gain_p", 1.25f, 46, true},
    };
    for (const Jack& j : jacks)
        k.addDestinationDial(j.param, at(j.x, 0.f), color, indicator, j.number);
    for (const Jack& j : jacks)
        if (j.arrow) k.addDownArrow(at(j.x, 0.f), o.y() + lowerLabelY);
}
