// The built-in fonts, background images and icons: present under their names,
// readable by the editor's own readers (NanoVG for fonts and PNG, our SVG
// reader), of the promised sizes, and the icons legible on the light theme.

#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "nanovg.h"

#include "gui/framework/drawing/SVGDrawing.h"
#include "gui/framework/svg/SVGReader.h"
#include "resources/fonts/EmbeddedFonts.h"
#include "resources/icons/EmbeddedIcons.h"
#include "resources/images/EmbeddedImages.h"
#include "tests/support/drawing/PixelDrawingTest.h"

namespace
{
using kq::test::PixelImage;
using kq::test::RGBA;

// Big-endian 32-bit word at an offset.
uint32_t word(const EmbeddedFile& f, size_t at)
{
    // Callers must make sure at + 4 fits in the data; the font test does so with its size check
    // before reading offset 0, the image test with its check before reading offsets up to 20.
    return (uint32_t(f.data[at]) << 24) | (uint32_t(f.data[at + 1]) << 16) |
           (uint32_t(f.data[at + 2]) << 8) | uint32_t(f.data[at + 3]);
}

TEST(EmbeddedResources, FontsAreThreeDistinctFacesUnderTheirNamesAndAliasesPointAtThem)
{
    const auto fonts = embeddedFonts();
    ASSERT_EQ(fonts.size(), 3u);
    EXPECT_STREQ(fonts[0].name, "rarozovivez");
    EXPECT_STREQ(fonts[1].name, "vavodivudavururavo");
    EXPECT_STREQ(fonts[2].name, "revozursansexp");
    // Face names are collected so that each alias can be checked below: it must not reuse a face's
    // name, and it must name exactly one face.
    std::set<std::string> names;
    for (const EmbeddedResource& font : fonts)
    {
        SCOPED_TRACE(font.name);
        ASSERT_NE(font.file, nullptr);
        ASSERT_GT(font.file->size, 10000u);
        // TrueType outlines (0x00010000) or CFF outlines ("OTTO").
        const uint32_t magic = word(*font.file, 0);
        EXPECT_TRUE(magic == 0x00010000u || magic == 0x4F54544Fu) << std::hex << magic;
        // This reads the byte at index size, one past the font data, where the embedded array
        // keeps its terminator.
        EXPECT_EQ(font.file->data[font.file->size], 0u) << "embedded data ends in a NUL";
        names.insert(font.name);
    }
    // Different sizes serve as a cheap sign that the first entry is a different file from the
    // other two.
    EXPECT_NE(fonts[0].file->size, fonts[1].file->size);
    EXPECT_NE(fonts[0].file->size, fonts[2].file->size);

    ASSERT_FALSE(fontAliases().empty());
    for (const FontAlias& alias : fontAliases())
    {
        EXPECT_EQ(names.count(alias.alias), 0u) << alias.alias << " hides a real face";
        EXPECT_EQ(names.count(alias.face), 1u) << alias.alias << " -> " << alias.face;
    }
}

TEST(EmbeddedResources, BackgroundImagesArePngOfTheEditorsFullSize)
{
    const auto images = embeddedBackgroundImages();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_STREQ(images[0].name, "background");
    EXPECT_STREQ(images[1].name, "background_dark");
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const EmbeddedResource& image : images)
    {
        SCOPED_TRACE(image.name);
        // A PNG needs at least 33 bytes before its first chunk ends: an 8-byte signature, then a
        // 4-byte length, a 4-byte type, 13 bytes of IHDR data and a 4-byte CRC. That covers the
        // reads at 12, 16 and 20.
        ASSERT_GT(image.file->size, 33u);
        EXPECT_EQ(std::memcmp(image.file->data, kSignature, 8), 0);
        // Offset 12 skips the signature and the chunk length. Width and height follow as
        // big-endian words at 16 and 20.
        EXPECT_EQ(word(*image.file, 12), 0x49484452u); // "IHDR"
        EXPECT_EQ(word(*image.file, 16), uint32_t(kBackgroundImageWidth));
        EXPECT_EQ(word(*image.file, 20), uint32_t(kBackgroundImageHeight));
        // Quiet artwork packs small; a grain of noise would not.
        EXPECT_LT(image.file->size, 600u * 1024u);
    }
}

TEST(EmbeddedResources, IconsParseAtTheirDocumentSizes)
{
    struct Expected
    {
        const char* name;
        float width, height;
    };
    static const Expected kExpected[] = {
        {"ellipsis", 128, 128}, {"ellipsis_small", 128, 128}, {"infinity", 120, 60},
        {"file", 128, 128},     {"square", 128, 128},         {"sine", 128, 128},
        {"saw", 128, 128},      {"x2", 128, 128},             {"div2", 128, 128},
        {"random", 128, 128},
    };
    const auto icons = embeddedIcons();
    // Icons are compared by position with kExpected, so a reordered or added icon fails either
    // here or at the name check.
    ASSERT_EQ(icons.size(), std::size(kExpected));
    for (size_t i = 0; i < icons.size(); ++i)
    {
        SCOPED_TRACE(kExpected[i].name);
        EXPECT_STREQ(icons[i].name, kExpected[i].name);
        EXPECT_EQ(icons[i].width, kExpected[i].width);
        EXPECT_EQ(icons[i].height, kExpected[i].height);
        const kq::SVGImage svg = kq::parseSVG(reinterpret_cast<const char*>(icons[i].file->data),
                                              icons[i].file->size);
        // The size the SVG declares must match the table entry as well, so the embedded metadata
        // and the document stay in step.
        EXPECT_EQ(svg.width, kExpected[i].width);
        EXPECT_EQ(svg.height, kExpected[i].height);
        EXPECT_FALSE(svg.empty());
    }
}

class EmbeddedResourcesDrawing : public kq::test::PixelDrawingTest
{
};

TEST_F(EmbeddedResourcesDrawing, NanoVGLoadsEveryFontAndBothImagesAtFullSize)
{
    for (const EmbeddedResource& font : embeddedFonts())
    {
        // The final 0 tells NanoVG not to free the data, which belongs to the embedded array. The
        // const_cast is needed only because the call takes a non-const pointer.
        const int id = nvgCreateFontMem(vg(), font.name, const_cast<unsigned char*>(font.file->data),
                                        static_cast<int>(font.file->size), 0);
        ASSERT_GE(id, 0) << font.name;
        nvgFontFaceId(vg(), id);
        nvgFontSize(vg(), 20.f);
        // nvgTextBounds returns the horizontal advance. At size 20, five glyphs wider than 20
        // pixels show that the face has glyphs with real advances.
        EXPECT_GT(nvgTextBounds(vg(), 0, 0, "Rovov", nullptr, nullptr), 20.f) << font.name;
    }
    for (const EmbeddedResource& image : embeddedBackgroundImages())
    {
        const int id = nvgCreateImageMem(vg(), 0, const_cast<unsigned char*>(image.file->data),
                                         static_cast<int>(image.file->size));
        // nvgCreateImageMem returns 0 on failure, while nvgCreateFontMem returns -1, which is why
        // the checks differ.
        ASSERT_GT(id, 0) << image.name;
        int w = 0, h = 0;
        nvgImageSize(vg(), id, &w, &h);
        EXPECT_EQ(w, kBackgroundImageWidth) << image.name;
        EXPECT_EQ(h, kBackgroundImageHeight) << image.name;
        nvgDeleteImage(vg(), id);
    }
}

// Every icon drawn untinted at 48 pixels on the light theme's background: a
// good share of its pixels are clearly darker than the background, and none
// of the artwork spills outside its box.
TEST_F(EmbeddedResourcesDrawing, IconsReadOnTheLightBackgroundUntinted)
{
    // In 8-bit channels this is the same colour as bg below: 0.515, 0.637 and 0.78 times 255 round
    // to 131, 162 and 199.
    const NVGcolor lightBackground = nvgRGBAf(0.515f, 0.637f, 0.78f, 1.f);
    constexpr int kCell = 64, kIcon = 48;
    const auto icons = embeddedIcons();
    std::vector<kq::SVGImage> parsed;
    for (const EmbeddedIcon& icon : icons)
        parsed.push_back(kq::parseSVG(reinterpret_cast<const char*>(icon.file->data), icon.file->size));
    // Each icon gets one 64-pixel cell in a single row, so ten icons make a sheet 640 pixels wide.
    const int width = kCell * static_cast<int>(icons.size());
    const PixelImage sheet = render("icons", width, kCell, lightBackground, [&](NVGcontext* vg) {
        for (size_t i = 0; i < parsed.size(); ++i)
        {
            // The scale fits the longer side to 48 pixels. For example, infinity (120 by 60) gets
            // a scale of 0.4, is drawn at 48 by 24, and is offset by 8 on x and 20 on y.
            const float scale = kIcon / std::max(parsed[i].width, parsed[i].height);
            // Save and restore keep one icon's translate and scale from piling onto the next.
            nvgSave(vg);
            nvgTranslate(vg, float(i * kCell + (kCell - parsed[i].width * scale) / 2),
                         (kCell - parsed[i].height * scale) / 2);
            nvgScale(vg, scale, scale);
            kq::drawSVG(vg, parsed[i]);
            nvgRestore(vg);
        }
    });
    ASSERT_FALSE(sheet.empty());
    const RGBA bg{131, 162, 199, 255};
    for (size_t i = 0; i < icons.size(); ++i)
    {
        int dark = 0, outside = 0;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x)
            {
                const RGBA p = sheet.at(int(i) * kCell + x, y);
                // A pixel counts as ink when its channel sum is more than 150 below the
                // background's 492, which is about 50 darker per channel on average.
                const bool inked = bg.r + bg.g + bg.b - (p.r + p.g + p.b) > 150;
                // The box is the 48-pixel icon area, from 8 to 56, widened by 2 pixels on each
                // side for antialiasing, so x runs over [6, 58).
                const bool inBox = x >= (kCell - kIcon) / 2 - 2 && x < (kCell + kIcon) / 2 + 2 &&
                                   y >= (kCell - kIcon) / 2 - 2 && y < (kCell + kIcon) / 2 + 2;
                if (inked) (inBox ? dark : outside) += 1;
            }
        // "ellipsis_small" is half transparent: its dots are inked at half strength.
        const int least = std::strcmp(icons[i].name, "ellipsis_small") == 0 ? 0 : kIcon * kIcon / 12;
        EXPECT_GT(dark, least) << icons[i].name;
        EXPECT_EQ(outside, 0) << icons[i].name;
    }
    // Because EXPECT failures do not stop the test, the sheet is still written when an icon fails
    // a check above.
    kq::test::writeTestImage(sheet, "sheet");
}
} // namespace
