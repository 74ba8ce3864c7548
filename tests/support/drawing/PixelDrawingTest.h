#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "nanovg.h"

#include "tests/support/drawing/OffscreenGL.h"
#include "tests/support/drawing/PixelImage.h"

namespace kq::test
{

// The font every drawing test uses (fonts-dejavu-core).
const char* testFontPath();

// Where a test's picture goes: <build folder>/test-drawings/<suite>.<test>.<label>.png
// (the build folder from ROVOV_BINARY_DIR, else the current folder).
std::string testImagePath(const std::string& label);
// Writes the image there and returns the path; empty when it cannot be written.
std::string writeTestImage(const PixelImage& image, const std::string& label);

// Base of tests that draw with real NanoVG on OpenGL and read pixels back. One
// OffscreenGL (with its own Xvfb) serves every test of the suite. A test fails
// at SetUp, with the reason, when no GL context can be had. Every image made by
// render() of a test that fails is written as a PNG, and its path printed.
class PixelDrawingTest : public ::testing::Test
{
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

    static OffscreenGL& gl();
    NVGcontext* vg() { return gl().vg(); }
    // The id of the test font, loaded once as "sans"; -1 when missing.
    static int testFont();

    // OffscreenGL::render, keeping the image under the label for the failure PNG.
    PixelImage render(const std::string& label, int width, int height, NVGcolor background,
                      const std::function<void(NVGcontext*)>& draw, float devicePixelRatio = 1.f);
    // OffscreenGL::renderAgain (a frame over the last render's pixels), kept
    // the same way.
    PixelImage renderAgain(const std::string& label, const std::function<void(NVGcontext*)>& draw,
                           float devicePixelRatio = 1.f);

private:
    std::vector<std::pair<std::string, PixelImage>> images_;
};

// Checks that a pixel is within tolerance (per channel) of the expected colour.
::testing::AssertionResult pixelNear(const PixelImage& image, int x, int y, RGBA expected, int tolerance);

} // namespace kq::test
