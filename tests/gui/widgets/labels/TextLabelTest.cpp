// TextLabel: the text it draws, compared with the framework's text drawing at
// the size, anchor and alignment the label should use.
#include "gui/widgets/labels/TextLabel.h"

#include <functional>

#include <gtest/gtest.h>

#include "gui/framework/drawing/TextDrawing.h"
#include "tests/gui/widgets/WidgetTestRig.h"

using namespace kq;
using namespace kq::test;

namespace
{
class TextLabelDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GE(rig.font, 0) << "test font missing: " << testFontPath();
        // The paper colour has half alpha so the named-colour case can tell it apart from ink and
        // mark by its alpha alone.
        rig.theme = makeValueTree({{"ink", rgba(0.1f, 0.2f, 0.3f, 1.f)},
                                   {"mark", rgba(0.9f, 0.8f, 0.7f, 1.f)},
                                   {"paper", rgba(1.f, 1.f, 1.f, 0.5f)}});
    }

    // The glyphs of one label drawing.
    std::vector<NVGvertex> labelGlyphs(TextLabel& label, float unit)
    {
        // Records one draw of the label at the given pixels per grid unit and keeps only the glyph
        // vertices.
        rig.draw(label, unit);
        return rig.glyphVertices();
    }

    // The glyphs the reference drawing makes with the test font at the size.
    std::vector<NVGvertex> referenceGlyphs(float size, const std::function<void(NVGcontext*)>& draw)
    {
        // Clears the recording and sets the font, size and zero letter spacing, so the reference
        // starts from the label's own defaults. The draw callback may change the spacing before
        // drawing.
        rig.rec.clear();
        nvgFontFaceId(rig.rec.vg(), rig.font);
        nvgFontSize(rig.rec.vg(), size);
        nvgTextLetterSpacing(rig.rec.vg(), 0.f);
        draw(rig.rec.vg());
        return rig.glyphVertices();
    }

    // The fill colour of the first text call.
    NVGcolor textColor(TextLabel& label)
    {
        // Draws at 40 pixels per unit and reads the inner colour of the first triangles call. If
        // there is none, it returns transparent black, so the EXPECT reports the failure instead
        // of the test indexing an empty list.
        rig.draw(label, 40.f);
        const auto text = rig.rec.callsOf(RecordedCall::Kind::triangles);
        EXPECT_FALSE(text.empty());
        return text.empty() ? nvgRGBAf(0, 0, 0, 0) : text[0].paint.innerColor;
    }

    RecordingRig rig;
};

TEST_F(TextLabelDrawing, SizeComesFromTheWholePixelsPerGridUnit)
{
    // 0.25 units at 80 and at 80.9 pixels per unit are both 20 pixels.
    TextLabel label{{"bounds", rgba(0, 0, 4, 1)}, {"text", "Hg 42"}};
    // The default text size is 0.25 units of the truncated pixels per unit: 0.25 × 80 gives 20,
    // and 80.9 truncates to 80 and also gives 20.
    const auto expected = referenceGlyphs(
        20.f, [](NVGcontext* vg) { drawText(vg, 0, 0, "Hg 42", NVG_ALIGN_LEFT | NVG_ALIGN_TOP); });
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(sameVertices(labelGlyphs(label, 80.f), expected));
    EXPECT_TRUE(sameVertices(labelGlyphs(label, 80.9f), expected));

    // "text_size" and "text_spacing" scale with it.
    TextLabel spaced{{"bounds", rgba(0, 0, 4, 1)},
                     {"text", "Hg 42"},
                     {"text_size", 0.5f},
                     {"text_spacing", 0.1f}};
    // At 80.5 pixels per unit, truncated to 80, "text_size" 0.5 gives 40 pixels and "text_spacing"
    // 0.1 gives 4 pixels of letter spacing.
    const auto wide =
        referenceGlyphs(40.f,
                        [](NVGcontext* vg)
                        {
                            nvgTextLetterSpacing(vg, 4.f);
                            drawText(vg, 0, 0, "Hg 42", NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
                        });
    EXPECT_TRUE(sameVertices(labelGlyphs(spaced, 80.5f), wide));
}

TEST_F(TextLabelDrawing, AlignmentPicksAnchorAndFlags)
{
    // A label 3 × 1 units at 20 pixels per unit: 60 × 20 pixels.
    struct Case
    {
        const char* hAlign; // null: absent
        const char* vAlign;
        float x, y;
        int flags;
    };
    const Case cases[] = {
        {nullptr, nullptr, 0, 0, NVG_ALIGN_LEFT | NVG_ALIGN_TOP},
        {"center", "middle", 30, 10, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE},
        {"right", "bottom", 60, 20, NVG_ALIGN_RIGHT | NVG_ALIGN_BOTTOM},
        {"Center", "Middle", 0, 0, NVG_ALIGN_LEFT | NVG_ALIGN_TOP}, // exact, case-sensitive
        {"centre", "baseline", 0, 0, NVG_ALIGN_LEFT | NVG_ALIGN_TOP},
        {"right", "middle", 60, 10, NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(std::string(k.hAlign ? k.hAlign : "-") + " " + (k.vAlign ? k.vAlign : "-"));
        TextLabel label{{"bounds", rgba(1, 1, 3, 1)}, {"text", "Wave"}};
        // Alignment properties are set only when a case names them, so the null case tests absent
        // properties. Any value other than the exact lower-case words falls back to left and top.
        if (k.hAlign) label.setTextProperty(Path("h_align"), k.hAlign);
        if (k.vAlign) label.setTextProperty(Path("v_align"), k.vAlign);
        // Size 5 is the default 0.25 units at 20 pixels per unit. The anchor is at 0, half or all
        // of the 60 × 20 label box.
        const auto expected =
            referenceGlyphs(5.f, [&](NVGcontext* vg) { drawText(vg, k.x, k.y, "Wave", k.flags); });
        EXPECT_TRUE(sameVertices(labelGlyphs(label, 20.f), expected));
    }
}

TEST_F(TextLabelDrawing, ScaleToFitShrinksToAWholePixelSize)
{
    // A label 100 pixels wide whose text is wider at 20 pixels is drawn at the
    // whole size that fits, without letter spacing.
    const char* text = "Oscillator mod";
    float bounds[4];
    rig.rec.clear();
    nvgFontFaceId(rig.rec.vg(), rig.font);
    nvgFontSize(rig.rec.vg(), 20.f);
    nvgTextLetterSpacing(rig.rec.vg(), 0.f);
    // Measures the text's advance at 20 pixels with no spacing, the same setup the label uses
    // before it scales.
    const float advance = nvgTextBounds(rig.rec.vg(), 0, 0, text, nullptr, bounds);
    ASSERT_GT(advance, 100.f);
    // The label is 1.25 × 80 = 100 pixels wide. For example, an advance of 140 would give
    // trunc(14.28) = 14, and the label's 0.2 text spacing is expected to be dropped at that size.
    const float fitted = std::trunc(20.f * 100.f / advance);

    TextLabel label{{"bounds", rgba(0, 0, 1.25f, 0.5f)},
                    {"text", text},
                    {"scale_to_fit", 1},
                    {"text_spacing", 0.2f}};
    const auto expected = referenceGlyphs(
        fitted, [&](NVGcontext* vg) { drawText(vg, 0, 0, text, NVG_ALIGN_LEFT | NVG_ALIGN_TOP); });
    EXPECT_TRUE(sameVertices(labelGlyphs(label, 80.f), expected)) << "size " << fitted;

    // A text that fits keeps its size.
    TextLabel fits{{"bounds", rgba(0, 0, 5, 0.5f)}, {"text", text}, {"scale_to_fit", 1}};
    const auto full = referenceGlyphs(
        20.f, [&](NVGcontext* vg) { drawText(vg, 0, 0, text, NVG_ALIGN_LEFT | NVG_ALIGN_TOP); });
    EXPECT_TRUE(sameVertices(labelGlyphs(fits, 80.f), full));
}

TEST_F(TextLabelDrawing, MultiLineWrapsToTheWidth)
{
    const char* text = "one two three four";
    TextLabel label{{"bounds", rgba(0, 0, 1, 2)}, {"text", text}, {"multi_line", 1}};
    // The 1 × 2 unit label at 80 pixels per unit is an 80 × 160 box, and drawTextBox wraps the
    // words within that width.
    const auto expected = referenceGlyphs(
        20.f, [&](NVGcontext* vg)
        { drawTextBox(vg, Rect(0, 0, 80, 160), text, NVG_ALIGN_LEFT | NVG_ALIGN_TOP); });
    const auto drawn = labelGlyphs(label, 80.f);
    EXPECT_TRUE(sameVertices(drawn, expected));
    // The vertical span of all glyph vertices is more than 40 pixels only if the text wrapped onto
    // a third line.
    float top = 1e9f, bottom = -1e9f;
    for (const NVGvertex& v : drawn)
    {
        top = std::min(top, v.y);
        bottom = std::max(bottom, v.y);
    }
    EXPECT_GT(bottom - top, 2 * 20.f) << "more than two lines";
}

TEST_F(TextLabelDrawing, ColourFallsBackFromTheThemeNameToInkThenMark)
{
    const NVGcolor ink = nvgRGBAf(0.1f, 0.2f, 0.3f, 1.f);
    const NVGcolor mark = nvgRGBAf(0.9f, 0.8f, 0.7f, 1.f);

    TextLabel named{{"bounds", rgba(0, 0, 2, 1)}, {"text", "A"}, {"text_color", "paper"}};
    // A theme name resolves to that theme colour, alpha included.
    EXPECT_TRUE(colorNear(textColor(named), nvgRGBAf(1, 1, 1, 0.5f)));
    TextLabel missing{{"bounds", rgba(0, 0, 2, 1)}, {"text", "A"}, {"text_color", "no_such"}};
    EXPECT_TRUE(colorNear(textColor(missing), ink));
    TextLabel given{{"bounds", rgba(0, 0, 2, 1)},
                    {"text", "A"},
                    {"text_color", rgba(0, 1, 0, 0.8f)},
                    {"opacity", 0.5f}};
    // A given colour is multiplied by "opacity": 0.8 × 0.5 gives alpha 0.4.
    EXPECT_TRUE(colorNear(textColor(given), nvgRGBAf(0, 1, 0, 0.4f)));
    TextLabel disabled{{"bounds", rgba(0, 0, 2, 1)}, {"text", "A"}, {"enabled", false}};
    // A disabled label with no "text_color" falls back to ink, drawn at a quarter of its alpha.
    EXPECT_TRUE(colorNear(textColor(disabled), nvgRGBAf(0.1f, 0.2f, 0.3f, 0.25f)));

    // Replacing the theme with one that lacks ink makes the same unknown-name label fall back to
    // mark on its next draw.
    rig.theme = makeValueTree({{"mark", rgba(0.9f, 0.8f, 0.7f, 1.f)}});
    EXPECT_TRUE(colorNear(textColor(missing), mark));
}

TEST_F(TextLabelDrawing, InvisibleOrWithoutItsFontDrawsNothing)
{
    TextLabel hidden{{"bounds", rgba(0, 0, 2, 1)}, {"text", "A"}, {"visible", false}};
    // A hidden label, or one whose font name has no slot, records no calls at all. The last label
    // shows that the default font does record calls.
    EXPECT_TRUE(rig.draw(hidden, 40.f).empty());
    TextLabel otherFont{{"bounds", rgba(0, 0, 2, 1)}, {"text", "A"}, {"font", "missing"}};
    EXPECT_TRUE(rig.draw(otherFont, 40.f).empty());
    TextLabel shown{{"bounds", rgba(0, 0, 2, 1)}, {"text", "A"}};
    EXPECT_FALSE(rig.draw(shown, 40.f).empty());
}

TEST(TextLabelEvents, PressesPassThrough)
{
    TextLabel label{{"bounds", rgba(0, 0, 2, 1)}, {"text", "A"}};
    // Each event type returns an empty message list, so the label takes no press, drag, release or
    // scroll.
    for (const char* type : {"down", "drag", "up", "scroll"})
        EXPECT_TRUE(send(label, type, 1.f, 0.5f).empty()) << type;
}

TEST(TextLabelMessages, SetPropChangesTheTextAndMarksDirty)
{
    TextLabel label{{"bounds", rgba(0, 0, 2, 1)}, {"text", "A"}};
    // Clearing dirty first shows that the set_prop message itself sets the flag again.
    label.setDirty(false);
    label.handleMessage(Message(Path("set_prop/text"), Value("B")), nullptr);
    EXPECT_TRUE(label.dirty);
    EXPECT_EQ(label.textAt(Path("text")), Text("B"));
}

} // namespace
