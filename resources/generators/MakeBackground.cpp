// Build-time tool: paints one of the editor's background images around a
// theme's background colour and writes it as PNG.
//
//   rovov-make-background <output.png> <red> <green> <blue>   (colour 0..1)
//
// 2000 x 1400 pixels (200 per grid unit of the 10 x 7 editor). The artwork is
// quiet on purpose, since every control sits on it: a light from above (the
// top a little brighter), a soft darkening towards the edges, one broad
// diagonal sheen and a fine diagonal weave that only shows up close. The mean
// stays within a few levels of the colour, so the theme's flat fallback looks
// the same from afar. The weave also breaks up the one-level steps of the
// gradients; every term is periodic or smooth, so the PNG stays small (about
// 130 KB, against 1 MB and more with dithering or a noise grain).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <zlib.h>

namespace
{
// zlib's deflate in place of stb's own, which packs these images far worse.
unsigned char* deflateForPng(const unsigned char* data, int length, int* outLength, int)
{
    uLongf size = compressBound(static_cast<uLong>(length));
    auto* out = static_cast<unsigned char*>(std::malloc(size));
    if (!out || compress2(out, &size, data, static_cast<uLong>(length), 9) != Z_OK)
    {
        std::free(out);
        return nullptr;
    }
    *outLength = static_cast<int>(size);
    return out;
}
} // namespace

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBIW_ZLIB_COMPRESS deflateForPng
#include <stb/stb_image_write.h>

namespace
{
constexpr int kWidth = 2000;
constexpr int kHeight = 1400;
constexpr double kPi = 3.14159265358979323846;
constexpr double kWeaveLevels = 2.0; // peak of the weave, in 8-bit levels
// Period of the weave in pixels: 16 screen pixels at the default 80 pixels per
// grid unit, wide enough that drawing the image scaled down (without mipmaps)
// shows no moire.
constexpr int kWeavePeriod = 40;

// Brightness factor around 1 at a pixel: the smooth part of the artwork.
double shade(int x, int y)
{
    const double u = (x + 0.5) / kWidth * 2.0 - 1.0; // -1 .. 1
    const double v = (y + 0.5) / kHeight * 2.0 - 1.0;
    const double fromAbove = -0.035 * v;
    const double edge = std::pow(0.55 * u * u + 0.7 * v * v, 1.5);
    const double vignette = -0.055 * edge;
    const double sheen = 0.012 * std::sin(2.0 * kPi * (0.55 * x + y) / 2400.0 + 0.8);
    return 1.0 + fromAbove + vignette + sheen;
}

// The weave, in whole levels added to every channel: two diagonal gratings of
// kWeavePeriod pixels. Whole levels on a periodic pattern keep neighbouring rows alike,
// which is what lets the PNG filters and deflate pack the image.
int weave(int x, int y)
{
    const double a = std::sin(2.0 * kPi * ((x + y) % kWeavePeriod) / double(kWeavePeriod));
    const double b =
        std::sin(2.0 * kPi * (((x - y) % kWeavePeriod + kWeavePeriod) % kWeavePeriod) / double(kWeavePeriod));
    return static_cast<int>(std::lround(kWeaveLevels * (0.6 * a + 0.4 * b)));
}

unsigned char level(double value, int offset)
{
    const double scaled = std::floor(std::clamp(value, 0.0, 1.0) * 255.0 + 0.5) + offset;
    return static_cast<unsigned char>(std::clamp(scaled, 0.0, 255.0));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf(stderr, "usage: %s <output.png> <red> <green> <blue>\n", argv[0]);
        return 1;
    }
    const double colour[3] = {std::atof(argv[2]), std::atof(argv[3]), std::atof(argv[4])};
    std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const double s = shade(x, y);
            const int w = weave(x, y);
            unsigned char* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 3];
            for (int c = 0; c < 3; ++c)
                p[c] = level(colour[c] * s, w);
        }
    stbi_write_force_png_filter = 1; // "sub": the weave repeats along a row
    if (!stbi_write_png(argv[1], kWidth, kHeight, 3, pixels.data(), kWidth * 3))
    {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
