/*
 * Checks the theme lookups and the range helper. Float, flag and colour lookups fall back to the
 * given default when the DrawContext has no property tree or lacks the key. A colour is taken only
 * from a value array, so a theme name stored under the key also yields the default. withAlpha
 * multiplies alpha, so 0.5 × 0.5 gives 0.25.
 */
#include "gui/widgets/kit/ThemeValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/values/PropertyTree.h"

namespace kq
{
namespace
{

TEST(ThemeValues, DefaultsWithoutThemeOrKeyAndColoursOnlyFromArrays)
{
    DrawContext none;
    EXPECT_EQ(themeFloat(none, "x", 0.5f), 0.5f);
    EXPECT_TRUE(themeFlag(none, "x", true));
    EXPECT_EQ(themeColor(none, "mark", nvgRGBAf(1.f, 0.f, 0.f, 1.f)).r, 1.f);

    PropertyTree theme = makeValueTree({{"mark", Value({0.f, 0.5f, 0.f, 1.f})}, {"named", "mark"}, {"off", 0}});
    DrawContext dc;
    dc.drawingProperties = &theme;
    EXPECT_EQ(themeColor(dc, "mark", nvgRGBAf(1.f, 0.f, 0.f, 1.f)).g, 0.5f);
    EXPECT_EQ(themeColor(dc, "named", nvgRGBAf(1.f, 0.f, 0.f, 1.f)).r, 1.f); // a name is not a colour here
    EXPECT_FALSE(themeFlag(dc, "off", true));
    EXPECT_EQ(withAlpha(nvgRGBAf(0.f, 0.f, 0.f, 0.5f), 0.5f).a, 0.25f);
}

TEST(ThemeValues, WholePartStaysInItsRangeForAnyFloat)
{
    struct Case
    {
        float v;
        int expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // wholePartIn truncates and then clamps into 0..8: 2.9 gives 2, 8.5 and 1e30 give 8, and +inf
    // gives 8. -0.5 and -inf give 0, and NaN also lands on the low end.
    const Case cases[] = {{2.9f, 2}, {-0.5f, 0}, {0.f, 0}, {7.f, 7}, {8.5f, 8}, {1e30f, 8},
                          {-inf, 0}, {inf, 8}, {std::nanf(""), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(wholePartIn(c.v, 0, 8), c.expected) << c.v;
}

} // namespace
} // namespace kq
