#include "product/view/main/RodezEruviView.h"

// The INPUT section: tuning source, voice count and meter, glide, drift,
// unison, bend range, the controller read as the mod source, and the seven
// note-derived modulation sources along the bottom edge.

#include <initializer_list>
#include <vector>

#include "gui/widgets/buttons/SVGButton.h"
#include "gui/widgets/controls/ToggleButton.h"
#include "gui/widgets/lists/ItemChooser.h"
#include "gui/widgets/meters/VoiceMeter.h"
#include "product/panels/patcher/PatcherInput.h"

using kq::Path;
using kq::Value;
using kq::Vec2;

namespace
{

const char* const kColor = "input_color";
const char* const kIndicator = "input_indicator_color";

// The modulation sources of the jack row: input jacks 1 to 7, left to right.
// Labels alternate between two heights so that neighbours do not collide.
struct SourceJack
{
    const char* name;
    float x;
    const char* label;
    float labelY;
    float lineY; // where the rule down to the jack starts
};
const SourceJack kSourceJacks[] = {
    {"inp-pitch", 0.125f, "cv", 2.25f, 2.35f}, {"inp-vel", 0.25f, "gate", 2.125f, 2.225f},
    {"inp-vox", 0.375f, "vox", 2.25f, 2.35f},  {"inp-after", 0.5f, "after", 2.125f, 2.225f},
    {"inp-dx", 0.625f, "dx", 2.25f, 2.35f},    {"inp-dy", 0.75f, "dy", 2.125f, 2.225f},
    {"inp-mod", 0.875f, "mod", 2.25f, 2.35f},
};

} // namespace

void RodezEruviView::makeInputSection(const kq::Rect& r)
{
    ViewWidgetKit k = kit();
    const Vec2 o(r.x(), r.y());
    const float w = r.width(), h = r.height();
    auto at = [&](float x, float y) { return Vec2(o.x() + x, o.y() + y); };
    auto then = [&](const char* name, std::initializer_list<kq::NamedValue> properties)
    {
        if (kq::Widget* widget = widgets.widgetAt(Path(name)))
            for (const kq::NamedValue& p : properties)
                widget->setProperty(p.name, p.value);
    };

    // The settings button sits on the title row, its centre 1/8 from the
    // section's right edge.
    const Vec2 more = at(w - 0.125f, titleHeight * 0.5f + titleInset);
    kit().addWidget<SVGButton>(
        "input-more", {{"bounds", ViewWidgetKit::centeredBox(more, moreButtonBounds.width(),
                                                             moreButtonBounds.height())
                                      .toValue()},
                       {"tint", "module_menu_color"},
                       {"tint_replaces_opacity", 1},
                       {"image", "ellipsis_small"},
                       {"popup", "input_popup"},
                       {"float_side", "center"}});

    const float scaleItemWidth = 0.8125f;
    kit().addWidget<ItemChooser>(
        "input-scale", {{"bounds", ViewWidgetKit::centeredBox(at(0.5f, 0.5f - 0.04f),
                                                              2.f * chooserMargin + scaleItemWidth,
                                                              chooserBounds.height())
                                       .toValue()},
                        {"param", "scale_file"},
                        {"item_width", scaleItemWidth},
                        {"item_height", itemHeight},
                        {"collection", "scales"},
                        {"font", "rarozovivez"},
                        {"text_size", chooserTextSize},
                        {"popup", "scales_tree_popup"},
                        {"popup_size", Value({0.f, 0.f, 3.f, 5.f})},
                        {"editor_message", "do/scale_popup"},
                        {"float_side", "center"},
                        {"short_names_only", 1}});

    // Kept out of the parameter popups: it shows the voice count, it does
    // not set it.
    const float meterWidth = 0.75f, meterHeight = 0.125f;
    kit().addWidget<VoiceMeter>(
        "input-voicemeter",
        {{"bounds", kq::Rect(o.x() + 0.5f - meterWidth / 2.f, o.y() + 0.75f - meterHeight / 2.f,
                             meterWidth, meterHeight)
                        .toValue()},
         {"param", "input/voices"},
         {"signal_name", "input_envs"},
         {"signal_channels", 8.f},
         {"color", kColor},
         {"indicator", kIndicator},
         {"trigger_popup", 0}});

    kit().addWidget<ItemChooser>(
        "input-voices",
        {{"bounds", ViewWidgetKit::centeredBox(at(0.25f, 1.125f), chooserBounds.width(),
                                               chooserBounds.height())
                        .toValue()},
         {"param", "input/voices"},
         {"item_width", 0.3125f},
         {"item_height", itemHeight},
         {"font", "rarozovivez"},
         {"text_size", chooserTextSize}});
    k.addLabel("voices", at(0.25f, 0.875f));

    k.addTinyDial("input-glide", "input/glide", at(0.75f, 1.125f), kColor, kIndicator, 0);
    then("input-glide", {{"precision", 1}});
    k.addLabel("glide", at(0.75f, 0.875f));

    k.addTinyDial("input-drift", "input/drift", at(0.25f, 1.55f), kColor, kIndicator, 0);
    k.addLabel("drift", at(0.25f, 1.3f));

    kit().addWidget<ToggleButton>(
        "input-unison",
        {{"bounds",
          ViewWidgetKit::centeredBox(at(0.75f, 1.55f), toggleBounds.width(), toggleBounds.height())
              .toValue()},
         {"param", "input/unison"},
         {"size", toggleSize},
         {"color", kColor},
         {"indicator", kIndicator}});
    k.addLabel("unison", at(0.75f, 1.3f));

    k.addTinyDial("input-bend", "input/bend", at(0.25f, 1.975f), kColor, kIndicator, 0);
    then("input-bend", {{"precision", 0}});
    k.addLabel("bend", at(0.25f, 1.725f));

    // The controller number read as the mod source, 1 to 127.
    k.addTinyDial("mod-cc", "input/mod", at(0.75f, 1.975f), kColor, kIndicator, 0);
    then("mod-cc", {{"precision", 0}});
    k.addLabel("mod #", at(0.75f, 1.725f));

    // The jack row on the bottom edge: labels, then rules, then jacks.
    for (const SourceJack& j : kSourceJacks)
        k.addSmallLabel(j.label, at(j.x, j.labelY));
    for (const SourceJack& j : kSourceJacks)
        k.addColumnSeparator(o, h, j.x, j.lineY);
    int jack = 1;
    for (const SourceJack& j : kSourceJacks)
        k.addPatcherInput<PatcherInput>(j.name, jack++, Vec2(j.x, h), o, kColor, kIndicator);
}
