/*
 * Draws the label's text in one frame. It resolves visibility, the font from the view resources,
 * size, spacing and colour from the label's properties. TextAnchor then places the text.
 * Scale-to-fit, multi-line or single-line drawing follows from the flags.
 */
#include "gui/widgets/labels/TextLabel.h"

#include <cmath>

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/framework/drawing/TextDrawing.h"
#include "gui/framework/drawing/ViewResources.h"
#include "gui/widgets/decor/WidgetReaders.h"
#include "gui/widgets/labels/TextAnchor.h"

using namespace kq;

void TextLabel::draw(DrawContext context)
{
    // The property paths are built once and reused on every frame.
    static const Path kVisible("visible");
    static const Path kFont("font");
    static const Path kTextSize("text_size");
    static const Path kTextSpacing("text_spacing");
    static const Path kTextColor("text_color");
    static const Path kText("text");
    static const Text kDefaultFont("rarozovivez");

    NVGcontext* vg = context.vg;
    // Without view resources no font can be found, so nothing is drawn.
    if (!vg || !boolAt(kVisible, true) || !context.resources) return;

    const Rect r = getLocalPixelBounds(context, *this);
    // Truncating keeps the size on whole pixels per unit: 37.6 pixels per unit gives 37, and the
    // default 0.25 gives a 9.25-pixel text.
    const float unit = std::trunc(context.coordinates.pixelsPerGridUnit);

    const Text fontName = textAtOrDefault(kFont, kDefaultFont);
    // Fonts are looked up by the hash of their name; a negative id means the resources lack it,
    // and the label draws nothing rather than using another face.
    const int font =
        context.resources->findFontId(Path::hashOnly(fontName.getText(), fontName.lengthInBytes()));
    if (font < 0) return;

    const float size = floatAt(kTextSize, 0.25f) * unit;
    // Spacing scales with the text size: 0.1 at a 9.25-pixel size adds 0.925 pixels between
    // letters.
    const float spacing = floatAt(kTextSpacing, 0.f) * size;
    // The "text_color" property wins over the theme's ink colour; either way its alpha is scaled
    // by the enabled opacity.
    const NVGcolor color = withAlpha(
        getColorProperty(*this, kTextColor, context, inkColor(context)), enabledOpacity(*this));

    const TextAnchor anchor =
        TextAnchor::inRect(r, textAt(Path::hashOnly("h_align")), textAt(Path::hashOnly("v_align")));
    const float x = anchor.point.x();
    const float y = anchor.point.y();
    const int flags = anchor.flags;

    nvgFontFaceId(vg, font);
    nvgFontSize(vg, size);
    nvgTextLetterSpacing(vg, spacing);
    nvgFillColor(vg, color);

    const Text text = textAt(kText);
    // Scale-to-fit takes precedence over multi-line: with both set, the text is fitted to the
    // rectangle's width on one line.
    if (flagAt("scale_to_fit"))
        drawTextFitted(vg, text, x, y, size, 0.f, r.width(), flags);
    else if (flagAt("multi_line"))
        drawTextBox(vg, r, text, flags);
    else
        drawText(vg, x, y, text, flags);
}
