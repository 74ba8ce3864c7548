#include "gui/widgets/decor/Separator.h"

#include <cmath>

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/widgets/decor/WidgetReaders.h"

using kq::Rect;

void Separator::draw(kq::DrawContext context)
{
    static const kq::Path kStrokeWidth("stroke_width");
    static const kq::Path kColor("color");
    static const kq::Path kOpacity("opacity");
    NVGcontext* vg = context.vg;
    if (!vg) return;

    const float u = context.coordinates.pixelsPerGridUnit;
    const float width = std::trunc(u) * floatAt(kStrokeWidth, 0.03125f);
    // The view translated to the whole-pixel corner of the rectangle; the line
    // keeps the fraction, so a separator at 1.25 units at 10 pixels per unit
    // starts half a pixel right of that corner.
    const Rect b = getBoundsProperty(*this);
    const Rect p(b.x() * u + context.pixelOffset[0], b.y() * u + context.pixelOffset[1],
                 b.width() * u + context.pixelOffset[2], b.height() * u + context.pixelOffset[3]);
    const Rect r(p.x() - std::trunc(p.x()), p.y() - std::trunc(p.y()), p.width(), p.height());

    const kq::Value& vert = valueAt("vert");
    const bool vertical = vert ? vert.getIntValue() != 0 : r.height() >= r.width();

    nvgBeginPath(vg);
    if (vertical)
    {
        nvgMoveTo(vg, r.topCenter().x(), r.top());
        nvgLineTo(vg, r.bottomCenter().x(), r.bottom());
    }
    else
    {
        nvgMoveTo(vg, r.left(), r.leftCenter().y());
        nvgLineTo(vg, r.right(), r.rightCenter().y());
    }
    const NVGcolor color =
        kq::getColorProperty(*this, kColor, context, kq::themeColor(context, "mark"));
    nvgStrokeColor(vg, kq::withAlpha(color, floatAt(kOpacity, 1.f)));
    nvgStrokeWidth(vg, width);
    nvgStroke(vg);
}
