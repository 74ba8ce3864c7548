#include <gtest/gtest.h>

#include "nanovg.h"

// The NanoVG library links and its colour helpers compute as documented.
TEST(NanoVGBuild, ColourHelpers)
{
    const NVGcolor c = nvgRGBA(255, 0, 51, 255);
    EXPECT_FLOAT_EQ(c.r, 1.f);
    EXPECT_FLOAT_EQ(c.b, 0.2f);
    EXPECT_FLOAT_EQ(c.a, 1.f);
}
