/*
 * Draws two text layers on a push button whose events go through the shared push-button gesture.
 * Each layer reads the same set of properties under its own key names, chosen by layerKeys.
 * drawTextLayer turns those properties into a font, size, colour and anchored position. Both
 * layers share the button's rectangle, opacity and pressed offset.
 */
#include "gui/widgets/buttons/TextButton2.h"

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/framework/drawing/TextDrawing.h"
#include "gui/framework/drawing/ViewResources.h"
#include "gui/widgets/buttons/PushButtonGesture.h"
#include "gui/widgets/decor/WidgetReaders.h"
#include "gui/widgets/labels/TextAnchor.h"

using namespace kq;

namespace
{
// The property names of one text layer.
struct TextLayerKeys
{
    Path text, font, textSize, hAlign, vAlign, textSpacing, textColor, textOffset;
};

const TextLayerKeys& layerKeys(int layer)
{
    static const TextLayerKeys first{Path("text"),       Path("font"),       Path("text_size"),
                                     Path("h_align"),    Path("v_align"),    Path("text_spacing"),
                                     Path("text_color"), Path("text_offset")};
    static const TextLayerKeys second{
        Path("text2"),    Path("font2"),         Path("text_size2"),  Path("h_align2"),
        Path("v_align2"), Path("text_spacing2"), Path("text_color2"), Path("text_offset2")};
    // Any index other than 0 gives the second layer's keys.
    return layer == 0 ? first : second;
}

void drawTextLayer(const PropertyTree& widget, const TextLayerKeys& keys, const DrawContext& dc,
                   const Rect& r, float alpha)
{
    const Text text = widget.textAt(keys.text);
    // An empty or absent text skips the font lookup entirely.
    if (text.empty()) return;
    const Text fontName = widget.textAtOrDefault(keys.font, Text("rarozovivez"));
    const int font =
        dc.resources->findFontId(Path::hashOnly(fontName.getText(), fontName.lengthInBytes()));
    if (font < 0) return;

    const float unit = dc.coordinates.pixelsPerGridUnit;
    // Sizes are in grid units: 0.25 of a 40-pixel unit gives a 10-pixel font.
    const float size = widget.floatAt(keys.textSize, 0.25f) * unit;
    const float spacing = widget.floatAt(keys.textSpacing, 0.f);
    const NVGcolor color =
        withAlpha(getColorProperty(widget, keys.textColor, dc, inkColor(dc)), alpha);

    const TextAnchor anchor =
        TextAnchor::inRect(r, widget.textAt(keys.hAlign), widget.textAt(keys.vAlign));
    const Vec2 offset = getVec2Property(widget, keys.textOffset);
    // The offset is in grid units and is added after anchoring. An offset of (0.5, 0) at a
    // 40-pixel unit moves the text 20 pixels right.
    const float x = anchor.point.x() + offset.x() * unit;
    const float y = anchor.point.y() + offset.y() * unit;

    NVGcontext* vg = dc.vg;
    nvgFontFaceId(vg, font);
    nvgFontSize(vg, size);
    // text_spacing is relative to the font size, so 0.1 at a 10-pixel font spaces letters by 1
    // pixel.
    nvgTextLetterSpacing(vg, spacing * size);
    nvgFillColor(vg, color);
    drawText(vg, x, y, text, anchor.flags);
}
} // namespace

MessageList TextButton2::processGUIEvent(const GUICoordinates&, GUIEvent event, DrawContext)
{
    return pushButtonGesture(*this, pressed, event);
}

void TextButton2::draw(DrawContext context)
{
    NVGcontext* vg = context.vg;
    if (!vg || !context.resources) return;
    const Rect r = getLocalPixelBounds(context, *this);
    const float alpha = enabledOpacity(*this);
    nvgSave(vg);
    if (pressed) nvgTranslate(vg, 0.f, context.coordinates.pixelsPerGridUnit * 0.03125f);
    drawTextLayer(*this, layerKeys(0), context, r, alpha);
    drawTextLayer(*this, layerKeys(1), context, r, alpha);
    nvgRestore(vg);
}
