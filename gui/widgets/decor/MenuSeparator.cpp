/*
 * Draws the divider lines for a menu of "items" cells around the middle of the widget. A translate
 * to the centre and, with "horiz", a quarter-turn rotation let one set of patterns serve both
 * orientations.
 */
#include "gui/widgets/decor/MenuSeparator.h"

#include <cmath>

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/widgets/decor/WidgetReaders.h"

namespace
{
// Adds a segment to the current path without stroking it, so each pattern is drawn with one
// stroke.
void line(NVGcontext* vg, float x0, float y0, float x1, float y1)
{
    nvgMoveTo(vg, x0, y0);
    nvgLineTo(vg, x1, y1);
}
} // namespace

void MenuSeparator::draw(kq::DrawContext context)
{
    NVGcontext* vg = context.vg;
    if (!vg) return;
    const kq::Rect r = kq::getLocalPixelBounds(context, *this);
    const float u = std::trunc(context.coordinates.pixelsPerGridUnit);
    const int n = valueAt("items").getIntValue();
    const bool horiz = flagAt("horiz");

    nvgSave(vg);
    nvgStrokeColor(vg, kq::withAlpha(kq::themeColor(context, "mark"),
                                     floatAt(kq::Path::hashOnly("opacity"), 1.f)));
    nvgStrokeWidth(vg, u / 64.f);
    nvgTranslate(vg, r.x() + r.width() / 2.f, r.y() + r.height() / 2.f);
    // A: half the length across the cells; T: half the thickness; S: a sixth
    // of the thickness.
    float a = r.width() / 2.f, t = r.height() / 2.f, s = r.height() / 6.f;
    if (horiz)
    {
        // A quarter turn; a, t and s switch to the height and width so the patterns keep their
        // proportions.
        nvgRotate(vg, 1.5707964f);
        a = r.height() / 2.f;
        t = r.width() / 2.f;
        s = r.width() / 6.f;
    }

    if (flagAt("bottomthird"))
    {
        nvgBeginPath(vg);
        // A line one sixth of the thickness below the centre, with n − 1 ticks from it to half the
        // height at i / n of the width. Example: n = 3, width 90 gives ticks at −15 and 15. An n
        // of 1 or less draws only the line.
        line(vg, -a, s, a, s);
        for (int i = 1; i < n; ++i)
        {
            const float x = static_cast<float>(i) / static_cast<float>(n) * r.width() - a;
            line(vg, x, s, x, r.height() / 2.f);
        }
        nvgStroke(vg);
    }
    else if (n >= 2 && n <= 6)
    {
        nvgBeginPath(vg);
        switch (n)
        {
        case 2:
            line(vg, -a, 0.f, a, 0.f);
            break;
        case 3:
            line(vg, -a, -s, a, -s);
            line(vg, -a, s, a, s);
            break;
        case 4:
            line(vg, -a, 0.f, a, 0.f);
            // Four items: a cross through the centre.
            line(vg, 0.f, -t, 0.f, t);
            break;
        case 5:
            // Five items: two parallel lines with stubs from each outer edge to the nearer one.
            line(vg, 0.f, -t, 0.f, -s);
            line(vg, -a, -s, a, -s);
            line(vg, -a, s, a, s);
            line(vg, 0.f, s, 0.f, t);
            break;
        default:
            // Six items: two parallel lines crossed by a full perpendicular.
            line(vg, -a, -s, a, -s);
            line(vg, -a, s, a, s);
            line(vg, 0.f, -t, 0.f, t);
            break;
        }
        nvgStroke(vg);
    }
    // Undoes the translation, the rotation and the stroke settings.
    nvgRestore(vg);
}
