// The theme table and the filling of the drawing properties from a theme number.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/text/Path.h"
#include "core/values/PropertyTree.h"
#include "gui/framework/popups/PopupThemeCache.h"
#include "product/view/theme/ThemeColors.h"

namespace
{
using kq::Path;
using kq::PropertyTree;
using kq::Value;

// Reads the key as a float vector; the callers expect four RGBA components.
std::vector<float> colorAt(const PropertyTree& tree, const char* key)
{
    return tree.valueAt(Path(key)).getFloatVector();
}

// Requires exactly four components, each within 1e-6. A wrong size returns from the helper before
// any index runs out of range.
void expectColor(const PropertyTree& tree, const char* key, std::vector<float> expected)
{
    const std::vector<float> got = colorAt(tree, key);
    ASSERT_EQ(got.size(), 4u) << key;
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-6f) << key << " component " << i;
}

// Every value of a tree by path text, for comparing whole trees.
std::map<std::string, Value> flatten(const PropertyTree& tree)
{
    std::map<std::string, Value> out;
    // Keys whose value tests false are skipped, so a key that is present but undefined compares as
    // missing.
    for (auto it = tree.begin(); it != tree.end(); ++it)
        if (*it) out[std::string(kq::pathText(it.getCurrentPath()).getText())] = *it;
    return out;
}

// Each index from 25 on must be a module entry and each below it not. Together with the count of
// 25 and the name at index 49, this pins the table at exactly 50 entries.
TEST(ThemeColors, TableHoldsFiftyNamedColoursWithTheDerivedDarkOnes)
{
    const auto table = themeColorTable();
    EXPECT_STREQ(table[0].name, "background");
    EXPECT_STREQ(table[49].name, "output_indicator_color");
    int modules = 0;
    for (size_t i = 0; i < table.size(); ++i)
    {
        EXPECT_EQ(table[i].module, i >= 25 ? 1 : 0) << table[i].name;
        modules += table[i].module;
    }
    EXPECT_EQ(modules, 25);

    PropertyTree dark;
    applyThemeColors(dark, 1);
    expectColor(dark, "ink", {0.593f, 0.786f, 0.999f, 1.f});
    expectColor(dark, "dial_text_color", {0.593f, 0.786f, 0.999f, 1.f});
    expectColor(dark, "section_color", {0.593f, 0.786f, 0.999f, 1.f});
    expectColor(dark, "ink_light", {0.593f, 0.786f, 0.999f, 0.85f});
    expectColor(dark, "seq_step_track", {0.f, 0.076f, 0.161f, 0.3f});
    expectColor(dark, "seq_button_track", {0.f, 0.076f, 0.161f, 0.3f});
    expectColor(dark, "seq_slider_track", {0.f, 0.f, 0.f, 0.f});
    // Running the derivation again changes nothing.
    initThemeColorTable();
    PropertyTree again;
    applyThemeColors(again, 1);
    expectColor(again, "ink_light", {0.593f, 0.786f, 0.999f, 0.85f});
}

TEST(ThemeColors, DarkThemeBlendsModuleColoursWhileCordsAndPopupsKeepTheLightOnes)
{
    PropertyTree tree;
    applyThemeColors(tree, 1);
    expectColor(tree, "background", {0.203f, 0.348f, 0.513f, 1.f});
    expectColor(tree, "env1_color", {0.526f, 0.66375f, 0.14525f, 1.f});
    expectColor(tree, "env1_cord_color", {0.631f, 0.813f, 0.005f, 1.f});
    expectColor(tree, "paper", {0.252f, 0.418f, 0.626f, 1.f});
    expectColor(tree, "popup/paper", {0.5f, 0.615f, 0.78f, 1.f});
    expectColor(tree, "popup/background", {0.515f, 0.637f, 0.78f, 1.f});
    expectColor(tree, "popup/ink", {0.f, 0.152f, 0.321f, 1.f});
    expectColor(tree, "popup/icon_color", {0.f, 0.152f, 0.321f, 1.f});
    expectColor(tree, "icon_color", {0.593f, 0.786f, 0.999f, 1.f});
    expectColor(tree, "header_icon_color", {0.593f, 0.786f, 0.999f, 0.85f});
    expectColor(tree, "module_menu_color", {0.593f, 0.786f, 0.999f, 1.f});
    // The dark theme dims bright sequencer groups by 0.5, while the light theme sets 0.
    EXPECT_EQ(tree.valueAt(Path("seq_bright_group_dim")), Value(0.5f));
    EXPECT_EQ(tree.valueAt(Path("background_image")).getTextValue(), kq::Text("background_dark"));

    // Thirteen cord keys, one per module colour that is not an indicator.
    int cords = 0;
    for (const auto& [key, value] : flatten(tree))
        if (key.size() > 11 && key.compare(key.size() - 11, 11, "_cord_color") == 0)
        {
            ++cords;
            EXPECT_EQ(value.getType(), Value::kFloatArray) << key;
        }
    EXPECT_EQ(cords, 13);
    expectColor(tree, "output_cord_color", {0.689f, 0.666f, 0.666f, 1.f});
    // output_color has a cord key, but output_indicator_color does not: indicator entries get no
    // cord colour.
    EXPECT_FALSE(tree.has(Path("output_indicator_cord_color")));
}

TEST(ThemeColors, ThemesOtherThanOneFillTheTreeAsTheLightTheme)
{
    PropertyTree light, two, minusOne;
    applyThemeColors(light, 0);
    applyThemeColors(two, 2);
    applyThemeColors(minusOne, -1);
    auto a = flatten(light), b = flatten(two), c = flatten(minusOne);
    // The generation grows with each application, so it is removed before comparing the trees.
    a.erase("theme_generation"), b.erase("theme_generation"), c.erase("theme_generation");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    expectColor(light, "background", {0.515f, 0.637f, 0.78f, 1.f});
    expectColor(light, "env1_color", {0.631f, 0.813f, 0.005f, 1.f});
    expectColor(light, "popup/paper", {0.64f, 0.765f, 0.95f, 1.f});
    EXPECT_EQ(light.valueAt(Path("seq_bright_group_dim")), Value(0.f));
    EXPECT_EQ(light.valueAt(Path("background_image")).getTextValue(), kq::Text("background"));
}

TEST(ThemeColors, SwitchingBackToLightLeavesTheDarkExtrasUndefinedButPresent)
{
    PropertyTree tree;
    tree.setFloatProperty(Path("unrelated"), 7.f);
    applyThemeColors(tree, 1);
    applyThemeColors(tree, 0);
    for (const char* key : {"popup/icon_color", "header_icon_color", "icon_color", "module_menu_color"})
    {
        EXPECT_TRUE(tree.has(Path(key))) << key;
        // After the switch back to light, the dark-only keys still exist but hold an undefined
        // value, so flatten would skip them.
        EXPECT_FALSE(tree.valueAt(Path(key))) << key << " keeps a dark colour";
    }
    expectColor(tree, "paper", {0.64f, 0.765f, 0.95f, 1.f});
    expectColor(tree, "popup/paper", {0.64f, 0.765f, 0.95f, 1.f});
    EXPECT_EQ(tree.valueAt(Path("unrelated")), Value(7.f)) << "other keys are never removed";
}

TEST(ThemeColors, GenerationGrowsByOnePerApplicationAndIsTheOnlyDifference)
{
    PropertyTree first, second;
    applyThemeColors(first, 1);
    const float g1 = first.valueAt(Path("theme_generation")).getFloatValue();
    applyThemeColors(second, 1);
    const float g2 = second.valueAt(Path("theme_generation")).getFloatValue();
    // The counter is shared across trees: each application to any tree adds one, and
    // themeGenerationCounter reports the latest value.
    EXPECT_EQ(g2, g1 + 1.f);
    EXPECT_EQ(themeGenerationCounter(), g2);
    EXPECT_EQ(first.valueAt(Path("theme_generation")).getType(), Value::kFloat);
    auto a = flatten(first), b = flatten(second);
    a.erase("theme_generation"), b.erase("theme_generation");
    EXPECT_EQ(a, b);
}

TEST(ThemeColors, PopupKeysListIconColourAndTheFiftyNamesInTableOrder)
{
    PropertyTree tree;
    applyThemeColors(tree, 0);
    const std::string keys = tree.valueAt(Path("popup/keys")).getTextValue().getText();
    // rfind at position 0 serves as a prefix test.
    EXPECT_EQ(keys.rfind("icon_color background paper panel_bg mark ink ", 0), 0u) << keys;
    const std::string tail = " output_color output_indicator_color";
    ASSERT_GE(keys.size(), tail.size());
    EXPECT_EQ(keys.substr(keys.size() - tail.size()), tail);
    // A double space would mean an empty name in the list.
    EXPECT_EQ(keys.find("  "), std::string::npos);
    // Built as "icon_color" followed by each table name with one leading space, in table order.
    std::string expected = "icon_color";
    for (const ThemeColorEntry& e : themeColorTable())
        expected += std::string(" ") + e.name;
    EXPECT_EQ(keys, expected);
}
// What the popups finally draw with: their theme cache over the dark theme
// gives the light table colours, the dark popup paper and the mark as icon
// colour; a switch back to light is picked up through the new generation.
TEST(ThemeColors, PopupThemeCacheSeesLightColoursInTheDarkTheme)
{
    PropertyTree tree;
    kq::PopupThemeCache cache;
    applyThemeColors(tree, 1);
    // update returns the tree the popups draw with. Over the dark theme it holds light ink and
    // background, dark popup paper, and ink as the icon colour.
    const PropertyTree& dark = cache.update(tree);
    expectColor(dark, "ink", {0.f, 0.152f, 0.321f, 1.f});
    expectColor(dark, "background", {0.515f, 0.637f, 0.78f, 1.f});
    expectColor(dark, "paper", {0.5f, 0.615f, 0.78f, 1.f});
    expectColor(dark, "icon_color", {0.f, 0.152f, 0.321f, 1.f});
    applyThemeColors(tree, 0);
    const PropertyTree& light = cache.update(tree);
    expectColor(light, "paper", {0.64f, 0.765f, 0.95f, 1.f});
    // The light application raised the generation, so the cache rebuilds, and the icon colour it
    // had set for the dark theme reads back undefined.
    EXPECT_FALSE(light.valueAt(Path("icon_color")));
}
} // namespace
