/*
 * Fills the widget's local pixel rectangle with one colour, read from "color" with the theme's
 * "panel_bg" as fallback; nothing is drawn without a NanoVG context or while "enabled" is false.
 */
#include "gui/widgets/decor/Panel.h"

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/widgets/decor/WidgetReaders.h"

void Panel::draw(kq::DrawContext context)
{
    static const kq::Path kEnabled("enabled");
    static const kq::Path kColor("color");
    if (!context.vg || !boolAt(kEnabled, true)) return;
    const kq::Rect r = kq::getLocalPixelBounds(context, *this);
    nvgBeginPath(context.vg);
    nvgRect(context.vg, r.x(), r.y(), r.width(), r.height());
    nvgFillColor(context.vg,
                 kq::getColorProperty(*this, kColor, context, kq::themeColor(context, "panel_bg")));
    nvgFill(context.vg);
}
