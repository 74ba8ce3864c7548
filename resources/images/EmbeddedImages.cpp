/*
 * Pairs each background resource name with its embedded PNG file, light first, and returns this
 * constant table.
 */
#include "resources/images/EmbeddedImages.h"

extern const EmbeddedFile embeddedImageBackground;
extern const EmbeddedFile embeddedImageBackgroundDark;

namespace
{
const EmbeddedResource kImages[] = {
    {"background", &embeddedImageBackground},
    {"background_dark", &embeddedImageBackgroundDark},
};
} // namespace

std::span<const EmbeddedResource> embeddedBackgroundImages()
{
    return kImages;
}
