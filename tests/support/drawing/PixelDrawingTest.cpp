/*
 * Keeps one OffscreenGL per test suite behind a function-local static, created on first use by
 * SetUpTestSuite or gl() and dropped at TearDownTestSuite together with the cached font id. Each
 * test asserts at SetUp that the context works, keeps every rendered image under its label, and
 * writes those images as PNGs only when the test has failed. File names join the running test's
 * suite, its name and the label, with path-breaking characters replaced.
 */
#include "tests/support/drawing/PixelDrawingTest.h"

#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <memory>

namespace kq::test
{

namespace
{
std::unique_ptr<OffscreenGL>& sharedGL()
{
    static std::unique_ptr<OffscreenGL> gl;
    return gl;
}
// Font id cache: -2 means no load was tried; after a try it holds the id or -1, so a missing font
// is not retried until TearDownTestSuite resets it.
int gTestFont = -2; // -2: not tried yet

std::string safeName(std::string s)
{
    // Slashes, backslashes and spaces become underscores, e.g. "Suite.draws a/b" gives
    // "Suite.draws_a_b", so a label cannot reach into another folder.
    for (char& c : s)
        if (c == '/' || c == ' ' || c == '\\') c = '_';
    return s;
}
} // namespace

const char* testFontPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

std::string testImagePath(const std::string& label)
{
    const char* build = std::getenv("ROVOV_BINARY_DIR");
    // An unset or empty variable falls back to a folder under the current directory.
    std::string folder = (build && *build) ? std::string(build) + "/test-drawings" : "test-drawings";
    // The result is ignored: mkdir fails when the folder already exists, and any other failure
    // shows later as writePNG returning false.
    mkdir(folder.c_str(), 0755);
    std::string name = "drawing";
    // Outside a running test there is no test info and the name stays "drawing".
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        name = std::string(info->test_suite_name()) + "." + info->name();
    return folder + "/" + safeName(name + "." + label) + ".png";
}

std::string writeTestImage(const PixelImage& image, const std::string& label)
{
    const std::string path = testImagePath(label);
    return image.writePNG(path) ? path : std::string();
}

void PixelDrawingTest::SetUpTestSuite()
{
    // gl() creates the context in the same way, so whichever runs first builds the one shared
    // context.
    if (!sharedGL()) sharedGL() = std::make_unique<OffscreenGL>();
}

void PixelDrawingTest::TearDownTestSuite()
{
    sharedGL().reset();
    // The next suite gets a new context, where the old font id would not be valid, so the font is
    // loaded again.
    gTestFont = -2;
}

OffscreenGL& PixelDrawingTest::gl()
{
    if (!sharedGL()) sharedGL() = std::make_unique<OffscreenGL>();
    return *sharedGL();
}

int PixelDrawingTest::testFont()
{
    if (gTestFont == -2) gTestFont = gl().loadFont("sans", testFontPath());
    return gTestFont;
}

void PixelDrawingTest::SetUp()
{
    // An assertion in SetUp stops the test body, so the test fails with the reason instead of
    // being skipped.
    ASSERT_TRUE(gl().ok()) << "no off-screen OpenGL for drawing tests: " << gl().problem();
}

void PixelDrawingTest::TearDown()
{
    if (!HasFailure()) return;
    for (const auto& [label, image] : images_)
    {
        const std::string path = writeTestImage(image, label);
        if (path.empty())
            std::cerr << "could not write the drawing \"" << label << "\"\n";
        else
            std::cerr << "drawing written to " << path << "\n";
    }
}

PixelImage PixelDrawingTest::render(const std::string& label, int width, int height, NVGcolor background,
                                    const std::function<void(NVGcontext*)>& draw, float devicePixelRatio)
{
    PixelImage image = gl().render(width, height, background, draw, devicePixelRatio);
    // The image is kept even when empty; at TearDown writePNG rejects it and "could not write" is
    // printed for its label.
    EXPECT_FALSE(image.empty()) << "render failed: " << gl().problem();
    images_.emplace_back(label, image);
    return image;
}

PixelImage PixelDrawingTest::renderAgain(const std::string& label, const std::function<void(NVGcontext*)>& draw,
                                         float devicePixelRatio)
{
    PixelImage image = gl().renderAgain(draw, devicePixelRatio);
    EXPECT_FALSE(image.empty()) << "render failed: " << gl().problem();
    images_.emplace_back(label, image);
    return image;
}

::testing::AssertionResult pixelNear(const PixelImage& image, int x, int y, RGBA expected, int tolerance)
{
    const RGBA actual = image.at(x, y);
    // Takes the largest single channel difference, so with tolerance 2, (12, 9, 10, 255) passes
    // against (10, 10, 10, 255) but (13, 10, 10, 255) does not.
    if (channelDistance(actual, expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << toString(actual)
                                         << ", expected " << toString(expected) << " within " << tolerance;
}

} // namespace kq::test
