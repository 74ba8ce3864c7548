/*
 * Builds the output popup: a chooser for "out/positions" beside a captioned dial for
 * "out/positions_scale", above a two-item separator. layoutRows gives each of the two a half of
 * the inset page. themeForDrawing then recolors the dial from the current theme, so the fixed
 * colors set at construction only hold until the first theme is applied.
 */
#include "product/panels/settings/RovovPopupOutput.h"

#include "core/values/Value.h"
#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/framework/popups/PartLayout.h"
#include "gui/framework/widgets/WidgetTree.h"
#include "gui/widgets/controls/Dial.h"
#include "gui/widgets/decor/MenuSeparator.h"

namespace kq
{

namespace
{
const Path kDial("menu/home/scale");
} // namespace

RovovPopupOutput::RovovPopupOutput(WidgetTree* node, std::initializer_list<NamedValue> properties)
    : RovovPopupOutput(node, std::vector<NamedValue>(properties))
{
}

RovovPopupOutput::RovovPopupOutput(WidgetTree* node, const std::vector<NamedValue>& properties)
    : SettingsPopupFrame(node, properties)
{
    setProperty(Path("content_size"), Value({0.f, 0.f, 2.f, 2.f}));
    buildFrame(true);
    addRow(Path("menu/home/positions"), "out/positions", "positions");
    addWidget<Dial>(kDial, {{"visible", 1},
                            {"param", "out/positions_scale"},
                            {"color", Value({0.0313f, 0.0784f, 0.313f, 0.352f})},
                            {"color2", Value({0.0313f, 0.0784f, 0.313f, 0.352f})},
                            {"indicator", Value({0.0313f, 0.0784f, 0.313f, 1.f})},
                            {"outline", 0},
                            {"size", 0.4f},
                            {"feature_scale", 2.f},
                            {"text_size", 0.75f}});
    addCaption(kDial, "scale");
    addWidget<MenuSeparator>(Path("menu/home/separator"), {{"visible", 1}, {"items", 2}, {"horiz", 1}});
    finishFrame();
}

void RovovPopupOutput::layoutRows(float w, float h)
{
    const Rect inner = shrink(Rect(0.f, 0.f, w, h), 0.125f);
    place(Path("menu/home/positions"), partRectForCount(0, 2, inner, Symbol("horiz")));
    place(kDial, partRectForCount(1, 2, inner, Symbol("horiz")));
    place(Path("menu/home/separator"), inner);
}

void RovovPopupOutput::themeForDrawing(const PropertyTree& theme)
{
    Widget* dial = WidgetTree::widgetAt(shownNode, kDial);
    if (!dial) return;
    const NVGcolor mark = colorFromValue(theme.valueAt(Path("mark")));
    const Value& inkValue = theme.valueAt(Path("ink"));
    // An empty or false "ink" value falls back to the mark color.
    const NVGcolor ink = inkValue ? colorFromValue(inkValue) : mark;
    // The dial's track is the mark color at 30 percent of its alpha; "color" and "color2" both get
    // it.
    const Value track({mark.r, mark.g, mark.b, mark.a * 0.3f});
    const Value indicator({ink.r, ink.g, ink.b, ink.a});
    // Returns early when the dial already has these colors, so an unchanged theme causes no
    // property writes and does not mark the dial dirty.
    if (dial->valueAt(Path("color")) == track && dial->valueAt(Path("indicator")) == indicator) return;
    dial->setProperty(Path("color"), track);
    dial->setProperty(Path("color2"), track);
    dial->setProperty(Path("indicator"), indicator);
    // Set by hand so the dial redraws with its new colors.
    dial->dirty = true;
}

} // namespace kq
