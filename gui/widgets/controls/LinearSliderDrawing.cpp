/*
 * Paints a LinearSlider from its properties, its parameter's description and values, and the state
 * the slider keeps (signal history, scope buffers, lock badge). drawLinearSlider lays out the
 * track from the local pixel bounds and the whole pixels per grid unit. It then paints back to
 * front: track, value fill, then either the voice scope or the indicator bar, the inset shadow,
 * the outline, the detent ticks and the number, and last the lock badge outside the saved NanoVG
 * state. drawLinearSliderVoiceScope is called from there with the track's inner rectangle and
 * reads the slider's scope buffers voice by voice.
 */
#include "gui/widgets/controls/LinearSliderDrawing.h"

#include <algorithm>
#include <cmath>

#include "core/text/NumberFormat.h"
#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/framework/drawing/ViewResources.h"
#include "gui/widgets/controls/LinearSlider.h"
#include "gui/widgets/kit/InsetShadow.h"
#include "gui/widgets/kit/LockBadge.h"
#include "gui/widgets/kit/ThemeValues.h"

namespace kq
{

namespace
{

// Fallback for theme and property colour lookups that find nothing, so a missing colour paints
// nothing visible.
NVGcolor transparent()
{
    return nvgRGBAf(0.f, 0.f, 0.f, 0.f);
}

} // namespace

void drawLinearSliderVoiceScope(LinearSlider& slider, const DrawContext& dc, float ix, float iy, float iw,
                                float ih, float r, float minLength, NVGcolor color, float opacity)
{
    NVGcontext* vg = dc.vg;
    int voices = slider.scopeVoices;
    // The parameter named by "scope_voices_param" can only lower the count taken from scopeVoices,
    // never raise it; a value that reads as false leaves scopeVoices as it is.
    if (const Value& vp = slider.valueAt("scope_voices_param"); vp.getType() == Value::kText)
    {
        const Value& count = slider.params.getRealValue(pathFromText(vp.getTextValue()));
        if (count)
        {
            voices = std::min(voices, wholePartIn(count.getFloatValue(), 1, VoiceScopeHistory::kMaxVoices));
        }
    }
    const int points = wholePartIn(slider.floatAt(Path("scope_points"), 128.f), 2, VoiceScopeHistory::kFrames);
    // The first row sits on the bottom edge and the last on the top; at least 2 points keeps
    // points − 1 nonzero. With ih = 63 and 128 points, g = 0.5 px and the 1 px strokes of
    // neighbouring rows just touch.
    const float g = ih / static_cast<float>(points - 1);
    nvgStrokeWidth(vg, 2.f * g);
    const float L = minLength;

    for (int pass = 0; pass < 4; ++pass)
    {
        NVGcolor c = color;
        // Alpha falls with the pass: at opacity 1 the four passes get color.a × 1, about 0.71,
        // about 0.58 and 0.5; a negative opacity gives transparent strokes.
        c.a = color.a * std::sqrt(std::max(opacity, 0.f) / static_cast<float>(pass + 1));
        nvgStrokeColor(vg, c);
        nvgBeginPath(vg);
        bool any = false;
        for (int v = 0; v < voices; ++v)
        {
            // Every pass copies each voice again, because the segments of one pass can come from
            // any voice; a voice with nothing to copy is skipped.
            if (!slider.scope.copyNewest(v, points)) continue;
            const float* low = slider.scope.lowBuffer();
            const float* high = slider.scope.highBuffer();
            for (int j = 0; j < points; ++j)
            {
                const size_t jj = static_cast<size_t>(j);
                if (!std::isfinite(low[jj]) || !std::isfinite(high[jj])) continue;
                float a = ix + iw * low[jj];
                float b = ix + iw * high[jj];
                if (a > b) std::swap(a, b);
                // Segments shorter than L are widened about their middle to L, so a single value
                // still shows as a short dash.
                if (b - a < L)
                {
                    const float mid = (a + b) * 0.5f;
                    a = mid - L * 0.5f;
                    b = mid + L * 0.5f;
                }
                // Frame j = 0 lies on the bottom edge and later frames step upward by g.
                const float y = iy + ih - static_cast<float>(j) * g;
                // m is how far this row's stroke band is from the nearer top or bottom edge;
                // roundedEndInset turns that into a horizontal inset that keeps both ends inside
                // the rounded corners of radius r.
                const float m = std::min(y - g - iy, iy + ih - (y + g));
                const float inset = roundedEndInset(m, r);
                a = std::clamp(a, ix + inset, ix + iw - inset);
                b = std::clamp(b, ix + inset, ix + iw - inset);
                // The length in multiples of L picks the pass, and a segment is added only in pass
                // k − 1, so each segment is stroked once, at the alpha of its length class.
                const int k = wholePartIn((b - a) / L, 1, 4);
                if (k - 1 != pass) continue;
                nvgMoveTo(vg, a, y);
                nvgLineTo(vg, b, y);
                any = true;
            }
        }
        if (any) nvgStroke(vg);
    }
}

void drawLinearSlider(LinearSlider& slider, const DrawContext& dc)
{
    NVGcontext* vg = dc.vg;
    if (!vg) return;
    const Path param = slider.getParamPath();
    const ParameterDescription* description = slider.params.findDescription(param);
    // Without a description the widget stays blank and the message goes to missingParamReport.
    if (!description)
    {
        const Text line = concat3(Text("slider: no parameter \""), param.toText('/'), Text("\""));
        slider.missingParamReport.write(line.getText());
        return;
    }
    const bool enabled = slider.boolAt(Path("enabled"), true);
    const float real = slider.params.getRealValue(param).getFloatValue();
    // A value that is not a number is reported through nanReport, but drawing goes on with it.
    if (std::isnan(real))
    {
        const Text line = concat3(Text("slider: value of \""), param.toText('/'), Text("\" is not a number"));
        slider.nanReport.write(line.getText());
    }

    const Rect bounds = getLocalPixelBounds(dc, slider);
    const float x0 = bounds.x(), y0 = bounds.y(), w = bounds.width(), h = bounds.height();
    // Truncated, so every size derived from U ignores the fractional part of the scale.
    const float U = std::trunc(dc.coordinates.pixelsPerGridUnit);
    const float s = slider.floatAt(Path("feature_scale"), 1.f);
    // A disabled slider draws at a quarter of its opacity and takes its value as 0, so no fill
    // appears.
    const float o = slider.floatAt(Path("opacity"), 1.f) * (enabled ? 1.f : 0.25f);
    const float v = enabled ? slider.params.getNormalizedValue(param).getFloatValue() : 0.f;

    const float F = U / 64.f * s;
    // Example: U = 64, s = 1, h = 32 and no "track_height" give F = 1, th = 16, ty = y0 + 8 and r
    // = 4.
    const float th = slider.valueAt("track_height") ? slider.floatAt(Path("track_height"), 0.f) * U : h * 0.5f;
    const float ty = y0 + (h - th) * 0.5f;
    // The track is inset by F / 2 so the outline of width F stays inside the bounds; the inner
    // rectangle ix, iy, iw, ih with radius ir lies just inside the outline's inner edge.
    const float tx = x0 + F * 0.5f;
    const float tw = w - F;
    const float r = th / 4.f;
    const float ix = tx + F * 0.5f, iy = ty + F * 0.5f, iw = tw - F, ih = th - F, ir = r - F * 0.5f;

    const NVGcolor mark = withAlpha(themeColor(dc, "mark", transparent()), o);
    const NVGcolor shadow = withAlpha(themeColor(dc, "shadow", transparent()), o);
    const NVGcolor text = withAlpha(themeColor(dc, "dial_text_color", transparent()), o);
    const NVGcolor track = themeColor(dc, "track", transparent());
    const NVGcolor fill = withAlpha(getColorProperty(slider, Path("color"), dc, transparent()),
                                    slider.floatAt(Path("fill_opacity"), 0.7f) * o);
    // Kept without the opacity for the scope, which scales alpha by the opacity itself, pass by
    // pass.
    const NVGcolor indicatorRaw = getColorProperty(slider, Path("indicator"), dc, transparent());
    const NVGcolor indicator = withAlpha(indicatorRaw, o);

    // Restored before the lock badge, so the scissors and stroke settings below do not reach it.
    nvgSave(vg);
    nvgBeginPath(vg);
    nvgRoundedRect(vg, tx, ty, tw, th, r);
    nvgFillColor(vg, track);
    nvgFill(vg);

    if (enabled)
    {
        if (tw * v > 0.f)
        {
            nvgSave(vg);
            // The whole rounded track is filled but clipped to the value's width, so the left end
            // keeps its rounded corners and the right edge is a straight cut; with tw = 200 and v
            // = 0.25 the fill covers 50 px.
            nvgIntersectScissor(vg, tx, ty, tw * v, th);
            nvgBeginPath(vg);
            nvgRoundedRect(vg, tx, ty, tw, th, r);
            nvgFillColor(vg, fill);
            nvgFill(vg);
            nvgRestore(vg);
        }
        if (slider.hasSignal)
        {
            nvgSave(vg);
            nvgIntersectScissor(vg, tx, ty, tw, th);
            // The scope replaces the bar only while signal animation is on, the scope history is
            // ready and scope voices were set up.
            if (slider.animSignals && slider.scope.ready() && slider.scopeVoices > 0)
            {
                drawLinearSliderVoiceScope(slider, dc, ix, iy, iw, ih, ir, 2.f * F, indicatorRaw, o);
            }
            else
            {
                // Without LFO animation, or before the first signal value arrives, the bar sits at
                // the parameter's own normalized value.
                const float q = slider.animLfos && slider.signalCount > 0 ? slider.signalValue : v;
                const float p = tx + tw * std::clamp(q, 0.f, 1.f);
                // e is the gap between the bar's sides and the nearer inner end; roundedEndInset
                // shortens the bar vertically so it stays inside the rounded ends.
                const float e = std::min(p - F - ix, ix + iw - (p + F));
                const float i = roundedEndInset(e, ir);
                nvgBeginPath(vg);
                nvgRect(vg, p - F, ty + i, 2.f * F, th - 2.f * i);
                nvgFillColor(vg, indicator);
                nvgFill(vg);
            }
            nvgRestore(vg);
        }
    }

    drawInsetShadow(vg, ix, iy, iw, ih, ir, U / 32.f * s, shadow, 0.25f);

    // Stroked after the fill, the scope and the shadow so the outline lies on top of them.
    nvgBeginPath(vg);
    nvgRoundedRect(vg, tx, ty, tw, th, r);
    nvgStrokeWidth(vg, F);
    nvgStrokeColor(vg, mark);
    nvgStroke(vg);

    // Detents are real values mapped through the parameter's projection; a value with no float
    // array adds no ticks. Each tick runs from 3.5 F to 1.5 F above the track, 2 px long at F = 1,
    // and ticks are drawn even when the slider is disabled.
    if (const Value& detents = slider.valueAt("detents"); detents)
    {
        const ParameterProjection& projection = slider.params.projectionSlot(param);
        const float* d = detents.getFloatArrayPtr();
        const size_t n = d ? detents.getFloatArraySize() : 0;
        nvgBeginPath(vg);
        for (size_t k = 0; k < n; ++k)
        {
            const float x = tx + tw * projection.realToNormalized(d[k]);
            nvgMoveTo(vg, x, ty - 3.5f * F);
            nvgLineTo(vg, x, ty - 1.5f * F);
        }
        nvgStrokeWidth(vg, U / 128.f * s);
        nvgStrokeColor(vg, mark);
        nvgStroke(vg);
    }

    if (enabled && slider.boolAt(Path("draw_number"), true))
    {
        // Integer parameters show no decimals; otherwise "precision" (2 by default) is brought
        // into 0..64.
        const int decimals =
            description->flagAt("integer_values") ? 0 : wholePartIn(slider.floatAt(Path("precision"), 2.f), 0, 64);
        const Text number = formatNumber(real, 2, decimals, false, Symbol("default"));
        const Text fontName = slider.textAtOrDefault(Path("font"), Text("revozursansexp"));
        // With no resources, or no font of that name, the id is below 0 and font 0 is used
        // instead.
        const int font = dc.resources ? dc.resources->findFontId(pathFromText(fontName)) : -1;
        nvgFontFaceId(vg, std::max(font, 0));
        nvgFontSize(vg, U * 0.18f * s);
        nvgTextLetterSpacing(vg, 1.f);
        nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
        nvgFillColor(vg, text);
        const char* bytes = number.getText();
        if (number.lengthInBytes() > 0)
            nvgText(vg, tx + tw * 0.5f, ty + th * 0.5f, bytes, bytes + number.lengthInBytes());
    }
    nvgRestore(vg);

    // Drawn over the whole widget rectangle after the restore; it shows as pressed only while the
    // press stays inside it.
    if (slider.flagAt("locked"))
        drawLockBadge(dc, Rect(x0, y0, w, h), slider.lockBadge.pressed && slider.lockBadge.inside);
}

} // namespace kq
