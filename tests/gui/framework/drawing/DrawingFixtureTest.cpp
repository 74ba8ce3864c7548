// The drawing test support itself: later drawing tests rely on its pixel
// orientation, sizes and PNG output, and on the recording context's records.
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/drawing/PixelDrawingTest.h"
#include "tests/support/drawing/RecordingNanoVG.h"

using namespace kq::test;

namespace
{
// Empty subclass of PixelDrawingTest, so these pixel tests get their own suite name while sharing
// the fixture's render, renderAgain and gl helpers.
class OffscreenPixels : public PixelDrawingTest
{
};

TEST_F(OffscreenPixels, TopLeftOriginAnySizeAndPixelRatio)
{
    // Red top-left quarter, green bottom-right corner pixel, on blue.
    const auto draw = [](NVGcontext* vg) {
        // The first rectangle covers units 0..9 across and 0..5 down, so at ratio 1 its last red
        // pixel is (9, 5), and (10, 5) and (9, 6) are the blue clear colour. Only a top-left
        // origin passes this.
        nvgBeginPath(vg);
        nvgRect(vg, 0, 0, 10, 6);
        nvgFillColor(vg, nvgRGBf(1, 0, 0));
        nvgFill(vg);
        nvgBeginPath(vg);
        nvgRect(vg, 19, 11, 1, 1);
        nvgFillColor(vg, nvgRGBf(0, 1, 0));
        nvgFill(vg);
    };
    const auto image = render("orientation", 20, 12, nvgRGBf(0, 0, 1), draw);
    ASSERT_EQ(image.width(), 20);
    ASSERT_EQ(image.height(), 12);
    // A tolerance of 0 demands the exact channel values, so any blending or offset at the edges
    // fails.
    EXPECT_TRUE(pixelNear(image, 0, 0, RGBA{255, 0, 0, 255}, 0));
    EXPECT_TRUE(pixelNear(image, 9, 5, RGBA{255, 0, 0, 255}, 0));
    EXPECT_TRUE(pixelNear(image, 10, 5, RGBA{0, 0, 255, 255}, 0));
    EXPECT_TRUE(pixelNear(image, 9, 6, RGBA{0, 0, 255, 255}, 0));
    EXPECT_TRUE(pixelNear(image, 19, 11, RGBA{0, 255, 0, 255}, 0));

    // At pixel ratio 2 NanoVG's units are two pixels.
    const auto doubled = render("ratio2", 40, 24, nvgRGBf(0, 0, 1), draw, 2.f);
    ASSERT_EQ(doubled.width(), 40);
    // At ratio 2 the 20 by 12 unit frame is 40 by 24 pixels. Red then ends at pixel 19 (unit 9.5)
    // and the green unit starts at pixel 38.
    EXPECT_TRUE(pixelNear(doubled, 19, 11, RGBA{255, 0, 0, 255}, 0));
    EXPECT_TRUE(pixelNear(doubled, 20, 11, RGBA{0, 0, 255, 255}, 0));
    EXPECT_TRUE(pixelNear(doubled, 38, 22, RGBA{0, 255, 0, 255}, 0));
    // The GL helper's problem text must be empty, and it is printed if the check fails.
    EXPECT_TRUE(gl().problem().empty()) << gl().problem();
}

TEST_F(OffscreenPixels, RenderAgainDrawsOverTheLastFrame)
{
    // This frame sets the 8 by 4 size and blue background that renderAgain reuses below.
    render("first", 8, 4, nvgRGBf(0, 0, 1), [](NVGcontext* vg) {
        nvgBeginPath(vg);
        nvgRect(vg, 0, 0, 4, 4);
        nvgFillColor(vg, nvgRGBf(1, 0, 0));
        nvgFill(vg);
    });
    // renderAgain takes no size or clear colour and draws onto the previous frame unchanged. So
    // the red fill at (3, 3) and the blue clear at (5, 0) survive under the new green strip
    // starting at x 6.
    const auto again = renderAgain("again", [](NVGcontext* vg) {
        nvgBeginPath(vg);
        nvgRect(vg, 6, 0, 2, 4);
        nvgFillColor(vg, nvgRGBf(0, 1, 0));
        nvgFill(vg);
    });
    ASSERT_EQ(again.width(), 8);
    ASSERT_EQ(again.height(), 4);
    EXPECT_TRUE(pixelNear(again, 3, 3, RGBA{255, 0, 0, 255}, 0)); // the first frame's fill
    EXPECT_TRUE(pixelNear(again, 5, 0, RGBA{0, 0, 255, 255}, 0)); // its clear colour
    EXPECT_TRUE(pixelNear(again, 6, 0, RGBA{0, 255, 0, 255}, 0)); // the new fill
    // A new render starts from its own clear colour.
    const auto fresh = render("fresh", 8, 4, nvgRGBf(1, 1, 0), nullptr);
    EXPECT_TRUE(pixelNear(fresh, 3, 3, RGBA{255, 255, 0, 255}, 0));
    EXPECT_TRUE(gl().problem().empty()) << gl().problem();
}

TEST_F(OffscreenPixels, WritesReadablePNGs)
{
    const auto image = render("png", 7, 5, nvgRGBf(1, 1, 0), nullptr);
    // An empty path stops the test before any file is opened.
    const std::string path = writeTestImage(image, "written");
    ASSERT_FALSE(path.empty());
    std::ifstream in(path, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    // A PNG file begins with one non-ASCII byte followed by the letters "PNG", so bytes 1..3 are
    // compared.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    in.close();
    // Deletes the written file so the test leaves nothing behind.
    std::remove(path.c_str());
}

TEST(RecordingNanoVG, RecordsPaintsScissorsAndPaths)
{
    RecordingNanoVG rec;
    ASSERT_TRUE(rec.ok());
    nvgScissor(rec.vg(), 5, 6, 70, 80);
    nvgBeginPath(rec.vg());
    nvgRect(rec.vg(), 10, 20, 30, 40);
    nvgPathWinding(rec.vg(), NVG_CW);
    nvgFillColor(rec.vg(), nvgRGBAf(0.25f, 0.5f, 0.75f, 1.f));
    nvgFill(rec.vg());
    nvgResetScissor(rec.vg());
    nvgStrokeWidth(rec.vg(), 3.f);
    nvgStroke(rec.vg());
    // The scissor and path calls produce no records of their own; only the fill and the stroke
    // appear.
    ASSERT_EQ(rec.calls().size(), 2u);
    const RecordedCall& fill = rec.calls()[0];
    EXPECT_EQ(fill.kind, RecordedCall::Kind::fill);
    EXPECT_FLOAT_EQ(fill.paint.innerColor.b, 0.75f);
    // NanoVG stores a scissor as half extents plus a transform to its centre. Width 70 gives 35,
    // and x 5 + 35 gives 40.
    EXPECT_FLOAT_EQ(fill.scissor.extent[0], 35.f); // half width
    EXPECT_FLOAT_EQ(fill.scissor.xform[4], 40.f);  // centre x
    ASSERT_EQ(fill.paths.size(), 1u);
    EXPECT_EQ(fill.paths[0].winding, NVG_CW);
    // The bounds are min x, min y, max x, max y: 10, 20, 10+30, 20+40.
    EXPECT_EQ(fill.bounds, (std::array<float, 4>{10, 20, 40, 60}));
    const RecordedCall& stroke = rec.calls()[1];
    EXPECT_EQ(stroke.kind, RecordedCall::Kind::stroke);
    EXPECT_FLOAT_EQ(stroke.strokeWidth, 3.f);
    // After nvgResetScissor the extent is -1, NanoVG's mark for no scissor.
    EXPECT_FLOAT_EQ(stroke.scissor.extent[0], -1.f);
    // clear() empties the call records but leaves textures alive.
    rec.clear();
    EXPECT_TRUE(rec.calls().empty());
    // The font atlas is the one texture.
    EXPECT_EQ(rec.liveTextures(), 1);
}
} // namespace
