#pragma once

// The editor's drawing resources by name: byte blobs, parsed SVG images,
// off-screen layers, raster images and fonts, and the theme's drawing
// properties. GPU objects (NanoVG images, framebuffers) are deleted only while
// the NanoVG context that made them is live (kq::isNanoVGContextLive); a
// record that outlives its context is freed without touching the GPU.
// [main-thread] no locks, except the live-context lookup on release.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/text/Path.h"
#include "core/values/PropertyTree.h"
#include "core/values/Tree.h"
#include "gui/framework/svg/SVGImage.h"

struct NVGcontext;

namespace kq
{

// A raster image made in one NanoVG context.
struct RasterImage
{
    RasterImage() = default;
    RasterImage(NVGcontext* context, int imageId, int w = -1, int h = -1)
        : id(imageId), width(w), height(h), vg(context)
    {
    }
    RasterImage(const RasterImage&) = delete;
    RasterImage& operator=(const RasterImage&) = delete;
    // Deletes the NanoVG image when id is not -1 and vg is live.
    ~RasterImage();

    int32_t id{-1};     // NanoVG image id, -1 when none
    int32_t width{-1};  // pixels, -1 until known
    int32_t height{-1};
    NVGcontext* vg{nullptr};
};

// An off-screen layer: a framebuffer of one NanoVG context and the function
// that deletes it (given by whoever made it, since only the platform code
// knows the GL calls).
struct ViewLayer
{
    ViewLayer() = default;
    ViewLayer(const ViewLayer&) = delete;
    ViewLayer& operator=(const ViewLayer&) = delete;
    // Calls deleteFramebuffer when both are set and vg is live.
    ~ViewLayer();

    void* framebuffer{nullptr};
    void (*deleteFramebuffer)(void* framebuffer){nullptr};
    NVGcontext* vg{nullptr};
};

// A store: owning pointers by path, null in nodes made on the way down.
template <class T> using ResourceStore = Tree<std::unique_ptr<T>>;

struct ViewResources
{
    ViewResources() = default;
    ViewResources(const ViewResources&) = delete;
    ViewResources& operator=(const ViewResources&) = delete;

    // The owning slot stored under a '/'-separated name, made empty when
    // absent. The name is first looked up by hash only, so a lookup of a name
    // never stored registers nothing until the slot is made.
    std::unique_ptr<int>& fontSlot(const char* name);
    std::unique_ptr<RasterImage>& imageSlot(const char* name);
    std::unique_ptr<SVGImage>& svgImageSlot(const char* name);

    // Lookups for drawing; they create nothing. The NanoVG image id of the
    // raster image under the name, 0 when none (or its id is not positive).
    int findImageId(const Path& name) const;
    // The NanoVG font id under the name, -1 when none.
    int findFontId(const Path& name) const;
    // The parsed SVG image under the name, null when none.
    const SVGImage* findSVGImage(const Path& name) const;

    // Empties fonts, images, svgImages, layers and blobs, in that order, with
    // the release rules above. The drawing properties stay.
    void clearStores();

    // Members in this order: destroyed drawing properties first, then the
    // stores from fonts back to blobs.
    ResourceStore<std::vector<uint8_t>> blobs;
    ResourceStore<SVGImage> svgImages;
    ResourceStore<ViewLayer> layers;
    ResourceStore<RasterImage> images;
    ResourceStore<int> fonts; // NanoVG font id, -1 when making the font failed
    // The theme's colours and drawing constants; widgets read them through
    // their kq::DrawContext.
    PropertyTree drawingProperties;
};

// The slot takes the new record; the record it held is then released
// (its NanoVG image deleted only while its context is live).
void assignRasterImage(std::unique_ptr<RasterImage>& slot, std::unique_ptr<RasterImage> image);

} // namespace kq
