// The test host's window mode under a private Xvfb: the built plug-in's editor
// in a top-level window, a screenshot after some frames.

#include "tools/TestHostCli.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbDisplay.h"
#include "tools/TestHost.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

// The leak checker's switches, present only in sanitized builds.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace
{

int runHost(const std::vector<std::string>& args, std::string& errText)
{
    std::vector<const char*> argv = {"rovov-testhost"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    // Mesa's caches live until the process ends; the plug-in tests check the
    // editor's own teardown.
    if (__lsan_disable) __lsan_disable();
    const int code = testhost::runTestHost(static_cast<int>(argv.size()), argv.data(), out, err);
    if (__lsan_enable) __lsan_enable();
    std::rewind(err);
    char buffer[1024];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, err)) > 0)
        errText.append(buffer, n);
    std::fclose(out);
    std::fclose(err);
    return code;
}

TEST(TestHostWindow, WritesAScreenshotOfTheEditorAfterSomeFrames)
{
    kq::test::XvfbDisplay xvfb("1280x1024x24"); // the whole window on screen, to be read back
    if (!xvfb.installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(xvfb.running()) << xvfb.problem();
    setenv("DISPLAY", xvfb.name().c_str(), 1);
    const kq::test::ScratchFolder folder;
    const std::string png = (folder.path() / "editor.png").string();

    std::string err;
    ASSERT_EQ(runHost({testhost::builtPluginPath(), "--screenshot", png, "--frames", "20"}, err), 0) << err;
    ASSERT_TRUE(std::filesystem::exists(png));

    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(png.c_str(), &width, &height, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 560);
    // Not blank: many colours, and in the middle the product editor's patcher
    // strip in its colour (0.088, 0.176, 0.332).
    std::set<unsigned> colours;
    for (int i = 0; i < width * height; i += 7)
        colours.insert(pixels[4 * i] << 16 | pixels[4 * i + 1] << 8 | pixels[4 * i + 2]);
    EXPECT_GT(colours.size(), 20u);
    if (width == 800 && height == 560)
    {
        const unsigned char* middle = pixels + 4 * (280 * width + 400);
        EXPECT_NEAR(middle[0], 22, 20);
        EXPECT_NEAR(middle[1], 45, 20);
        EXPECT_NEAR(middle[2], 85, 20);
    }
    stbi_image_free(pixels);
}

TEST(TestHostWindow, WithoutADisplayItFailsWithAReason)
{
    const char* previous = std::getenv("DISPLAY");
    const std::string saved = previous ? previous : "";
    setenv("DISPLAY", ":9999", 1);
    std::string err;
    EXPECT_EQ(runHost({testhost::builtPluginPath(), "--window", "--frames", "1"}, err), 1);
    EXPECT_NE(err.find("cannot open the X display"), std::string::npos) << err;
    if (previous)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

} // namespace
