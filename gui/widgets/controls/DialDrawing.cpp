/*
 * Paints a Dial with NanoVG. drawDial reads the dial's properties and theme values and gives an
 * unknown parameter a fallback description. It then translates to the dial's centre and paints, in
 * order: the track, the value wedge, the needle or the voice scope, the shadows, the outline, the
 * ticks, the detent marks and the text. It restores the NanoVG state before drawing the lock badge
 * in the widget's pixel bounds. The helpers in the unnamed namespace are used only by the drawing
 * functions below them. Drawing changes the dial: it can add a parameter description and writes to
 * the dial's report logs, so it takes a non-const Dial.
 */
#include "gui/widgets/controls/DialDrawing.h"

#include <algorithm>
#include <cmath>

#include "core/text/NumberFormat.h"
#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/framework/drawing/SVGDrawing.h"
#include "gui/framework/drawing/ViewResources.h"
#include "gui/widgets/controls/Dial.h"
#include "gui/widgets/kit/LockBadge.h"
#include "gui/widgets/kit/ThemeValues.h"

namespace kq
{

namespace
{

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;

// The fallback for every theme colour lookup, so a missing theme key draws nothing visible.
NVGcolor transparent()
{
    return nvgRGBAf(0.f, 0.f, 0.f, 0.f);
}

// A colour stored directly as a float array in the widget, else the theme's.
NVGcolor ownOrThemeColor(const Dial& dial, const DrawContext& dc, const char* key)
{
    // Only a float array counts as the dial's own colour; any other type falls through to the
    // theme entry with the same key.
    const Value& own = dial.valueAt(key);
    if (own.getType() == Value::kFloatArray) return colorFromValue(own);
    return themeColor(dc, key, transparent());
}

// Installs (and reports) a fallback description when the parameter has none.
void describedParam(Dial& dial, const Path& param)
{
    // Once the fallback has been added, later draws return here, so the description is installed
    // only once.
    if (dial.params.findDescription(param)) return;
    const Text name = param.toText('/');
    const Text line = concat3(Text("dial: no parameter \""), name, Text("\""));
    dial.missingParamReport.write(line.getText());
    // The fallback has range 0..1 and real default 0. drawDial later dereferences
    // findDescription(param) for the number text, which relies on a description being present.
    dial.params.addDescription(param, makeValueTree({{"name", name},
                                                     {"range", Value({0.f, 1.f})},
                                                     {"real_default", 0.f}}));
}

// Adds one segment along the ray at angle, from radius r1 to r2, to the current path without
// stroking it; the caller begins and strokes the path.
void radialLine(NVGcontext* vg, float angle, float r1, float r2)
{
    const float c = std::cos(angle), s = std::sin(angle);
    nvgMoveTo(vg, r1 * c, r1 * s);
    nvgLineTo(vg, r2 * c, r2 * s);
}

// The part of a convex polygon on the side of the line through a and b where
// the cross product (b - a) x (p - a) is not negative, in place: the inside,
// for a rectangle's edges taken clockwise on the screen. At most
// kNeedleCorners corners come out of the needle's clipping.
constexpr int kNeedleCorners = 12;
struct Corner
{
    float x, y;
};
// Clips a polygon against one edge: it keeps the corners with a side value of zero or more and
// inserts a crossing point wherever an edge changes side. The loop stops once n reaches
// kNeedleCorners − 1, and each step adds at most two corners, so out never holds more than
// kNeedleCorners.
int clipPolygon(Corner* points, int count, Corner a, Corner b)
{
    Corner out[kNeedleCorners];
    int n = 0;
    // For the top edge tl→tr, side is R × (p.y − top), which is positive below that edge on screen
    // (y grows downward), the side the rectangle lies on.
    const auto side = [&](Corner p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
    for (int i = 0; i < count && n < kNeedleCorners - 1; ++i)
    {
        const Corner p = points[i], q = points[(i + 1) % count];
        const float sp = side(p), sq = side(q);
        if (sp >= 0.f) out[n++] = p;
        if ((sp >= 0.f) != (sq >= 0.f))
        {
            // The signs of sp and sq differ here, so sp − sq is never zero and t lies in 0..1. For
            // example, sp = 3 and sq = −1 give t = 0.75.
            const float t = sp / (sp - sq);
            out[n++] = {p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
        }
    }
    std::copy(out, out + n, points);
    return n;
}

void drawNeedle(NVGcontext* vg, float needleAngle, float a0, float a1, float R, float needleWidth,
                bool clip, NVGcolor color)
{
    nvgSave(vg);
    const float hw = needleWidth * 0.5f;
    // q is R × (1 + sin 45°), about 1.707 R, the height of the clip rectangle; R = 30 gives q ≈
    // 51.2.
    const float q = R * (1.f + std::sin(kPi / 4.f));
    // Near either end of the arc the needle is cut along that end's radius,
    // so it never shows past the arc: in a frame turned to the end, only the
    // part inside the rectangle (0, 0, R, q) below the radius (or above it,
    // for the far end) is drawn. The cut is made on the needle's outline, not
    // with a scissor, so the needle looks the same under any scissor its
    // dial is drawn under.
    float frame = 0.f, top = 0.f;
    bool cut = false;
    // Within π/4 of the start, the frame turns to a0 and the rectangle spans y 0..q, the clockwise
    // side of the start radius. Within π/4 of the end, it spans −q..0, before the end radius. When
    // an arc is short enough that both tests hold, the start branch wins. Between the two, frame
    // stays 0 and the needle is drawn uncut at its own angle.
    if (needleAngle < a0 + kPi / 4.f)
    {
        frame = a0;
        top = 0.f;
        cut = clip;
    }
    else if (needleAngle > a1 - kPi / 4.f)
    {
        frame = a1;
        top = -q;
        cut = clip;
    }
    // rest is the needle's angle inside the chosen frame; nvgRotate(frame) later adds frame back,
    // so the total is needleAngle.
    const float rest = needleAngle - frame;
    const float c = std::cos(rest), s = std::sin(rest);
    // The outline along +x: a point at the centre, widening to half width hw at distance hw, then
    // a bar out to R.
    Corner points[kNeedleCorners] = {{0.f, 0.f}, {hw, -hw}, {R, -hw}, {R, hw}, {hw, hw}};
    int count = 5;
    for (int i = 0; i < count; ++i)
        points[i] = {c * points[i].x - s * points[i].y, s * points[i].x + c * points[i].y};
    if (cut)
    {
        // The four edges are taken clockwise on screen, so the rectangle's inside is the side
        // clipPolygon keeps. For example, with the needle exactly at a0, rest = 0: the top cut at
        // y = 0 removes the half above the start radius and leaves a half-width needle.
        const Corner tl{0.f, top}, tr{R, top}, br{R, top + q}, bl{0.f, top + q};
        count = clipPolygon(points, count, tl, tr);
        count = clipPolygon(points, count, tr, br);
        count = clipPolygon(points, count, br, bl);
        count = clipPolygon(points, count, bl, tl);
    }
    // Fewer than three corners remain when the needle lies wholly outside the rectangle; then
    // nothing is filled.
    if (count >= 3)
    {
        nvgRotate(vg, frame);
        nvgBeginPath(vg);
        nvgMoveTo(vg, points[0].x, points[0].y);
        for (int i = 1; i < count; ++i)
            nvgLineTo(vg, points[i].x, points[i].y);
        nvgClosePath(vg);
        nvgStrokeWidth(vg, 0.f);
        nvgFillColor(vg, color);
        nvgFill(vg);
    }
    nvgRestore(vg);
}

// h = 0.45 × fontSize is the unit for the offsets. The text's top-left sits 0.25 h left of the
// centre and 0.125 R below it. The infinity image is scaled to 3.5 h wide.
void drawNumber(Dial& dial, const DrawContext& dc, const ParameterDescription& description, float real,
                float R, float fontSize, NVGcolor color)
{
    NVGcontext* vg = dc.vg;
    const float h = 0.45f * fontSize;
    if (dialShowsInfinity(description, real))
    {
        // Without resources, without the image, or with a zero-width image, neither the image nor
        // the text is drawn.
        const SVGImage* image = dc.resources ? dc.resources->findSVGImage(Path("infinity")) : nullptr;
        if (image && image->width > 0.f)
        {
            nvgSave(vg);
            nvgTranslate(vg, -0.25f * h, 0.1875f * R);
            const float scale = 3.5f * h / image->width;
            nvgScale(vg, scale, scale);
            drawSVG(vg, *image, color);
            nvgRestore(vg);
        }
        return;
    }
    const Text text = dialValueText(dial, description, real);
    const Text fontName = dial.textAtOrDefault(Path("font"), Text("revozursansexp"));
    // A missing font gives −1, which std::max turns into face id 0.
    const int font = dc.resources ? dc.resources->findFontId(pathFromText(fontName)) : -1;
    nvgFontFaceId(vg, std::max(font, 0));
    nvgFontSize(vg, fontSize);
    nvgTextLetterSpacing(vg, 1.f);
    nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    nvgFillColor(vg, color);
    float x = -0.25f * h;
    const char* bytes = text.getText();
    const size_t length = text.lengthInBytes();
    // A leading minus shifts the text a further 0.5 h left, keeping the digits in place. With
    // fontSize 20, h = 9 and x moves from −2.25 to −6.75.
    if (length > 0 && bytes[0] == '-') x -= 0.5f * h;
    if (length > 0) nvgText(vg, x, 0.125f * R, bytes, bytes + length);
}

} // namespace

Text dialValueText(const Dial& dial, const ParameterDescription& description, float real)
{
    if (description.textAt(Path("units")) == Text("list"))
    {
        // The test !(real >= 0) rejects negatives and NaN alike. real = 2.7 picks item 2, and with
        // only two items the result is empty.
        if (!(real >= 0.f)) return Text();
        const float index = std::floor(real);
        if (index >= static_cast<float>(dial.listItems.size())) return Text();
        return dial.listItems[static_cast<size_t>(index)];
    }
    // "precision" defaults to 2 and is clamped to 0..64 decimals; "integer_values" forces 0.
    const int decimals =
        description.flagAt("integer_values") ? 0 : wholePartIn(dial.floatAt(Path("precision"), 2.f), 0, 64);
    return formatNumber(real, 2, decimals, false, Symbol("default"));
}

bool dialShowsInfinity(const ParameterDescription& description, float real)
{
    // An absent or zero "maxinfinity" never shows the image.
    if (description.floatAt(Path("maxinfinity"), 0.f) == 0.f) return false;
    if (const Value& above = description.valueAt("infinity_above")) return real > above.getFloatValue();
    // With range 0..10, real 9.99999 shows the image and 9.9 does not.
    return real >= description.intervalAt(Path("range"), Interval{0.f, 0.f}).second - 0.00001f;
}

void drawArcShadow(NVGcontext* vg, float a0, float a1, float r0, float r1, NVGcolor color, float alpha)
{
    // This early return also keeps span from being zero in the division below.
    if (r0 == r1) return;
    nvgStrokeWidth(vg, 1.f);
    const float direction = r1 > r0 ? 1.f : -1.f;
    const float span = r1 - r0;
    // Rings step one pixel toward r1 and stop before reaching it. With r0 = 30, r1 = 28, colour
    // alpha 1 and alpha 0.25, the ring at 30 gets 0.25 and the ring at 29 gets 0.25 × 0.5³ =
    // 0.03125. Because k shrinks ring by ring, no ring after the break could be brighter.
    for (float r = r0; (r1 - r) * direction > 0.f; r += direction)
    {
        const float x = (r - r0) / span;
        const float k = 1.f - x;
        const float ringAlpha = color.a * alpha * k * k * k;
        if (ringAlpha < 0.01f) break;
        NVGcolor c = color;
        c.a = ringAlpha;
        nvgBeginPath(vg);
        nvgArc(vg, 0.f, 0.f, r, a0, a1, NVG_CW);
        nvgStrokeColor(vg, c);
        nvgStroke(vg);
    }
}

void drawDialVoiceScope(Dial& dial, const DrawContext& dc, float R, float needleWidth, NVGcolor color)
{
    NVGcontext* vg = dc.vg;
    const float a0 = dial.angle0(), a1 = dial.angle1(), span = a1 - a0;
    // The voice count is limited to the real value of "scope_voices_param", clamped to
    // 1..kMaxVoices, whenever that parameter has a value.
    int voices = dial.scopeVoices;
    if (const Value& vp = dial.valueAt("scope_voices_param"); vp.getType() == Value::kText)
    {
        const Value& count = dial.params.getRealValue(pathFromText(vp.getTextValue()));
        if (count)
        {
            voices = std::min(voices, wholePartIn(count.getFloatValue(), 1, VoiceScopeHistory::kMaxVoices));
        }
    }
    const int points = wholePartIn(dial.floatAt(Path("scope_points"), 128.f), 2, VoiceScopeHistory::kFrames);
    // Frame j sits at radius j × step, so the last frame lies at R; the stroke is two steps wide.
    // With R = 30 and 128 points, step is about 0.236.
    const float step = R / static_cast<float>(points - 1);
    nvgStrokeWidth(vg, 2.f * step);
    const float minLen = needleWidth;
    const float opacity = dial.floatAt(Path("opacity"), 1.f);

    // Each arc belongs to pass k − 1, where k is its width in needle widths. Each pass strokes one
    // path at alpha opacity / k, so arcs of equal alpha share a single stroke.
    for (int pass = 0; pass < 8; ++pass)
    {
        NVGcolor c = color;
        c.a = opacity / static_cast<float>(pass + 1) * color.a;
        nvgStrokeColor(vg, c);
        nvgBeginPath(vg);
        bool any = false;
        for (int v = 0; v < voices; ++v)
        {
            if (!dial.scope.copyNewest(v, points)) continue;
            const float* low = dial.scope.lowBuffer();
            const float* high = dial.scope.highBuffer();
            for (int j = 0; j < points; ++j)
            {
                const float r = static_cast<float>(j) * step;
                // Radii under one pixel are skipped, which always includes frame 0 at r = 0.
                if (r < 1.f) continue;
                const size_t jj = static_cast<size_t>(j);
                if (!std::isfinite(low[jj]) || !std::isfinite(high[jj])) continue;
                float A = a0 + low[jj] * span;
                float B = a0 + high[jj] * span;
                if (A > B) std::swap(A, B);
                const float mid = (A + B) * 0.5f;
                // m is the angle whose arc length at radius r equals the needle width, because arc
                // length is r × angle. Narrower arcs widen to m about their middle; needle width 1
                // at r = 10 gives m = 0.1.
                const float m = minLen / r;
                if (m > B - A)
                {
                    A = mid - m * 0.5f;
                    B = mid + m * 0.5f;
                }
                if (r < minLen * 0.5f)
                {
                    // Here m × r / minLen equals 1, so both ends are held within one radian of the
                    // middle.
                    A = std::clamp(A, mid - m * r / minLen, mid + m * r / minLen);
                    B = std::clamp(B, mid - m * r / minLen, mid + m * r / minLen);
                }
                // Both ends are kept inside a0..a1, so the scope never reaches past the track.
                A = A < a0 ? a0 : std::min(A, a1);
                B = B < a0 ? a0 : std::min(B, a1);
                // For example, B − A = 0.25 with m = 0.1 gives whole part 2, which is drawn in
                // pass 1 at half the opacity.
                const int k = wholePartIn((B - A) / m, 1, 8);
                if (k - 1 != pass) continue;
                // Moving to the arc's start first makes each arc its own subpath, with no line
                // joining it to the previous arc.
                nvgMoveTo(vg, r * std::cos(A), r * std::sin(A));
                nvgArc(vg, 0.f, 0.f, r, A, B, NVG_CW);
                any = true;
            }
        }
        if (any) nvgStroke(vg);
    }
}

void drawDial(Dial& dial, const DrawContext& dc)
{
    NVGcontext* vg = dc.vg;
    if (!vg) return;
    const Path param = dial.getParamPath();
    describedParam(dial, param);

    const bool enabled = dial.boolAt(Path("enabled"), true);
    // A disabled dial draws at v = 0. real is still read, so a NaN is reported even when the dial
    // is disabled.
    const float v = enabled ? dial.params.getNormalizedValue(param).getFloatValue() : 0.f;
    const float real = dial.params.getRealValue(param).getFloatValue();
    if (std::isnan(real))
    {
        const Text line = concat3(Text("dial: value of \""), param.toText('/'), Text("\" is not a number"));
        dial.nanReport.write(line.getText());
    }

    // Angles.
    const float a0 = dial.angle0(), a1 = dial.angle1();
    const float span = a1 - a0;
    const float valueAngle = a0 + v * span;
    float arcStart = a0, arcEnd = valueAngle;
    // A bipolar wedge runs between the middle and the value. At v = 0.25 it spans valueAngle..mid;
    // at v = 0.5 it is empty and is skipped below.
    if (dial.flagAt("bipolar"))
    {
        const float mid = a0 + 0.5f * span;
        if (v > 0.5f)
        {
            arcStart = mid;
            arcEnd = valueAngle;
        }
        else
        {
            arcStart = valueAngle;
            arcEnd = mid;
        }
    }
    const bool animLfos = themeFlag(dc, "anim_lfos", true);
    // The needle follows the signal only when "signal_name" is set and the theme's "anim_lfos" is
    // on; otherwise it shows the value.
    const float needleAngle = dial.valueAt("signal_name") && animLfos ? a0 + span * dial.signalValue : valueAngle;

    // Sizes.
    const float uf = dc.coordinates.pixelsPerGridUnit;
    // Sizes use whole pixels per grid unit, while positions use uf. uf = 37.6 gives u = 37 and,
    // with size 1, R = 27.75.
    const float u = std::trunc(uf);
    const float fs = dial.floatAt(Path("feature_scale"), 1.f);
    const float size = dial.floatAt(Path("size"), 1.f);
    const float R = 0.75f * size * u;
    const float w1 = u / 64.f * fs;
    const float w2 = u / 32.f * fs;
    const float needleWidth = u / 48.f * fs;
    const float markWidth = u / 128.f * fs;
    const float sw = themeFloat(dc, "dial_shadow_thickness", 1.f / 32.f) * u * fs;
    const float r1 = R + 2.f * w1;
    // r2 grows with size. With u = 64, fs 1 and size 1: w1 = 1, r1 = R + 2 and r2 = R + 4.7.
    const float r2 = R + 3.f * w1 + 2.f * w1 * (size - 0.15f);
    const float textSize = dial.floatAt(Path("text_size"), themeFloat(dc, "dial_text_size", 0.f));
    const float fontSize = 0.25f * u * textSize;

    // Colours.
    const float F = dial.floatAt(Path("opacity"), 1.f) * (enabled ? 1.f : 0.25f);
    const NVGcolor markRaw = themeColor(dc, "mark", transparent());
    const NVGcolor mark = withAlpha(markRaw, F);
    const NVGcolor shadow = withAlpha(themeColor(dc, "shadow", transparent()), F);
    const NVGcolor inset = withAlpha(themeColor(dc, "inset_shadow", markRaw), F);
    const NVGcolor text = withAlpha(ownOrThemeColor(dial, dc, "dial_text_color"), F);
    const float fillOpacity = dial.floatAt(Path("fill_opacity"), themeFloat(dc, "dial_fill_opacity", 1.f));
    const NVGcolor value = withAlpha(getColorProperty(dial, Path("color"), dc, transparent()), fillOpacity * F);
    const NVGcolor needle = withAlpha(getColorProperty(dial, Path("indicator"), dc, transparent()), F);
    const NVGcolor track = dial.flagAt("opaque_bg") ? ownOrThemeColor(dial, dc, "opaque_dial_bg")
                                                    : ownOrThemeColor(dial, dc, "track");
    const NVGcolor hilight = getColorProperty(dial, Path("hilight_color"), dc, nvgRGBAf(0.5f, 0.5f, 0.5f, 1.f));

    // Centre: the middle of the dial's pixel rectangle, in the space the view
    // translated to that rectangle's whole-pixel corner.
    const Rect b = Widget::getBoundsProperty(dial);
    const Vec2 origin = dc.coordinates.pixelOrigin;
    const float rx = b.x() * uf + origin.x(), ry = b.y() * uf + origin.y();
    const Vec2 adjust = Vec2::fromValue(dial.valueAt("center_adjust"));
    // Only the fractional pixel offset is added, because the view has already translated to the
    // whole-pixel corner. rx = 100.4 puts the centre at 0.4 plus half the pixel width.
    const float cx = rx - std::trunc(rx) + b.width() * uf * 0.5f + adjust.x() * uf;
    const float cy = ry - std::trunc(ry) + b.height() * uf * 0.5f + adjust.y() * uf;

    nvgSave(vg);
    nvgTranslate(vg, cx, cy);

    // Track.
    if (std::abs(std::fmod(a0, kTwoPi) - std::fmod(a1, kTwoPi)) < 0.01f)
    {
        nvgBeginPath(vg);
        nvgCircle(vg, 0.f, 0.f, R);
        nvgFillColor(vg, track);
        nvgFill(vg);
        if (dial.flagAt("hilight"))
        {
            nvgBeginPath(vg);
            nvgCircle(vg, 0.f, 0.f, R + w1 * 0.5f + w2 * 0.5f);
            nvgStrokeWidth(vg, w2);
            nvgStrokeColor(vg, hilight);
            nvgStroke(vg);
        }
    }
    else
    {
        nvgBeginPath(vg);
        nvgMoveTo(vg, 0.f, 0.f);
        nvgLineTo(vg, R * std::cos(a0), R * std::sin(a0));
        nvgArc(vg, 0.f, 0.f, R, a0, a1, NVG_CW);
        nvgClosePath(vg);
        nvgFillColor(vg, track);
        nvgFill(vg);
    }

    if (enabled)
    {
        // Value wedge.
        if (arcEnd - arcStart > 0.01f)
        {
            nvgBeginPath(vg);
            nvgMoveTo(vg, 0.f, 0.f);
            nvgLineTo(vg, R * std::cos(arcStart), R * std::sin(arcStart));
            nvgArc(vg, 0.f, 0.f, R, arcStart, arcEnd, NVG_CW);
            nvgClosePath(vg);
            nvgFillPaint(vg, nvgLinearGradient(vg, 0.f, -R, 0.f, R, value, value));
            nvgFill(vg);
        }
        // The scope is passed the dial's raw indicator colour because drawDialVoiceScope applies
        // "opacity" itself.
        if (themeFlag(dc, "anim_signals", true) && dial.scope.ready() && dial.scopeVoices > 0)
            drawDialVoiceScope(dial, dc, R, needleWidth,
                               getColorProperty(dial, Path("indicator"), dc, transparent()));
        else
            drawNeedle(vg, needleAngle, a0, a1, R, needleWidth, dial.boolAt(Path("clip_indicator"), true), needle);
    }

    // The inner shadow always falls sw inward from R. The outline adds a second shadow of half
    // that depth.
    drawArcShadow(vg, a0, a1, R, R - sw, inset, 0.25f);
    if (dial.boolAt(Path("outline"), true))
    {
        nvgBeginPath(vg);
        nvgArc(vg, 0.f, 0.f, R + w1 * 0.5f, a0, a1, NVG_CW);
        nvgStrokeWidth(vg, w1);
        nvgStrokeColor(vg, mark);
        nvgStroke(vg);
        drawArcShadow(vg, a0, a1, R, R - sw * 0.5f, shadow, 0.25f);
    }

    // At most 1024 marks: a stray "ticks" value cannot stall the frame.
    const int ticks = wholePartIn(dial.floatAt(Path("ticks"), 0.f), -1, 1024);
    // A count of 1 marks only a0, 5 marks a0 to a1 in quarters, and negative counts add no marks.
    if (ticks != 0)
    {
        nvgBeginPath(vg);
        for (int i = 0; i < ticks; ++i)
        {
            const float f = ticks > 1 ? static_cast<float>(i) / static_cast<float>(ticks - 1) : 0.f;
            radialLine(vg, a0 + f * span, r1, r2);
        }
        nvgStrokeWidth(vg, markWidth);
        nvgStrokeColor(vg, mark);
        nvgStroke(vg);
    }

    if (const Value& detents = dial.valueAt("detents"); detents)
    {
        // Detents are real values, placed through the parameter's projection; a "detents" value
        // that is not a float array gives no marks.
        const ParameterProjection& projection = dial.params.projectionSlot(param);
        const float* d = detents.getFloatArrayPtr();
        const size_t n = d ? detents.getFloatArraySize() : 0;
        nvgStrokeWidth(vg, markWidth);
        nvgStrokeColor(vg, mark);
        for (size_t i = 0; i < n; ++i)
        {
            nvgBeginPath(vg);
            radialLine(vg, a0 + projection.realToNormalized(d[i]) * span, r1, r2);
            nvgStroke(vg);
        }
    }

    if (enabled && dial.boolAt(Path("draw_number"), true) && themeFlag(dc, "draw_dial_numbers", true))
        drawNumber(dial, dc, *dial.params.findDescription(param), real, R, fontSize, text);

    nvgRestore(vg);

    // The badge is drawn after the restore, in the widget's pixel bounds rather than the centred
    // frame; it looks pressed only while pressed with the pointer inside.
    if (dial.flagAt("locked"))
        drawLockBadge(dc, getLocalPixelBounds(dc, dial), dial.lockBadge.pressed && dial.lockBadge.inside);
}

} // namespace kq
