/*
 * Checks that the display scale is the Xft.dpi resource divided by 96. It first parses resource
 * strings directly, then reads the RESOURCE_MANAGER property of an Xvfb root window. Missing,
 * malformed or non-positive values fall back to 1.
 */
#include "gui/framework/platform/X11DisplayScale.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/XvfbDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{

TEST(X11DisplayScale, XftDpiOver96)
{
    // Each case pairs a resource string with the scale it must give. 144 dpi gives 144 / 96 = 1.5,
    // while zero, negative, non-numeric, empty or absent values give 1.
    const struct
    {
        const char* resources;
        float scale;
    } cases[] = {
        {"Xft.dpi:\t144\n", 1.5f},
        {"Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 2.f},
        {"Xft.dpi: 96\n", 1.f},
        {"Xft.dpi:\t120.5\n", 120.5f / 96.f},
        {"*.dpi:\t144\n", 1.5f}, // a wildcard entry also names Xft.dpi
        {"Xft.dpi:\t0\n", 1.f},
        {"Xft.dpi:\t-96\n", 1.f},
        {"Xft.dpi:\tlarge\n", 1.f},
        {"Xft.dpi:\n", 1.f},
        {"Xcursor.size:\t24\n", 1.f},
        {"", 1.f},
        {"garbage without colon", 1.f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(kq::displayScaleFromResources(c.resources), c.scale) << c.resources;
    // A null string or a null display gives 1 rather than failing.
    EXPECT_FLOAT_EQ(kq::displayScaleFromResources(nullptr), 1.f);
    EXPECT_FLOAT_EQ(kq::getX11DisplayScale(nullptr), 1.f);
}

TEST(X11DisplayScale, ReadsTheResourceOfTheRootWindow)
{
    kq::test::XvfbDisplay xvfb;
    if (!xvfb.installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(xvfb.running()) << xvfb.problem();

    Display* first = XOpenDisplay(xvfb.name().c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(kq::getX11DisplayScale(first), 1.f); // no resources yet

    const std::string resources = "Xft.dpi:\t168\n";
    // The property is written through the first connection and synced, so the server holds it
    // before the second connection opens.
    XChangeProperty(first, DefaultRootWindow(first), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    XSync(first, False);

    // A connection reads the resources when it opens.
    Display* second = XOpenDisplay(xvfb.name().c_str());
    ASSERT_NE(second, nullptr);
    // 168 / 96 = 1.75. The first connection opened before the property existed, so only the second
    // one sees the value.
    EXPECT_FLOAT_EQ(kq::getX11DisplayScale(second), 1.75f);
    XCloseDisplay(second);
    XCloseDisplay(first);
}

} // namespace
