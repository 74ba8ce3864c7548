// SVGButton and SVGImage: the popup request and command of the button, glyph
// mapping, image fit, tint and opacity.
#include "gui/widgets/buttons/SVGButton.h"
#include "gui/widgets/buttons/SVGImage.h"

#include <gtest/gtest.h>

#include "gui/framework/drawing/ShapeDrawing.h"
#include "gui/framework/svg/SVGReader.h"
#include "gui/widgets/buttons/FittedSVG.h"
#include "tests/gui/widgets/WidgetTestRig.h"

using kq::DrawContext;
using kq::makeValueTree;
using kq::Message;
using kq::MessageList;
using kq::NamedValue;
using kq::Path;
using kq::Rect;
using kq::Value;
using namespace kq::test;

namespace
{
using Strings = std::vector<std::string>;

const Value kBounds = Value({1.f, 1.f, 2.f, 1.f});

// A red rectangle 40 × 20 pixels: twice as wide as high.
const char* kWideImage = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">
<rect x="0" y="0" width="40" height="20" fill="#ff0000"/></svg>)";

// A popup button sends its popup request on release and never its "action". A plain button sends
// "do/" plus its action, and only when the release is inside its bounds.
TEST(SVGButtonGesture, PopupRequestOrCommandOnRelease)
{
    SVGButton popup{{"bounds", kBounds},
                    {"glyph", "back"},
                    {"action", "ignored"},
                    {"popup", "message_popup"},
                    {"target_offset", Value({-1.f, 0.5f})},
                    {"editor_message", "do/hello"}};
    // A press inside is acknowledged with one "ack" and leaves the button pressed until the
    // release.
    EXPECT_EQ(addresses(send(popup, "down", 1.f, 1.f)), Strings{"ack"});
    EXPECT_TRUE(popup.pressed);
    // The release point, not the press point, becomes the target_click_position value in reply 2.
    const MessageList replies = send(popup, "up", 1.5f, 1.5f);
    // The eight messages keep a fixed order, with the configured editor_message placed just before
    // request_popup.
    EXPECT_EQ(addresses(replies),
              (Strings{"do/set_popup_widget", "do/set_popup_prop/modal_param",
                       "do/set_popup_prop/target_click_position", "do/set_popup_prop/target_bounds",
                       "do/set_popup_prop/float_side", "do/set_popup_prop/text_color", "do/hello",
                       "do/request_popup"}));
    ASSERT_EQ(replies.size(), 8u);
    EXPECT_EQ(replies[0].value, Value("message_popup"));
    EXPECT_EQ(replies[2].value, Value({1.5f, 1.5f}));
    // target_bounds is the bounds shifted by target_offset: (1 − 1, 1 + 0.5, 2, 1) = (0, 1.5, 2,
    // 1).
    EXPECT_EQ(replies[3].value, Value({0.f, 1.5f, 2.f, 1.f}));
    // No float_side property was given, so "bottom" is sent.
    EXPECT_EQ(replies[4].value, Value("bottom"));
    EXPECT_EQ(replies[7].value, Value(1));
    EXPECT_FALSE(popup.pressed);

    // Without "popup", the release sends the action prefixed with "do/".
    SVGButton command{{"bounds", kBounds}, {"glyph", "close"}, {"action", "popup/close"}};
    send(command, "down", 2.f, 1.5f);
    EXPECT_EQ(addresses(send(command, "up", 2.f, 1.5f)), Strings{"do/popup/close"});
    send(command, "down", 2.f, 1.5f);
    // x = 3 is the right edge of the bounds running from 1 to 3, and it counts as outside, so this
    // release sends nothing.
    EXPECT_EQ(addresses(send(command, "up", 3.f, 1.5f)), Strings{});
}

TEST(SVGButtonGesture, DisabledSwallowsAndStrayDragsChangeNothing)
{
    // A disabled button answers down, drag and up alike with one "ack" and never becomes pressed.
    SVGButton disabled{{"bounds", kBounds}, {"action", "a"}, {"enabled", false}};
    for (const char* type : {"down", "drag", "up"})
        EXPECT_EQ(addresses(send(disabled, type, 2.f, 1.5f)), Strings{"ack"}) << type;
    EXPECT_FALSE(disabled.pressed);

    SVGButton button{{"bounds", kBounds}, {"action", "a"}};
    // Dirty is cleared first, so the check below shows that the stray drag did not set it.
    button.setDirty(false);
    // A drag with no press before it gets no reply at all, not even an "ack".
    EXPECT_TRUE(send(button, "drag", 2.f, 1.5f).empty());
    EXPECT_FALSE(button.pressed);
    EXPECT_FALSE(button.dirty);
}

TEST(SVGImageGesture, NeverTakesAPress)
{
    ::SVGImage image{{"bounds", kBounds}, {"image_name", "logo"}};
    // An SVGImage returns an empty reply list for every pointer event, unlike the button's "ack".
    for (const char* type : {"down", "drag", "up"})
        EXPECT_TRUE(send(image, type, 2.f, 1.5f).empty()) << type;
}

class SVGButtonDrawing : public ::testing::Test
{
protected:
    // The theme provides "mark", a grey used for glyph strokes, and "blue", a half-transparent
    // theme tint; "icons/wide" is stored from kWideImage.
    void SetUp() override
    {
        ASSERT_GE(rig.font, 0);
        rig.theme = makeValueTree(
            {{"mark", rgba(0.5f, 0.5f, 0.5f, 1.f)}, {"blue", rgba(0.f, 0.f, 1.f, 0.5f)}});
        rig.resources.svgImageSlot("icons/wide") =
            std::make_unique<kq::SVGImage>(kq::parseSVG(kWideImage));
        // The fit tests below depend on the parsed 40 × 20 size, that is, the 2:1 aspect.
        ASSERT_EQ(rig.resources.svgImageSlot("icons/wide")->width, 40.f);
    }

    // The stroke vertices of every stroke call.
    std::vector<NVGvertex> strokes()
    {
        // The stroke vertices of all stroke calls are concatenated in recording order, so a drawn
        // glyph and its reference can be compared vertex for vertex.
        std::vector<NVGvertex> all;
        for (const RecordedCall& c : rig.rec.callsOf(RecordedCall::Kind::stroke))
            for (const RecordedPath& p : c.paths)
                all.insert(all.end(), p.stroke.begin(), p.stroke.end());
        return all;
    }

    RecordingRig rig;
};

TEST_F(SVGButtonDrawing, GlyphNamesMapToTheirGlyphs)
{
    // 2 × 1 units at 40 pixels: 80 × 40, the glyph square 40 × 0.8484849 on
    // a side, centred on (40, 20).
    const float side = 40.f * 0.8484849f;
    // side ≈ 33.94, so the square runs from about (23.03, 3.03) to (56.97, 36.97).
    const Rect square(40.f - side / 2, 20.f - side / 2, side, side);
    struct Case
    {
        const char* glyph;
        std::function<void(NVGcontext*)> reference; // null: nothing drawn
    };
    const Case cases[] = {
        {"close", [&](NVGcontext* vg) { kq::drawGlyphClose(vg, square); }},
        {"back", [&](NVGcontext* vg) { kq::drawGlyphTriangle(vg, square, true); }},
        {"triangle_left", [&](NVGcontext* vg) { kq::drawGlyphArrow(vg, square, true); }},
        {"triangle_right", [&](NVGcontext* vg) { kq::drawGlyphArrow(vg, square, false); }},
        {"forward", nullptr},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.glyph);
        // The glyph wins over an image.
        SVGButton button{{"bounds", kBounds}, {"glyph", k.glyph}, {"image", "icons/wide"}};
        rig.draw(button, 40.f);
        const std::vector<NVGvertex> drawn = strokes();
        EXPECT_TRUE(rig.rec.callsOf(RecordedCall::Kind::fill).empty());
        // "forward" has no reference: such a button draws nothing at all, not even its image.
        if (!k.reference)
        {
            EXPECT_TRUE(rig.rec.calls().empty());
            continue;
        }
        const auto calls = rig.rec.callsOf(RecordedCall::Kind::stroke);
        ASSERT_FALSE(calls.empty());
        EXPECT_TRUE(colorNear(calls[0].paint.innerColor, nvgRGBAf(0.5f, 0.5f, 0.5f, 1.f)));
        // The recording is cleared and the reference glyph is drawn on the same context; drawn
        // still holds the button's vertices.
        rig.rec.clear();
        k.reference(rig.rec.vg());
        EXPECT_TRUE(sameVertices(drawn, strokes()));
    }
}

TEST_F(SVGButtonDrawing, ImageFitsCentredWithItsAspect)
{
    // A square widget, 60 × 60 pixels: the 40 × 20 image scales by 1.5 to
    // 60 × 30 and sits in the middle, from y = 15 to 45.
    SVGButton button{{"bounds", Value({0.f, 0.f, 1.f, 1.f})}, {"image", "icons/wide"}};
    // Scale = min(60 / 40, 60 / 20) = 1.5. The image becomes 60 × 30 with a vertical offset of (60
    // − 30) / 2 = 15.
    rig.draw(button, 60.f);
    auto fills = rig.rec.callsOf(RecordedCall::Kind::fill);
    ASSERT_EQ(fills.size(), 1u);
    const auto b = fills[0].vertexBounds();
    EXPECT_NEAR(b[0], 0.f, 1e-3);
    EXPECT_NEAR(b[1], 15.f, 1e-3);
    EXPECT_NEAR(b[2], 60.f, 1e-3);
    EXPECT_NEAR(b[3], 45.f, 1e-3);
    EXPECT_TRUE(colorNear(fills[0].paint.innerColor, nvgRGBAf(1, 0, 0, 1)));

    // A widget wider than the image: the height decides, centred across.
    ::SVGImage image{{"bounds", Value({0.f, 0.f, 4.f, 1.f})}, {"image_name", "icons/wide"}};
    // 4 × 1 units at 20 pixels gives 80 × 20. Scale = min(80 / 40, 20 / 20) = 1, so the image is
    // 40 × 20, offset (80 − 40) / 2 = 20 across: x runs from 20 to 60.
    rig.draw(image, 20.f);
    fills = rig.rec.callsOf(RecordedCall::Kind::fill);
    ASSERT_EQ(fills.size(), 1u);
    const auto c = fills[0].vertexBounds();
    EXPECT_NEAR(c[0], 20.f, 1e-3);
    EXPECT_NEAR(c[1], 0.f, 1e-3);
    EXPECT_NEAR(c[2], 60.f, 1e-3);
    EXPECT_NEAR(c[3], 20.f, 1e-3);
}

TEST_F(SVGButtonDrawing, TintAndOpacity)
{
    struct Case
    {
        const char* what;
        std::vector<NamedValue> extra;
        NVGcolor fill;
    };
    // A tint array replaces the image's own fill colour. A tint name is looked up in the theme,
    // and an unknown name leaves the own colours. Disabled multiplies alpha by 0.25. Opacity 0.5
    // times the tint's alpha 0.5 gives 0.25.
    const Case cases[] = {
        {"own colours", {}, nvgRGBAf(1, 0, 0, 1)},
        {"tint array", {{"tint", rgba(0, 1, 0, 0.5f)}}, nvgRGBAf(0, 1, 0, 0.5f)},
        {"theme tint", {{"tint", "blue"}}, nvgRGBAf(0, 0, 1, 0.5f)},
        {"theme lacks the tint", {{"tint", "no_such"}}, nvgRGBAf(1, 0, 0, 1)},
        {"disabled: global alpha a quarter", {{"enabled", false}}, nvgRGBAf(1, 0, 0, 0.25f)},
        {"opacity", {{"opacity", 0.5f}, {"tint", rgba(0, 1, 0, 0.5f)}}, nvgRGBAf(0, 1, 0, 0.25f)},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        std::vector<NamedValue> properties{{"bounds", kBounds}, {"image", "icons/wide"}};
        // The case's extra properties are appended after bounds and image.
        properties.insert(properties.end(), k.extra.begin(), k.extra.end());
        SVGButton button(properties);
        rig.draw(button, 40.f);
        const auto fills = rig.rec.callsOf(RecordedCall::Kind::fill);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_TRUE(colorNear(fills[0].paint.innerColor, k.fill));
    }
}

TEST_F(SVGButtonDrawing, MissingImageShowsAQuestionMark)
{
    SVGButton button{{"bounds", kBounds}, {"image", "icons/missing"}};
    rig.draw(button, 40.f);
    // The question mark is drawn as text, which records as a triangles call.
    EXPECT_FALSE(rig.rec.callsOf(RecordedCall::Kind::triangles).empty());

    // With an empty font store the question mark cannot be drawn, so nothing is recorded.
    rig.resources.fonts = kq::ResourceStore<int>();
    rig.draw(button, 40.f);
    EXPECT_TRUE(rig.rec.calls().empty());

    ::SVGImage image{{"bounds", kBounds}, {"image_name", "icons/missing"}};
    // An SVGImage with a missing image draws nothing, with no question mark.
    rig.draw(image, 40.f);
    EXPECT_TRUE(rig.rec.calls().empty());
}

TEST(FittedSVG, ImagesWithoutSizeAreNotScaled)
{
    kq::SVGImage empty;
    // An image with zero width and height gets scale 0.
    EXPECT_EQ(kq::svgFitScale(empty, Rect(0, 0, 10, 10)), 0.f);
    kq::SVGImage wide;
    wide.width = 40.f;
    wide.height = 20.f;
    // min(60 / 40, 60 / 20) = min(1.5, 3) = 1.5.
    EXPECT_EQ(kq::svgFitScale(wide, Rect(0, 0, 60, 60)), 1.5f);
    // min(80 / 40, 20 / 20) = min(2, 1) = 1: the height limits the scale.
    EXPECT_EQ(kq::svgFitScale(wide, Rect(0, 0, 80, 20)), 1.f);
}

} // namespace
