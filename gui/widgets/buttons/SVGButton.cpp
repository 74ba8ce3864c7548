/*
 * Routes the button's events through the shared push-button gesture. It draws, in order of
 * preference, a built-in glyph, a fitted SVG image or a "?" placeholder. All drawing happens
 * inside one saved NanoVG state, so the press offset and opacity don't carry over to later
 * widgets.
 */
#include "gui/widgets/buttons/SVGButton.h"

#include <algorithm>
#include <cmath>

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/framework/drawing/ShapeDrawing.h"
#include "gui/framework/drawing/TextDrawing.h"
#include "gui/framework/drawing/ViewResources.h"
#include "gui/widgets/buttons/FittedSVG.h"
#include "gui/widgets/buttons/PushButtonGesture.h"
#include "gui/widgets/decor/WidgetReaders.h"

using kq::DrawContext;
using kq::GUICoordinates;
using kq::GUIEvent;
using kq::MessageList;
using kq::Rect;
using kq::Text;
using kq::Vec2;

MessageList SVGButton::processGUIEvent(const GUICoordinates&, GUIEvent event, DrawContext)
{
    return kq::pushButtonGesture(*this, pressed, event);
}

void SVGButton::draw(DrawContext context)
{
    NVGcontext* vg = context.vg;
    if (!vg) return;
    // The grid unit is truncated to whole pixels before the press offset and the placeholder font
    // size are derived from it.
    const float unit = std::trunc(context.coordinates.pixelsPerGridUnit);
    const Rect r = kq::getLocalPixelBounds(context, *this);
    const Vec2 c = r.center();

    nvgSave(vg);
    nvgTranslate(vg, 0.f, pressed ? unit * 0.03125f : 0.f);
    const float alpha = kq::enabledOpacity(*this);
    if (alpha < 1.f) nvgGlobalAlpha(vg, alpha);

    const kq::SVGImage* image = kq::findSVGImageProperty(context, *this, "image");
    const NVGcolor ink = kq::inkColor(context);
    const kq::Value& glyph = valueAt("glyph");
    if (glyph)
    {
        // The glyph square is centred and sized from the shorter side, so it fits any rectangle
        // shape. A glyph name not listed below draws nothing.
        const float side = std::min(r.width(), r.height()) * 0.8484849f;
        const Rect square(c.x() - side / 2.f, c.y() - side / 2.f, side, side);
        nvgStrokeColor(vg, ink);
        const Text name = glyph.getTextValue();
        if (name == Text("close"))
            kq::drawGlyphClose(vg, square);
        else if (name == Text("back"))
            kq::drawGlyphTriangle(vg, square, true);
        else if (name == Text("triangle_left"))
            kq::drawGlyphArrow(vg, square, true);
        else if (name == Text("triangle_right"))
            kq::drawGlyphArrow(vg, square, false);
    }
    else if (image)
    {
        kq::drawFittedSVG(vg, *image, r, kq::getTintProperty(context, *this),
                          !boolAt(kq::Path::hashOnly("tint_replaces_opacity"), false));
    }
    else if (context.resources)
    {
        // The placeholder needs this font. Without it, the button shows nothing.
        const int font = context.resources->findFontId(kq::Path::hashOnly("rarozovivez"));
        if (font >= 0)
        {
            nvgFontFaceId(vg, font);
            nvgFontSize(vg, unit * 0.5f);
            nvgFillColor(vg, ink);
            kq::drawText(vg, c, "?", NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
        }
    }
    nvgRestore(vg);
}
