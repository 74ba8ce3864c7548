/*
 * Loads the built-in font, image and icon bytes into the named slots of the view resources for one
 * NanoVG context, replacing whatever each slot held. Fonts must load before their aliases, because
 * each alias takes the id of a face stored just before it. A null context still fills every slot:
 * fonts with -1, images with id -1.
 */
#include "product/view/resources/ProductResources.h"

#include <memory>

#include "nanovg.h"

#include "gui/framework/svg/SVGReader.h"
#include "resources/fonts/EmbeddedFonts.h"
#include "resources/icons/EmbeddedIcons.h"

namespace
{
// NanoVG takes non-const pointers but only reads the data of fonts and images.
unsigned char* bytesOf(const EmbeddedFile& file)
{
    return const_cast<unsigned char*>(file.data);
}
} // namespace

void loadProductFonts(NVGcontext* vg, kq::ViewResources& resources)
{
    for (const EmbeddedResource& font : embeddedFonts())
    {
        // With no context NanoVG is skipped, and the id becomes -1, the same as for a refused
        // face.
        const int id = vg ? nvgCreateFontMem(vg, font.name, bytesOf(*font.file),
                                             static_cast<int>(font.file->size), 0)
                          : -1;
        resources.fontSlot(font.name) = std::make_unique<int>(id < 0 ? -1 : id);
    }
    // This loop runs after the faces, so findFontId reads the ids stored in the loop above.
    for (const FontAlias& alias : fontAliases())
        resources.fontSlot(alias.alias) = std::make_unique<int>(resources.findFontId(kq::Path(alias.face)));
}

void loadBackgroundImages(NVGcontext* vg, kq::ViewResources& resources,
                          std::span<const EmbeddedResource> images)
{
    for (const EmbeddedResource& image : images)
    {
        int id = vg ? nvgCreateImageMem(vg, 0, bytesOf(*image.file), static_cast<int>(image.file->size)) : 0;
        int width = -1, height = -1;
        // Only a positive id is asked for its size; on failure the width and height stay -1.
        if (id > 0)
            nvgImageSize(vg, id, &width, &height);
        else
            id = -1; // NanoVG answers 0 on failure; the record's "none" is -1
        kq::assignRasterImage(resources.imageSlot(image.name),
                              std::make_unique<kq::RasterImage>(vg, id, width, height));
    }
}

void loadIcons(kq::ViewResources& resources)
{
    for (const EmbeddedIcon& icon : embeddedIcons())
        resources.svgImageSlot(icon.name) = std::make_unique<kq::SVGImage>(
            kq::parseSVG(reinterpret_cast<const char*>(icon.file->data), icon.file->size));
}
