/*
 * Draws an SVG image fitted inside a rectangle. The image is found by the name a widget property
 * holds, among the draw context's resources. An optional "tint" is resolved, given either as a
 * colour array or as the name of a theme colour. The largest uniform scale that fits the image is
 * computed, and the image is drawn centred at that scale.
 */
#include "gui/widgets/buttons/FittedSVG.h"

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/framework/drawing/SVGDrawing.h"
#include "gui/framework/drawing/ViewResources.h"

namespace kq
{

const SVGImage* findSVGImageProperty(const DrawContext& dc, const PropertyTree& widgetProperties,
                                     const char* key)
{
    // Null when the context has no resources or the property's value is not text.
    if (!dc.resources) return nullptr;
    const Value& name = widgetProperties.valueAt(key);
    if (name.getType() != Value::kText) return nullptr;
    const Text text = name.getTextValue();
    return dc.resources->findSVGImage(Path::hashOnly(text.getText(), text.lengthInBytes()));
}

std::optional<NVGcolor> getTintProperty(const DrawContext& dc, const PropertyTree& widgetProperties)
{
    const Value& tint = widgetProperties.valueAt("tint");
    // A colour array is used as given; text names a drawing property; anything else, or no drawing
    // properties, means no tint.
    if (tint.getType() == Value::kFloatArray) return colorFromValue(tint);
    if (tint.getType() != Value::kText || !dc.drawingProperties) return std::nullopt;
    const Text name = tint.getTextValue();
    const Value& themed =
        dc.drawingProperties->valueAt(Path::hashOnly(name.getText(), name.lengthInBytes()));
    if (!themed) return std::nullopt;
    return colorFromValue(themed);
}

float svgFitScale(const SVGImage& image, const Rect& r)
{
    if (!(image.width > 0.f) || !(image.height > 0.f)) return 0.f;
    // Compared as products so that a rectangle of zero height needs no division.
    if (image.width * r.height() >= r.width() * image.height) return r.width() / image.width;
    // Otherwise the height bounds: a 50×100 image in 40×40 gives 2000 < 4000, so the scale is 0.4
    // and the image is drawn 20×40.
    return r.height() / image.height;
}

void drawFittedSVG(NVGcontext* vg, const SVGImage& image, const Rect& r,
                   std::optional<NVGcolor> tint, bool multiplyAlpha)
{
    const float scale = svgFitScale(image, r);
    if (scale == 0.f) return;
    const Vec2 c = r.center();
    nvgSave(vg);
    // Centres the scaled image on the rectangle: a 40×20 result in a 40×40 rectangle at the origin
    // is moved by (0, 10).
    nvgTranslate(vg, c.x() - image.width * scale / 2.f, c.y() - image.height * scale / 2.f);
    nvgScale(vg, scale, scale);
    drawSVG(vg, image, tint, multiplyAlpha);
    nvgRestore(vg);
}

} // namespace kq
