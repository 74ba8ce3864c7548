/*
 * Drawing and geometry helpers for rounded slider tracks: an inset shadow stroked ring by ring
 * with NanoVG, and how far a rounded end cuts into the track at a given depth.
 */
#include "gui/widgets/kit/InsetShadow.h"

#include <algorithm>
#include <cmath>

namespace kq
{

void drawInsetShadow(NVGcontext* vg, float x, float y, float w, float h, float radius, float width,
                     NVGcolor color, float alpha)
{
    nvgStrokeWidth(vg, 1.f);
    for (int i = 0; static_cast<float>(i) < width; ++i)
    {
        const float f = static_cast<float>(i);
        const float k = 1.f - f / width;
        NVGcolor c = color;
        // Cubic falloff: with width 4, ring 2 has k 0.5 and gets the alpha × 0.125.
        c.a = color.a * alpha * k * k * k;
        if (c.a < 0.01f) break;
        if (w - 2.f * f <= 0.f || h - 2.f * f <= 0.f) break;
        nvgBeginPath(vg);
        nvgRoundedRect(vg, x + f, y + f, w - 2.f * f, h - 2.f * f, std::max(radius - f, 0.f));
        nvgStrokeColor(vg, c);
        nvgStroke(vg);
    }
}

float roundedEndInset(float d, float r)
{
    if (d >= r) return 0.f;
    const float e = r - std::max(d, 0.f);
    return r - std::sqrt(std::max(r * r - e * e, 0.f));
}

} // namespace kq
