/*
 * Tests that the popup theme cache returns a copy of a theme tree. In the copy, each key listed in
 * the whitespace-separated text at popup/keys takes its value from popup/<key> when such a value
 * exists. The copy is rebuilt only when theme_generation changes. One helper flattens a tree into
 * (path, value) pairs so whole trees can be compared. Another helper builds a small theme that has
 * a root value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/framework/popups/PopupThemeCache.h"
#include "tests/support/ValuePrinting.h"

using namespace kq;

namespace
{
// Every (path, value) of a tree, root value included, in walk order.
std::vector<std::pair<std::string, Value>> contents(const PropertyTree& t)
{
    // The root value goes first under a marker name, so whole-tree comparisons also catch a lost
    // or changed root value.
    std::vector<std::pair<std::string, Value>> out{{"<root>", t.getValue()}};
    for (auto it = t.begin(); it != t.end(); ++it)
        out.emplace_back(it.getCurrentPath().toText().toString(), *it);
    return out;
}

PropertyTree sampleTheme()
{
    PropertyTree theme = makeValueTree({{"theme_generation", 1},
                                        {"background", Value({0.1f, 0.1f, 0.1f, 1.f})},
                                        {"ink", Value({1.f, 1.f, 1.f, 1.f})},
                                        {"dial/track", 0.5f},
                                        {"common_stroke_width", 2.f}});
    // A non-empty root value, so the exact-copy test can tell whether the cache keeps it.
    theme.getValue() = Value("root");
    return theme;
}
} // namespace

TEST(PopupThemeCache, WithoutKeysItIsAnExactCopy)
{
    PopupThemeCache cache;
    EXPECT_FALSE(cache.isBuilt());
    const PropertyTree theme = sampleTheme();
    // The returned reference is kept and read after update, so the cache is expected to own the
    // copy it returns.
    const PropertyTree& copy = cache.update(theme);
    EXPECT_TRUE(cache.isBuilt());
    EXPECT_EQ(contents(copy), contents(theme));
}

TEST(PopupThemeCache, PopupKeysTakeThePopupValues)
{
    PropertyTree theme = sampleTheme();
    // The keys are separated by runs of spaces, tabs and newlines, with padding at both ends.
    // "missing" exists nowhere in the theme, and ink has a popup subtree but no popup/ink value.
    theme.setTextProperty(Path("popup/keys"), Text(" background\tdial/track \n missing  ink"));
    theme.setProperty(Path("popup/background"), Value({0.9f, 0.9f, 0.9f, 1.f}));
    theme.setFloatProperty(Path("popup/dial/track"), 0.25f);
    theme.setFloatProperty(Path("popup/ink/extra"), 3.f); // only leads below popup/ink
    theme.setFloatProperty(Path("popup/common_stroke_width"), 9.f); // not listed

    PopupThemeCache cache;
    const PropertyTree& t = cache.update(theme);
    EXPECT_EQ(t.valueAt(Path("background")), Value({0.9f, 0.9f, 0.9f, 1.f}));
    EXPECT_EQ(t.valueAt(Path("dial/track")), Value(0.25f));
    EXPECT_EQ(t.valueAt(Path("ink")), Value({1.f, 1.f, 1.f, 1.f})); // no popup value
    EXPECT_FALSE(t.valueAt(Path("missing")));                       // nothing made
    EXPECT_FALSE(t.has(Path("missing")));
    // Listed keys are the only ones replaced: popup/common_stroke_width exists, but the top-level
    // value stays 2.
    EXPECT_EQ(t.valueAt(Path("common_stroke_width")), Value(2.f));
    EXPECT_EQ(t.valueAt(Path("popup/background")), Value({0.9f, 0.9f, 0.9f, 1.f})); // kept
}

// The copy is rebuilt only when "theme_generation" changes.
TEST(PopupThemeCache, RebuildsOnlyForANewGeneration)
{
    PropertyTree theme = sampleTheme();
    PopupThemeCache cache;
    cache.update(theme);
    theme.setFloatProperty(Path("dial/track"), 0.75f);
    EXPECT_EQ(cache.update(theme).valueAt(Path("dial/track")), Value(0.5f)); // same generation
    // Raising the generation is what lets the next update copy the changed value 0.75.
    theme.setIntProperty(Path("theme_generation"), 2);
    EXPECT_EQ(cache.update(theme).valueAt(Path("dial/track")), Value(0.75f));

    // A theme without a generation is copied once, too.
    PropertyTree plain = makeValueTree({{"ink", 1.f}});
    PopupThemeCache other;
    // With no theme_generation at all, the first update builds the copy, and later updates keep
    // returning it.
    other.update(plain);
    plain.setFloatProperty(Path("ink"), 2.f);
    EXPECT_EQ(other.update(plain).valueAt(Path("ink")), Value(1.f));
}
