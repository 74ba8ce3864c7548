/*
 * Holds pixels as packed RGBA bytes, four per pixel in row-major order from the top row, with
 * bounds-checked reads and writes and PNG output through stb_image_write. The free helpers compare
 * colours by their largest channel difference and format them for messages.
 */
#include "tests/support/drawing/PixelImage.h"

#include <algorithm>
#include <cstdlib>

// The only stb_image_write implementation of the project (NanoVG bundles
// stb_image and stb_truetype, not this one); static, so it cannot clash.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace kq::test
{

// Negative sizes clamp to zero, giving an empty image with no bytes; every byte starts at zero.
PixelImage::PixelImage(int width, int height)
    : width_(std::max(0, width)), height_(std::max(0, height)),
      bytes_(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0)
{
}

RGBA PixelImage::at(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    // Byte offset is (y · width + x) · 4; e.g. (2, 1) in a 3-wide image starts at byte 20.
    const uint8_t* p = &bytes_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void PixelImage::set(int x, int y, RGBA c)
{
    // Writes outside the image are ignored.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = &bytes_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

bool PixelImage::writePNG(const std::string& path) const
{
    if (empty()) return false;
    // The row stride is width · 4 because rows carry no padding.
    return stbi_write_png(path.c_str(), width_, height_, 4, bytes_.data(), width_ * 4) != 0;
}

int channelDistance(RGBA a, RGBA b)
{
    // The bytes promote to int before subtracting, so 0 − 255 gives 255, not a wrapped value.
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

std::string toString(RGBA c)
{
    std::string s = "(";
    s += std::to_string(c.r);
    s += ", ";
    s += std::to_string(c.g);
    s += ", ";
    s += std::to_string(c.b);
    s += ", ";
    s += std::to_string(c.a);
    s += ")";
    return s;
}

} // namespace kq::test
