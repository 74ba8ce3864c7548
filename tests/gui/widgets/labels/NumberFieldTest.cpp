// kq::NumberField: set-up from the "*" description, the texts of values, and
// the box drawn under the label, read back from pixels.
#include "gui/widgets/labels/NumberField.h"

#include <gtest/gtest.h>

#include "tests/gui/widgets/WidgetTestRig.h"

using namespace kq;
using namespace kq::test;

namespace
{
// Attaches the description to the wildcard path "*" and then reruns setupParams, so the field's
// members are rebuilt from it. When a field is described twice, the later range is the one that
// takes effect, as the list test below shows.
void describe(NumberField& field, std::initializer_list<NamedValue> description)
{
    field.params.addDescription(Path("*"), makeValueTree(description));
    field.setupParams();
}

TEST(NumberFieldText, ValueTexts)
{
    struct Case
    {
        const char* what;
        std::initializer_list<NamedValue> description;
        float value;
        const char* text;
    };
    // Every text in these cases is five characters wide. For example, 12.25 keeps two decimals
    // beside its two integer digits, and 99.99 rounds to "100.0" with one decimal. "+inf" appears
    // only with maxinfinity and only strictly above the limit, so a value equal to the limit stays
    // a number.
    const Case cases[] = {
        {"three decimals, spaces removed", {{"range", Value({0.f, 1.f})}}, 0.5f, "0.500"},
        {"decimals give way to integer digits", {{"range", Value({0.f, 100.f})}}, 12.25f, "12.25"},
        {"whole numbers", {{"range", Value({0.f, 16.f})}, {"integer_values", true}}, 3.f, "3"},
        {"negative", {{"range", Value({-1.f, 1.f})}}, -0.25f, "-0.250"},
        {"above the limit is infinity",
         {{"range", Value({0.f, 20.f})}, {"maxinfinity", true}, {"infinity_above", 10.f}},
         10.5f,
         "+inf"},
        {"the limit itself is a number",
         {{"range", Value({0.f, 20.f})}, {"maxinfinity", true}, {"infinity_above", 10.f}},
         10.f,
         "10.00"},
        {"limit defaults to just below the top",
         {{"range", Value({0.f, 100.f})}, {"maxinfinity", true}},
         100.f,
         "+inf"},
        {"just under the default limit: a number, one decimal left in the width",
         {{"range", Value({0.f, 100.f})}, {"maxinfinity", true}},
         99.99f,
         "100.0"},
        {"no infinity without maxinfinity",
         {{"range", Value({0.f, 20.f})}, {"infinity_above", 10.f}},
         15.f,
         "15.00"},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        // Each case uses a fresh 2 × 0.5 unit field, so no description carries over from the
        // previous case.
        NumberField field{{"bounds", rgba(0, 0, 2, 0.5f)}};
        describe(field, k.description);
        EXPECT_EQ(field.valueText(k.value).toString(), k.text);
    }
}

// With no "*" description, setupParams still registers a description under the "param" path. The
// members keep their defaults: range 0..1 and no infinity. Large values print every integer digit,
// so 1e6 becomes "1000000".
TEST(NumberFieldSetup, WithoutAStarDescriptionMembersStay)
{
    NumberField field{{"bounds", rgba(0, 0, 2, 0.5f)}, {"param", "osc/pitch"}};
    field.setupParams();
    EXPECT_NE(field.params.findDescription(Path("osc/pitch")), nullptr);
    EXPECT_EQ(field.range.first, 0.f);
    EXPECT_EQ(field.range.second, 1.f);
    EXPECT_FALSE(field.maxInfinity);
    EXPECT_EQ(field.valueText(1e6f).toString(), "1000000");
    EXPECT_EQ(field.valueText(0.125f).toString(), "0.125");
}

// A list description sets isList and writes "enabled" false. The later number description clears
// isList and replaces the range, but it leaves "enabled" false.
TEST(NumberFieldSetup, ListParametersDisableTheFieldForGood)
{
    NumberField field{{"bounds", rgba(0, 0, 2, 0.5f)}};
    EXPECT_TRUE(field.boolAt(Path("enabled"), true));
    describe(field, {{"units", "list"}, {"listitems", "a/b/c"}});
    EXPECT_TRUE(field.isList);
    EXPECT_FALSE(field.boolAt(Path("enabled"), true));

    // A later description of a number does not enable it again.
    describe(field, {{"units", "Hz"}, {"range", Value({20.f, 20000.f})}});
    EXPECT_FALSE(field.isList);
    EXPECT_FALSE(field.boolAt(Path("enabled"), true));
    EXPECT_EQ(field.range.second, 20000.f);
}

class NumberFieldPixels : public PixelDrawingTest
{
protected:
    void SetUp() override
    {
        PixelDrawingTest::SetUp();
        ASSERT_GE(testFont(), 0);
        // Registers the test font under the slot name the field's drawing looks up, so the text
        // can be rendered.
        resources.fontSlot("rarozovivez") = std::make_unique<int>(testFont());
    }

    PixelImage drawField(NumberField& field, const char* label)
    {
        // Renders a 100 × 40 image on black at 40 pixels per grid unit. The field is shifted 10
        // pixels right, so the 2-unit box spans x 10..90, and save/restore keeps the shift out of
        // later drawing.
        return render(label, 100, 40, nvgRGBf(0, 0, 0),
                      [&](NVGcontext* nvg)
                      {
                          DrawContext dc;
                          dc.vg = nvg;
                          dc.resources = &resources;
                          dc.drawingProperties = &theme;
                          dc.coordinates = gridOf(40.f);
                          nvgSave(nvg);
                          nvgTranslate(nvg, 10, 0);
                          field.draw(dc);
                          nvgRestore(nvg);
                      });
    }

    ViewResources resources;
    PropertyTree theme =
        makeValueTree({{"mark", rgba(0.f, 0.5f, 1.f, 1.f)}, {"paper", rgba(1.f, 1.f, 1.f, 1.f)}});
};

TEST_F(NumberFieldPixels, BoxInMarkUnderTheText)
{
    // 2 × 1 units at 40 pixels: the box covers x 10..90 and y 0..40.
    NumberField field{{"bounds", rgba(0, 0, 2, 1)}, {"text", "8.88"},      {"text_color", "paper"},
                      {"h_align", "center"},        {"v_align", "middle"}, {"text_size", 0.5f}};
    const PixelImage enabled = drawField(field, "enabled");
    // Pixel (12, 2) lies inside the box near its corner and shows the mark colour (0, 0.5, 1)
    // scaled to bytes as 0, 128, 255.
    EXPECT_TRUE(pixelNear(enabled, 12, 2, {0, 128, 255, 255}, 2));
    EXPECT_TRUE(pixelNear(enabled, 5, 20, {0, 0, 0, 255}, 0)) << "nothing outside the box";
    int paper = 0;
    // Counts pure paper-white pixels along row 20 between x 30 and 70, where the centred text
    // crosses.
    for (int x = 30; x < 70; ++x)
        paper += enabled.at(x, 20) == RGBA{255, 255, 255, 255};
    EXPECT_GT(paper, 0) << "text in the paper colour across the middle";

    // Disabled (a list parameter): box and text at a quarter.
    describe(field, {{"units", "list"}, {"listitems", "a/b"}});
    const PixelImage disabled = drawField(field, "disabled");
    // At a quarter alpha over black, the mark comes out as 0.5 × 0.25 × 255 ≈ 32 and 255 × 0.25 ≈
    // 64 in the green and blue channels.
    EXPECT_TRUE(pixelNear(disabled, 12, 2, {0, 32, 64, 255}, 2));
}

} // namespace
