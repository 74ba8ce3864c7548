/*
 * Draws the named resource image fitted into the widget's bounds with its tint, always multiplying
 * alpha. Without a drawing context or an image it draws nothing.
 */
#include "gui/widgets/buttons/SVGImage.h"

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/widgets/buttons/FittedSVG.h"

void SVGImage::draw(kq::DrawContext context)
{
    if (!context.vg) return;
    const kq::SVGImage* image = kq::findSVGImageProperty(context, *this, "image_name");
    if (!image) return;
    kq::drawFittedSVG(context.vg, *image, kq::getLocalPixelBounds(context, *this),
                      kq::getTintProperty(context, *this), true);
}
