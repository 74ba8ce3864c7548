#include "gui/framework/drawing/TextDrawing.h"

#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/drawing/PixelDrawingTest.h"
#include "tests/support/drawing/RecordingNanoVG.h"

using namespace kq;
using kq::test::RecordedCall;
using kq::test::RecordingNanoVG;

namespace
{
// Text is compared by the glyph quads NanoVG hands its renderer: the same
// quads mean the same text, size, spacing and position.
class TextDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GE(rec.loadFont("sans", kq::test::testFontPath()), 0)
            << "test font missing: " << kq::test::testFontPath() << " (fonts-dejavu-core)";
    }

    // The vertices of the text triangles one drawing makes.
    std::vector<NVGvertex> glyphs(const std::function<void(NVGcontext*)>& draw, float size = 20.f)
    {
        rec.clear();
        nvgFontFace(rec.vg(), "sans");
        nvgFontSize(rec.vg(), size);
        nvgFillColor(rec.vg(), nvgRGBf(1, 1, 1));
        draw(rec.vg());
        std::vector<NVGvertex> all;
        for (const RecordedCall& c : rec.callsOf(RecordedCall::Kind::triangles))
            all.insert(all.end(), c.vertices.begin(), c.vertices.end());
        return all;
    }

    static bool same(const std::vector<NVGvertex>& a, const std::vector<NVGvertex>& b)
    {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::fabs(a[i].x - b[i].x) > 1e-3f || std::fabs(a[i].y - b[i].y) > 1e-3f ||
                a[i].u != b[i].u || a[i].v != b[i].v)
                return false;
        return true;
    }

    // Min x, max x, min y, max y of the quads.
    static std::array<float, 4> extent(const std::vector<NVGvertex>& v)
    {
        std::array<float, 4> e{1e9f, -1e9f, 1e9f, -1e9f};
        for (const NVGvertex& p : v)
        {
            e[0] = std::min(e[0], p.x);
            e[1] = std::max(e[1], p.x);
            e[2] = std::min(e[2], p.y);
            e[3] = std::max(e[3], p.y);
        }
        return e;
    }

    RecordingNanoVG rec;
};

TEST_F(TextDrawing, PositionIsRoundedHalfAwayFromZero)
{
    struct Case
    {
        float x, y, rx, ry;
    } cases[] = {
        {10.5f, 3.49f, 11.f, 3.f},
        {-0.5f, 0.f, -1.f, 0.f},
        {-2.5f, -7.5f, -3.f, -8.f},
        {4.4f, 12.6f, 4.f, 13.f},
    };
    constexpr int flags = NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE;
    const char* text = "Wavy fold";
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << "at " << k.x << ", " << k.y);
        const auto drawn = glyphs([&](NVGcontext* vg) { drawText(vg, k.x, k.y, text, flags); });
        const auto expected = glyphs([&](NVGcontext* vg) {
            nvgTextAlign(vg, flags);
            nvgText(vg, k.rx, k.ry, text, nullptr);
        });
        ASSERT_FALSE(drawn.empty());
        EXPECT_TRUE(same(drawn, expected));
    }
    // The case matters: text at 10.5 unrounded lands elsewhere than at 11.
    const auto unrounded = glyphs([&](NVGcontext* vg) {
        nvgTextAlign(vg, flags);
        nvgText(vg, 10.7f, 3.f, text, nullptr);
    });
    const auto rounded = glyphs([&](NVGcontext* vg) { drawText(vg, 10.7f, 3.f, text, flags); });
    EXPECT_FALSE(same(unrounded, rounded));
}

TEST_F(TextDrawing, CombiningMarksAreComposedBeforeDrawing)
{
    // "e" + U+0301 combining acute, drawn as the precomposed "é" (U+00E9).
    const auto composed = glyphs([](NVGcontext* vg) { drawText(vg, 10, 30, "Caf" "e\xCC\x81", NVG_ALIGN_LEFT); });
    const auto precomposed = glyphs([](NVGcontext* vg) {
        nvgTextAlign(vg, NVG_ALIGN_LEFT);
        nvgText(vg, 10, 30, "Caf\xC3\xA9", nullptr);
    });
    EXPECT_TRUE(same(composed, precomposed));
    EXPECT_EQ(composed.size(), 4u * 6u); // four glyph quads, not five
}

TEST_F(TextDrawing, FittedTextTakesTheWholeSizeThatFits)
{
    const char* text = "Resonance";
    constexpr int flags = NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE;
    constexpr float spacing = 0.05f;
    const auto reference = [&](float size) {
        return glyphs([&](NVGcontext* vg) {
            nvgFontSize(vg, size);
            nvgTextLetterSpacing(vg, size * spacing);
            nvgTextAlign(vg, flags);
            nvgText(vg, 50, 20, text, nullptr);
        });
    };
    // Advance width at size 12 with its spacing, as drawTextFitted measures it.
    rec.clear();
    nvgFontFace(rec.vg(), "sans");
    nvgFontSize(rec.vg(), 12.f);
    nvgTextLetterSpacing(rec.vg(), 12.f * spacing);
    const float width12 = nvgTextBounds(rec.vg(), 0, 0, text, nullptr, nullptr);
    ASSERT_GT(width12, 20.f);

    // Fits: 12.7 is drawn at 12.
    EXPECT_TRUE(same(glyphs([&](NVGcontext* vg) { drawTextFitted(vg, text, 50, 20, 12.7f, spacing, 1000, flags); }),
                     reference(12.f)));
    // Twice too wide at 12: drawn at 6, spacing scaled with it.
    EXPECT_TRUE(same(glyphs([&](NVGcontext* vg) {
                         drawTextFitted(vg, text, 50, 20, 12.f, spacing, width12 / 2.f, flags);
                     }),
                     reference(6.f)));
    // Slightly too wide: the whole part of the shrunk size (12 × 0.9 = 10.8 → 10).
    EXPECT_TRUE(same(glyphs([&](NVGcontext* vg) {
                         drawTextFitted(vg, text, 50, 20, 12.f, spacing, width12 * 0.9f, flags);
                     }),
                     reference(10.f)));
    // The rounded position, as drawText.
    EXPECT_TRUE(same(glyphs([&](NVGcontext* vg) { drawTextFitted(vg, text, 49.6f, 20.4f, 12.f, spacing, 1000, flags); }),
                     reference(12.f)));
    // No room at all: nothing visible, and no negative size.
    const auto none = glyphs([&](NVGcontext* vg) { drawTextFitted(vg, text, 50, 20, 12.f, spacing, -5.f, flags); });
    for (const NVGvertex& v : none)
        EXPECT_NEAR(v.x, none.front().x, 1.f);
}

TEST_F(TextDrawing, FittedTextLeavesItsSizeAndSpacingSet)
{
    // The "x" after the fitted text is drawn at the fitted size and spacing.
    const auto after = glyphs(
        [](NVGcontext* vg) {
            drawTextFitted(vg, "Resonance", 50, 20, 12.7f, 0.1f, 1000, NVG_ALIGN_LEFT);
            nvgText(vg, 0, 100, "x", nullptr);
        },
        20.f);
    const auto reference = glyphs([](NVGcontext* vg) {
        nvgFontSize(vg, 12.f);
        nvgTextLetterSpacing(vg, 1.2f);
        nvgTextAlign(vg, NVG_ALIGN_LEFT);
        nvgText(vg, 50, 20, "Resonance", nullptr);
        nvgText(vg, 0, 100, "x", nullptr);
    });
    EXPECT_TRUE(same(after, reference));
}

TEST_F(TextDrawing, BoxLinesAreCentredOrBottomAligned)
{
    const char* oneLine = "Sky";
    const char* threeLines = "alpha beta gamma"; // broken at each space in a narrow box
    const Rect box(10, 20, 80, 100);
    const float size = 20.f;

    rec.clear();
    nvgFontFace(rec.vg(), "sans");
    nvgFontSize(rec.vg(), size);
    nvgTextLineHeight(rec.vg(), 1.25f);
    float asc, desc, lineHeight;
    nvgTextMetrics(rec.vg(), &asc, &desc, &lineHeight);
    NVGtextRow rows[8];
    const int lines = nvgTextBreakLines(rec.vg(), threeLines, nullptr, box.width(), rows, 8);
    ASSERT_EQ(lines, 3) << "the test text should wrap to three lines in the box";
    const float step = lineHeight * 1.25f;

    struct Case
    {
        const char* text;
        int vertical;
        float y; // expected top y for nvgTextBox
    } cases[] = {
        {oneLine, NVG_ALIGN_MIDDLE, 70.f},
        {threeLines, NVG_ALIGN_MIDDLE, 70.f - step},
        {oneLine, NVG_ALIGN_TOP, 20.f},
        {threeLines, NVG_ALIGN_TOP, 20.f},
        {oneLine, NVG_ALIGN_BOTTOM, 120.f},
        {threeLines, NVG_ALIGN_BOTTOM, 120.f - 2.f * step},
        {threeLines, NVG_ALIGN_TOP | NVG_ALIGN_BOTTOM, 20.f}, // top wins
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.text << " vertical " << k.vertical);
        const int flags = NVG_ALIGN_CENTER | k.vertical;
        const auto drawn = glyphs([&](NVGcontext* vg) { drawTextBox(vg, box, k.text, flags); }, size);
        const auto expected = glyphs(
            [&](NVGcontext* vg) {
                nvgTextAlign(vg, flags);
                nvgTextLineHeight(vg, 1.25f);
                nvgTextBox(vg, box.x(), k.y, box.width(), k.text, nullptr);
            },
            size);
        ASSERT_FALSE(drawn.empty());
        EXPECT_TRUE(same(drawn, expected));
    }
}

// A long text is counted two rows at a time: 40 words in a box narrower than
// any letter make well over a hundred rows, all centred as one block.
TEST_F(TextDrawing, ManyLinesInANarrowBox)
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "word ";
    const Rect box(0, 0, 10, 400);
    const auto drawn = glyphs([&](NVGcontext* vg) { drawTextBox(vg, box, text.c_str(), NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE); });
    const auto e = extent(drawn);
    // The block runs about equally far above and below y = 200.
    EXPECT_NEAR((e[2] + e[3]) / 2.f, 200.f, 20.f);
    EXPECT_GT(e[3] - e[2], 39.f * 20.f);
}

// Text drawn into real pixels: the fitted size shows in the ink's height.
class TextPixels : public kq::test::PixelDrawingTest
{
};

TEST_F(TextPixels, FittedTextInkIsHalfAsTallWhenShrunkByHalf)
{
    ASSERT_GE(testFont(), 0) << "test font missing: " << kq::test::testFontPath();
    const char* text = "HHHH";
    const auto inkHeight = [&](const char* label, float maxWidth) {
        const auto image = render(label, 200, 80, nvgRGBf(0, 0, 0), [&](NVGcontext* vg) {
            nvgFontFaceId(vg, testFont());
            nvgFillColor(vg, nvgRGBf(1, 1, 1));
            drawTextFitted(vg, text, 10, 60, 40.f, 0.f, maxWidth, NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE);
        });
        int top = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.at(x, y).r > 128)
                {
                    if (top < 0) top = y;
                    bottom = y;
                }
        return top < 0 ? 0 : bottom - top + 1;
    };
    const int full = inkHeight("fits", 1000.f);
    // NanoVG's size is the font's ascender-to-descender height: 1.164 em in this
    // font, whose capitals are 0.729 em tall, so "H" at 40 is 40 / 1.164 × 0.729 = 25 px.
    EXPECT_NEAR(full, 25, 2);
    nvgFontFaceId(vg(), testFont());
    nvgFontSize(vg(), 40.f);
    nvgTextLetterSpacing(vg(), 0.f);
    const float width = nvgTextBounds(vg(), 0, 0, text, nullptr, nullptr);
    const int half = inkHeight("half", width / 2.f);
    EXPECT_NEAR(half, full / 2, 2);
}
} // namespace
