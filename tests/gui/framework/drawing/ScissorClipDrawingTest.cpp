#include "gui/framework/drawing/NanoVGGL3.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/drawing/PixelDrawingTest.h"

using kq::test::PixelImage;

namespace
{

// A concave star: NanoVG fills it through the stencil (a stencil pass, then
// its cover).
void star(NVGcontext* vg, float cx, float cy, float r)
{
    nvgBeginPath(vg);
    for (int i = 0; i < 10; ++i)
    {
        const float a = static_cast<float>(i) * 3.14159265f / 5.f;
        const float k = (i % 2 == 0) ? r : r * 0.4f;
        const float x = cx + k * std::cos(a), y = cy + k * std::sin(a);
        if (i == 0)
            nvgMoveTo(vg, x, y);
        else
            nvgLineTo(vg, x, y);
    }
    nvgClosePath(vg);
}

// Draws over the whole frame, whatever scissor is set: a stencil fill, a
// gradient, a thick stroke (stencil strokes) and text.
void busyLayer(NVGcontext* vg, int font)
{
    star(vg, 60.f, 50.f, 55.f);
    nvgFillPaint(vg, nvgLinearGradient(vg, 0.f, 0.f, 120.f, 100.f, nvgRGBA(250, 30, 30, 200), nvgRGBA(30, 30, 250, 255)));
    nvgFill(vg);
    nvgBeginPath(vg);
    nvgMoveTo(vg, 2.f, 90.f);
    nvgBezierTo(vg, 40.f, -20.f, 80.f, 130.f, 118.f, 8.f);
    nvgLineJoin(vg, NVG_ROUND);
    nvgStrokeWidth(vg, 7.5f);
    nvgStrokeColor(vg, nvgRGBA(20, 200, 90, 170));
    nvgStroke(vg);
    nvgBeginPath(vg);
    nvgRoundedRect(vg, 10.5f, 60.25f, 70.f, 30.f, 6.f);
    nvgStrokeWidth(vg, 0.6f);
    nvgStrokeColor(vg, nvgRGBA(255, 255, 255, 255));
    nvgStroke(vg);
    if (font >= 0)
    {
        nvgFontFaceId(vg, font);
        nvgFontSize(vg, 15.f);
        nvgFillColor(vg, nvgRGBA(250, 250, 120, 255));
        nvgText(vg, 4.f, 40.f, "Waveguide 1.5 kHz", nullptr);
    }
}

struct Scene
{
    const char* name;
    float devicePixelRatio;
    std::function<void(NVGcontext*, int font)> draw;
};

class ScissorClipDrawing : public kq::test::PixelDrawingTest
{
protected:
    void TearDown() override
    {
        kq::setNanoVGScissorClipping(true);
        PixelDrawingTest::TearDown();
    }

    // The scene drawn by the plain back end, then with the GL scissor clipping.
    void expectSamePicture(const Scene& scene)
    {
        const int font = testFont();
        ASSERT_GE(font, 0);
        const int w = static_cast<int>(std::lround(120.f * scene.devicePixelRatio));
        const int h = static_cast<int>(std::lround(100.f * scene.devicePixelRatio));
        const auto draw = [&](NVGcontext* vg) { scene.draw(vg, font); };
        const NVGcolor background = nvgRGBA(40, 40, 40, 255);

        kq::setNanoVGScissorClipping(false);
        const PixelImage plain = render(std::string(scene.name) + ".plain", w, h, background, draw,
                                        scene.devicePixelRatio);
        kq::setNanoVGScissorClipping(true);
        const PixelImage clipped = render(std::string(scene.name) + ".clipped", w, h, background, draw,
                                          scene.devicePixelRatio);
        ASSERT_FALSE(plain.empty());
        ASSERT_FALSE(clipped.empty());
        int differing = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (!(plain.at(x, y) == clipped.at(x, y)))
                {
                    if (differing++ == 0) firstX = x, firstY = y;
                }
        EXPECT_EQ(differing, 0) << scene.name << ": first at (" << firstX << ", " << firstY << ")";
        // The scene draws something, so the comparison is not of two empty frames.
        int drawn = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                drawn += plain.at(x, y) == plain.at(0, 0) ? 0 : 1;
        EXPECT_GT(drawn, 50) << scene.name;
    }
};

// Clipping with the GL scissor leaves every pixel as the shader's own
// scissor makes it: stencil fills, strokes and text under plain, rotated,
// scaled, intersected, empty and fractional scissors, one after another in
// one frame, and at two device pixels per unit.
TEST_F(ScissorClipDrawing, LeavesEveryPixelAsTheShaderScissorMakesIt)
{
    const std::vector<Scene> scenes = {
        {"axis_aligned", 1.f,
         [](NVGcontext* vg, int font) {
             nvgScissor(vg, 20.3f, 15.7f, 50.2f, 40.6f);
             busyLayer(vg, font);
         }},
        {"rotated", 1.f,
         [](NVGcontext* vg, int font) {
             nvgTranslate(vg, 60.f, 50.f);
             nvgRotate(vg, 0.5f);
             nvgScissor(vg, -30.f, -18.f, 60.f, 36.f);
             nvgRotate(vg, -0.5f);
             nvgTranslate(vg, -60.f, -50.f);
             busyLayer(vg, font);
         }},
        {"scaled_and_intersected", 1.f,
         [](NVGcontext* vg, int font) {
             nvgScale(vg, 1.7f, 0.8f);
             nvgScissor(vg, 5.f, 10.f, 40.f, 90.f);
             nvgResetTransform(vg);
             nvgIntersectScissor(vg, 30.5f, 0.f, 200.f, 60.25f);
             busyLayer(vg, font);
         }},
        {"partly_outside_the_frame", 1.f,
         [](NVGcontext* vg, int font) {
             nvgScissor(vg, -40.f, 70.f, 100.f, 100.f);
             busyLayer(vg, font);
         }},
        {"one_after_another", 1.f,
         [](NVGcontext* vg, int font) {
             // A stencil fill clipped small, then the same unclipped in another
             // colour: the stencil left by the first must not show in the second.
             nvgSave(vg);
             nvgScissor(vg, 50.f, 40.f, 12.f, 9.f);
             busyLayer(vg, font);
             nvgRestore(vg);
             nvgSave(vg);
             nvgScissor(vg, 0.f, 0.f, 0.f, 0.f);
             busyLayer(vg, font);
             nvgRestore(vg);
             nvgTranslate(vg, 3.f, 2.f);
             busyLayer(vg, font);
             nvgScissor(vg, 8.f, 8.f, 30.f, 80.f);
             star(vg, 70.f, 40.f, 35.f);
             nvgFillColor(vg, nvgRGBA(0, 255, 255, 128));
             nvgFill(vg);
         }},
        {"two_pixels_per_unit", 2.f,
         [](NVGcontext* vg, int font) {
             nvgScissor(vg, 12.25f, 22.5f, 61.f, 33.3f);
             busyLayer(vg, font);
         }},
    };
    for (const Scene& scene : scenes)
    {
        SCOPED_TRACE(scene.name);
        expectSamePicture(scene);
    }
}

// Scissors that do not meet let nothing through, along the edge of their
// empty intersection either, with or without the GL scissor clipping: what a
// widget draws under them cannot depend on where that edge falls.
TEST_F(ScissorClipDrawing, AnEmptyIntersectionDrawsNothing)
{
    const int font = testFont();
    ASSERT_GE(font, 0);
    const NVGcolor background = nvgRGBA(40, 40, 40, 255);
    const auto draw = [&](NVGcontext* vg) {
        // Side by side, overlapping in height only: the intersection is a
        // fractional column of width 0 at x = 40.6.
        nvgScissor(vg, 10.3f, 15.7f, 20.f, 50.f);
        nvgIntersectScissor(vg, 40.6f, 20.2f, 30.f, 40.f);
        busyLayer(vg, font);
        // Turned, as a dial turns before it cuts its needle.
        nvgResetScissor(vg);
        nvgScissor(vg, 70.f, 5.f, 20.f, 20.f);
        nvgTranslate(vg, 60.f, 50.f);
        nvgRotate(vg, 2.3f);
        nvgIntersectScissor(vg, 0.f, 0.f, 40.f, 50.f);
        nvgResetTransform(vg);
        busyLayer(vg, font);
    };
    for (const bool clipping : {false, true})
    {
        SCOPED_TRACE(clipping ? "clipped" : "plain");
        kq::setNanoVGScissorClipping(clipping);
        const PixelImage image = render(clipping ? "empty.clipped" : "empty.plain", 120, 100, background, draw);
        ASSERT_FALSE(image.empty());
        int touched = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 120; ++x)
                touched += image.at(x, y) == image.at(0, 0) ? 0 : 1;
        EXPECT_EQ(touched, 0);
    }
}

} // namespace
