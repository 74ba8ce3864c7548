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
#include "tests/tools/SmfBuilder.h"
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
    // Not blank: many colours; right of the header's buttons the product
    // editor's light background artwork around its colour (0.515, 0.637, 0.78),
    // and the patcher strip (0.088, 0.176, 0.332) across the middle.
    std::set<unsigned> colours;
    for (int i = 0; i < width * height; i += 7)
        colours.insert(pixels[4 * i] << 16 | pixels[4 * i + 1] << 8 | pixels[4 * i + 2]);
    EXPECT_GT(colours.size(), 20u);
    if (width == 800 && height == 560)
    {
        const unsigned char* header = pixels + 4 * (20 * width + 700);
        EXPECT_NEAR(header[0], 131, 35);
        EXPECT_NEAR(header[1], 162, 35);
        EXPECT_NEAR(header[2], 199, 35);
        const unsigned char* middle = pixels + 4 * (280 * width + 400);
        EXPECT_NEAR(middle[0], 22, 20);
        EXPECT_NEAR(middle[1], 45, 20);
        EXPECT_NEAR(middle[2], 85, 20);
    }
    stbi_image_free(pixels);
}

// The screenshot is the picture after that many frames of the running editor,
// however slowly the frames come: with a chord held from the start, the
// engine's signals have reached the output scope and the voice meters, and
// the picture differs from the silent editor's where they are.
TEST(TestHostWindow, AScreenshotShowsWhatTheEngineSentDuringItsFrames)
{
    kq::test::XvfbDisplay xvfb("1280x1024x24");
    if (!xvfb.installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(xvfb.running()) << xvfb.problem();
    setenv("DISPLAY", xvfb.name().c_str(), 1);
    const kq::test::ScratchFolder folder;
    const std::string dir = folder.path().string();

    // A C major chord held for 8 quarters at 120 beats per minute (4 s).
    namespace smf = testhost::smf;
    smf::Track chord;
    chord.event(0, {0x90, 60, 100}).event(0, {0x90, 64, 100}).event(0, {0x90, 67, 100});
    chord.event(768, {0x80, 60, 0}).event(0, {0x80, 64, 0}).event(0, {0x80, 67, 0}).end();
    const std::string song = dir + "/chord.mid";
    ASSERT_TRUE(smf::save(song, smf::file(0, 96, {chord})));

    const auto screenshot = [&](const std::string& name, std::vector<std::string> extra)
    {
        std::vector<std::string> args = {testhost::builtPluginPath(), "--screenshot", dir + "/" + name,
                                         "--frames", "40"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::string err;
        EXPECT_EQ(runHost(args, err), 0) << err;
        int width = 0, height = 0, channels = 0;
        unsigned char* pixels = stbi_load((dir + "/" + name).c_str(), &width, &height, &channels, 4);
        std::vector<unsigned char> image;
        if (pixels && width == 800 && height == 560) image.assign(pixels, pixels + 800 * 560 * 4);
        if (pixels) stbi_image_free(pixels);
        return image;
    };
    const std::vector<unsigned char> silent = screenshot("silent.png", {});
    const std::vector<unsigned char> playing = screenshot("playing.png", {"--midi", song});
    ASSERT_EQ(silent.size(), 800u * 560u * 4u);
    ASSERT_EQ(playing.size(), silent.size());

    // The output scope (grid units 8.75 to 9.75 across, 6.25 to 6.625 down,
    // 80 pixels a unit) draws the chord's traces over its flat centre lines.
    int scopeChanges = 0;
    for (int y = 500; y < 530; ++y)
        for (int x = 700; x < 780; ++x)
        {
            const size_t i = 4 * (static_cast<size_t>(y) * 800 + x);
            if (std::abs(silent[i] - playing[i]) + std::abs(silent[i + 1] - playing[i + 1]) +
                    std::abs(silent[i + 2] - playing[i + 2]) > 24)
                ++scopeChanges;
        }
    EXPECT_GT(scopeChanges, 40) << "the output scope shows the chord";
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
