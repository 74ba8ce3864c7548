/*
 * Paints the layers shared by every popup and holds the geometry they need. readPopupColours
 * gathers the colours once; drawPopupFrame converts the content rect and target point to local
 * pixels, builds a PopupContentTransform from the life cycle's scale, bounce and tilt, and paints
 * each layer inside that transform except the ring and the target dot. The pointer is drawn in
 * content space, so the target is mapped back through invert first.
 */
#include "gui/popups/lifecycle/PopupFrame.h"

#include <algorithm>
#include <cmath>

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/framework/drawing/ShapeDrawing.h"
#include "gui/framework/popups/PopupPointer.h"
#include "gui/framework/widgets/View.h"
#include "gui/popups/lifecycle/PopupLifeCycle.h"

namespace kq
{

namespace
{
NVGcolor themeColour(const PropertyTree& theme, const char* key, NVGcolor fallback)
{
    // Only a float array counts as a colour; any other value gives the fallback.
    const Value& v = theme.valueAt(key);
    return v.getType() == Value::kFloatArray ? colorFromValue(v) : fallback;
}

NVGcolor withAlpha(NVGcolor c, float alphaFactor)
{
    c.a *= alphaFactor;
    return c;
}

Vec4 asVec4(NVGcolor c) { return Vec4(c.r, c.g, c.b, c.a); }

void roundedBox(NVGcontext* vg, const Rect& r, float radius)
{
    nvgBeginPath(vg);
    nvgRoundedRect(vg, r.x(), r.y(), r.width(), r.height(), radius);
}
} // namespace

PopupColours readPopupColours(const PropertyTree& popupProperties, const PropertyTree& theme)
{
    const NVGcolor none = nvgRGBAf(0.f, 0.f, 0.f, 0.f);
    PopupColours c;
    c.indicator = getColorProperty(popupProperties, Path("indicator_color"), theme, none);
    c.mark = themeColour(theme, "mark", none);
    c.paper = themeColour(theme, "paper", none);
    // Read after mark, since ink and shadow fall back to it.
    c.ink = themeColour(theme, "ink", c.mark);
    c.shadow = themeColour(theme, "inset_shadow", c.mark);
    return c;
}

Vec2 PopupContentTransform::apply(Vec2 p) const
{
    const float x = (p.x() - centre.x()) * scale;
    const float y = (p.y() - centre.y()) * scale;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {x * c - y * s + centre.x() + shift.x(), x * s + y * c + centre.y() + shift.y()};
}

Vec2 PopupContentTransform::invert(Vec2 p) const
{
    // A near-zero scale would divide by zero, so every point maps to the centre.
    if (std::fabs(scale) < 1e-6f) return centre;
    const float x = p.x() - centre.x() - shift.x();
    const float y = p.y() - centre.y() - shift.y();
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Undoes the shift, rotates by minus the angle, then divides by the scale.
    return {(x * c + y * s) / scale + centre.x(), (-x * s + y * c) / scale + centre.y()};
}

void PopupContentTransform::multiplyInto(NVGcontext* vg) const
{
    // NanoVG applies these to points last-first: move the centre to the origin, scale, rotate,
    // then move back plus the shift, which is exactly apply.
    nvgTranslate(vg, centre.x() + shift.x(), centre.y() + shift.y());
    nvgRotate(vg, angle);
    nvgScale(vg, scale, scale);
    nvgTranslate(vg, -centre.x(), -centre.y());
}

Rect popupLocalRect(const Rect& r, const Rect& popupBounds, float u)
{
    // For example r (3, 2, 1, 1) with bounds at (2, 1) and u 64 gives (64, 64, 64, 64).
    return {(r.x() - popupBounds.x()) * u, (r.y() - popupBounds.y()) * u, r.width() * u,
            r.height() * u};
}

Vec2 popupLocalPoint(Vec2 p, const Rect& popupBounds, float u)
{
    return {(p.x() - popupBounds.x()) * u, (p.y() - popupBounds.y()) * u};
}

float popupTailStrength(Vec2 t, const Rect& b, int n, bool fadesInside, float opacity)
{
    // d is the distance to the nearest edge: positive inside the box, zero or negative on or
    // outside it.
    const float d = std::min(std::min(t.x() - b.x(), b.right() - t.x()),
                             std::min(t.y() - b.y(), b.bottom() - t.y()));
    if (!fadesInside) return d > 0.f ? 0.f : opacity;
    float k = 0.f;
    // Fully faded a quarter unit inside: with n 64 and d 8, k is 0.5 and half the opacity remains.
    if (d > 0.f && n > 0) k = std::min(d / (static_cast<float>(n) * 0.25f), 1.f);
    return (1.f - k) * opacity;
}

void drawPopupFrame(const DrawContext& context, View& popup, const PopupLifeCycle& life,
                    const PopupColours& colours,
                    const std::function<void(const DrawContext&)>& drawChildren)
{
    NVGcontext* vg = context.vg;
    if (!vg || life.state() == PopupState::kClosed) return;
    const PopupLifeCycleConfig& config = life.config();
    const float u = context.coordinates.pixelsPerGridUnit;
    // Whole pixels per unit; radius n / 64 also uses integer division, so u 100 gives a radius of
    // 1.
    const int n = static_cast<int>(u);
    const float nf = static_cast<float>(n);
    const Rect bounds = Widget::getBoundsProperty(popup);
    const bool tail = popup.boolAt(Path("popup_tail"), config.defaultPopupTail);

    const Rect box = popupLocalRect(life.contentRect, bounds, u);
    const Vec2 target = popupLocalPoint(life.targetPoint, bounds, u);
    PopupContentTransform m;
    m.centre = box.center();
    // The bounce offset is in 1/32 units.
    m.shift = Vec2(life.bounceOffset.x() * nf / 32.f, life.bounceOffset.y() * nf / 32.f);
    m.scale = life.scale;
    m.angle = life.bounceAngle + life.tilt;
    const Vec2 targetInContent = m.invert(target);
    const float radius = static_cast<float>(n / 64);

    if (life.showHoldRing && config.holdRing)
    {
        const float fade = 1.f - life.ringPhase;
        nvgBeginPath(vg);
        // The ring grows to half a unit as ringPhase reaches 1 while its alpha fades as the cube
        // of 1 - ringPhase.
        nvgCircle(vg, target.x(), target.y(), nf * life.ringPhase * 0.5f);
        nvgStrokeWidth(vg, nf / 32.f);
        nvgStrokeColor(vg, withAlpha(colours.indicator, fade * fade * fade));
        nvgStroke(vg);
    }

    const auto shadow = [&]() {
        if (!life.showContent || !config.shadow) return;
        nvgSave(vg);
        m.multiplyInto(vg);
        drawShadow(vg, grow(box, nf / 64.f), n / 8,
                   static_cast<int>(static_cast<float>(n / 64) + nf / 64.f), colours.shadow,
                   life.opacity * 0.25f);
        nvgRestore(vg);
    };
    if (!config.shadowOverTail) shadow();

    const float a = popupTailStrength(targetInContent, box, n, config.tailFadesInside, life.opacity);
    const auto pointer = [&]() {
        if (!life.showPointer || !config.pointer) return;
        nvgSave(vg);
        m.multiplyInto(vg);
        drawPopupPointer(context, asVec4(colours.mark), a, targetInContent, box, life.floatSide,
                         life.previousFloatSide, life.sideBlend);
        nvgRestore(vg);
    };
    if (tail && a > 0.f)
    {
        if (!config.dotUnderPointer) pointer();
        if (life.showTargetDot && config.dotRadiusDivisor > 0)
        {
            float w = 0.f;
            if (config.dotBlinks)
            {
                // f is the distance of ringPhase - 0.15 to the nearest integer; within 0.125 the
                // blend w rises from 0 to 0.5 at f 0, mixing at most half the indicator into the
                // mark.
                const float f = std::fabs(life.ringPhase - 0.15f -
                                          std::round(life.ringPhase - 0.15f));
                if (f < 0.125f) w = (0.5f + 0.5f * std::cos(8.f * 3.14159265f * f)) * 0.5f;
            }
            NVGcolor c;
            c.r = colours.mark.r * (1.f - w) + colours.indicator.r * w;
            c.g = colours.mark.g * (1.f - w) + colours.indicator.g * w;
            c.b = colours.mark.b * (1.f - w) + colours.indicator.b * w;
            c.a = colours.mark.a * (1.f - w) + colours.indicator.a * w;
            // Drawn outside the content transform, at the untransformed target.
            nvgBeginPath(vg);
            nvgCircle(vg, target.x(), target.y(),
                      static_cast<float>(n / config.dotRadiusDivisor));
            nvgFillColor(vg, withAlpha(c, a));
            nvgFill(vg);
        }
        if (config.dotUnderPointer) pointer();
    }
    if (config.shadowOverTail) shadow();

    if (life.showContent)
    {
        nvgSave(vg);
        m.multiplyInto(vg);
        roundedBox(vg, box, radius);
        nvgFillColor(vg, withAlpha(colours.paper, life.opacity));
        nvgFill(vg);
        nvgIntersectScissor(vg, box.x(), box.y(), box.width(), box.height());
        nvgTranslate(vg, box.x(), box.y());
        // Set before drawChildren so the children read the current opacity.
        popup.setFloatProperty(Path("opacity"), life.opacity);
        // The children's bounds are relative to the box's corner.
        DrawContext inner = context;
        // The translation above already moved the origin to the box corner.
        inner.coordinates.pixelOrigin = Vec2(0.f, 0.f);
        if (drawChildren) drawChildren(inner);
        nvgRestore(vg);
    }

    // The outline follows showPointer, not showContent.
    if (life.showPointer)
    {
        nvgSave(vg);
        m.multiplyInto(vg);
        roundedBox(vg, box, radius);
        nvgStrokeWidth(vg, nf / 32.f);
        nvgStrokeColor(vg, withAlpha(colours.mark, life.opacity));
        nvgStroke(vg);
        nvgRestore(vg);
    }
}

} // namespace kq
