#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kq::test
{

struct RGBA
{
    uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const RGBA&, const RGBA&) = default;
};

// Pixels read back from a drawing: 8-bit RGBA, row after row from the top-left
// corner (y grows downwards, as in NanoVG).
class PixelImage
{
public:
    PixelImage() = default;
    PixelImage(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }

    // The pixel at (x, y); (0, 0, 0, 0) outside the image.
    RGBA at(int x, int y) const;
    void set(int x, int y, RGBA c);

    std::vector<uint8_t>& bytes() { return bytes_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    // Writes the image as a PNG file; false when it cannot be written.
    bool writePNG(const std::string& path) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> bytes_;
};

// Largest difference of any channel.
int channelDistance(RGBA a, RGBA b);

// "(r, g, b, a)" for failure messages.
std::string toString(RGBA c);

} // namespace kq::test
