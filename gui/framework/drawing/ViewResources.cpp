/*
 * Implements release of the resource records, plus the name-based slots and lookups of
 * ViewResources. A slot is made on demand: the name is first found by its hash, and only on a miss
 * is it parsed into a path that creates the tree nodes. The find functions only read. GPU objects
 * are released only after checking that the NanoVG context that made them is still live.
 */
#include "gui/framework/drawing/ViewResources.h"

#include <cstring>

#include "gui/framework/drawing/LiveNanoVGContexts.h"
#include "nanovg.h"

namespace kq
{

RasterImage::~RasterImage()
{
    // An id of -1 marks no image. A record whose context is no longer live is freed without any
    // NanoVG call.
    if (id != -1 && isNanoVGContextLive(vg)) nvgDeleteImage(vg, id);
}

ViewLayer::~ViewLayer()
{
    // Both the framebuffer and the deleter supplied by the layer's maker must be set before
    // anything is deleted.
    if (framebuffer && deleteFramebuffer && isNanoVGContextLive(vg)) deleteFramebuffer(framebuffer);
}

namespace
{

template <class T> std::unique_ptr<T>& slotByName(ResourceStore<T>& store, const char* name)
{
    // A null name is treated as the empty string.
    const char* text = name ? name : "";
    // The hash-only lookup finds an existing node without building a Path. Only on a miss do
    // Path::parse and operator[] create the nodes, leaving an empty slot.
    if (auto* node = store.findNode(Path::hashOnly(text))) return node->getValue();
    return store[Path::parse(text)];
}

template <class T> const T* findByName(const ResourceStore<T>& store, const Path& name)
{
    // An empty path returns null before any search.
    if (name.empty()) return nullptr;
    const auto* node = store.findNode(name);
    // A node made on the way down holds a null pointer, which also yields null here.
    return node ? node->getValue().get() : nullptr;
}

} // namespace

std::unique_ptr<int>& ViewResources::fontSlot(const char* name)
{
    return slotByName(fonts, name);
}

std::unique_ptr<RasterImage>& ViewResources::imageSlot(const char* name)
{
    return slotByName(images, name);
}

std::unique_ptr<SVGImage>& ViewResources::svgImageSlot(const char* name)
{
    return slotByName(svgImages, name);
}

int ViewResources::findImageId(const Path& name) const
{
    const RasterImage* image = findByName(images, name);
    // An id of 0 or below counts as none, so 0 is returned for it as well.
    return image && image->id > 0 ? image->id : 0;
}

int ViewResources::findFontId(const Path& name) const
{
    const int* font = findByName(fonts, name);
    // The stored value is returned as it is, so a font whose making failed also gives its stored
    // -1.
    return font ? *font : -1;
}

const SVGImage* ViewResources::findSVGImage(const Path& name) const
{
    return findByName(svgImages, name);
}

void ViewResources::clearStores()
{
    fonts.clear();
    images.clear();
    svgImages.clear();
    layers.clear();
    blobs.clear();
}

void assignRasterImage(std::unique_ptr<RasterImage>& slot, std::unique_ptr<RasterImage> image)
{
    // The old record is moved out first, so the slot already holds the new one when the old one is
    // destroyed at old.reset().
    std::unique_ptr<RasterImage> old = std::move(slot);
    slot = std::move(image);
    old.reset();
}

} // namespace kq
