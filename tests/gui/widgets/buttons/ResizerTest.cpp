// Resizer: the sizes it asks for while dragged, with and without a fixed
// ratio, and its two fill colours.
#include "gui/widgets/buttons/Resizer.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/gui/widgets/WidgetTestRig.h"

using namespace kq;
using namespace kq::test;

namespace
{
// The view is 1600 × 1120 physical pixels at display scale 2: 800 × 560
// logical pixels.
GUICoordinates viewGeometry()
{
    GUICoordinates c;
    c.pixelsPerGridUnit = 160.f;
    c.viewSizeInPixels = Vec2(1600.f, 1120.f);
    c.displayScale = 2.f;
    return c;
}

MessageList event(Resizer& grip, const char* type, float screenX, float screenY)
{
    GUIEvent e = pointerEvent(type, 9.8f, 6.8f);
    e.screenPosition = Vec2(screenX, screenY);
    return grip.processGUIEvent(viewGeometry(), e, DrawContext{});
}

// The size a drag step sends; (-1, -1) when it sends nothing.
Vec2 sizeSent(const MessageList& replies)
{
    if (replies.empty()) return Vec2(-1.f, -1.f);
    EXPECT_EQ(replies.size(), 1u);
    EXPECT_EQ(addresses(replies)[0], "set_param/view_size");
    EXPECT_EQ(replies[0].flags, 0);
    const Value& v = replies[0].value;
    EXPECT_EQ(v.getFloatArraySize(), 2u);
    return Vec2(v.getFloatArrayPtr()[0], v.getFloatArrayPtr()[1]);
}

TEST(ResizerDrag, SizesInStepsOfFourKeepingTheRatio)
{
    Resizer grip{{"bounds", Value({9.6f, 6.6f, 0.4f, 0.4f})}, {"fix_ratio", 1.4285715f}};
    EXPECT_EQ(addresses(event(grip, "down", 500.f, 300.f)), std::vector<std::string>{"ack"});
    EXPECT_TRUE(grip.engaged);
    EXPECT_EQ(grip.startSize, Vec2(800.f, 560.f));

    struct Step
    {
        float dx, dy;
        Vec2 sent; // (-1, -1): nothing
    };
    const Step steps[] = {
        {3, 3, {-1, -1}},             // both offsets quantize to 0
        {41, 3, {840, 588}},          // (40, 0): the height follows the width
        {43, 2, {-1, -1}},            // still (40, 0)
        {-6, 0, {800, 560}},          // (-4, 0): 796 / 560 < r, the width follows the height
        {0, 44, {862.85718f, 604.f}}, // (0, 44): 800 / 604 < r, the width follows
        {-41, -41, {760.f, 532.f}},   // (-40, -40): 760 / 520 > r, the height follows
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(std::to_string(s.dx) + ", " + std::to_string(s.dy));
        const Vec2 sent = sizeSent(event(grip, "drag", 500.f + s.dx, 300.f + s.dy));
        EXPECT_NEAR(sent.x(), s.sent.x(), 1e-3);
        EXPECT_NEAR(sent.y(), s.sent.y(), 1e-3);
    }
    grip.setDirty(false);
    EXPECT_EQ(addresses(event(grip, "up", 0, 0)), std::vector<std::string>{"ack"});
    EXPECT_FALSE(grip.engaged);
    EXPECT_TRUE(grip.dirty);
}

TEST(ResizerDrag, FreeWithoutARatioAndNothingWithoutAPress)
{
    Resizer grip{{"bounds", Value({9.6f, 6.6f, 0.4f, 0.4f})}};
    grip.setDirty(false);
    EXPECT_TRUE(event(grip, "drag", 600.f, 600.f).empty());
    EXPECT_FALSE(grip.dirty);

    event(grip, "down", 100.f, 100.f);
    EXPECT_TRUE(grip.dirty);
    const Vec2 sent = sizeSent(event(grip, "drag", 100.f - 9.f, 100.f + 17.9f));
    EXPECT_EQ(sent, Vec2(792.f, 576.f)); // (-9, 17.9) quantizes to (-8, 16)
    EXPECT_TRUE(event(grip, "scroll", 0.f, 0.f).empty());
}

TEST(ResizerDrag, RatiosThatCannotHoldGiveFiniteSizes)
{
    // A ratio of zero or less, or not finite, is ignored: the size follows the
    // pointer as without a ratio, and is never infinite or NaN.
    for (float ratio : {0.f, -1.4f, INFINITY, NAN})
    {
        SCOPED_TRACE(ratio);
        Resizer grip{{"bounds", Value({9.6f, 6.6f, 0.4f, 0.4f})}, {"fix_ratio", ratio}};
        event(grip, "down", 0.f, 0.f);
        const Vec2 sent = sizeSent(event(grip, "drag", 40.f, 20.f));
        EXPECT_EQ(sent, Vec2(840.f, 580.f));
    }
    // A text ratio reads as 0.
    Resizer text{{"bounds", Value({9.6f, 6.6f, 0.4f, 0.4f})}, {"fix_ratio", "wide"}};
    event(text, "down", 0.f, 0.f);
    EXPECT_EQ(sizeSent(event(text, "drag", 40.f, 20.f)), Vec2(840.f, 580.f));

    // Dragged down to nothing with a valid ratio: finite.
    Resizer tiny{{"bounds", Value({9.6f, 6.6f, 0.4f, 0.4f})}, {"fix_ratio", 1.4285715f}};
    event(tiny, "down", 1000.f, 1000.f);
    const Vec2 zero = sizeSent(event(tiny, "drag", 200.f, 440.f));
    EXPECT_TRUE(std::isfinite(zero.x()) && std::isfinite(zero.y()));
}

TEST(ResizerDrawing, TriangleInPassiveOrActiveColour)
{
    RecordingRig rig;
    rig.theme = makeValueTree({{"mark", rgba(0.3f, 0.3f, 0.3f, 0.9f)}});
    // 0.4 units at 50.5 pixels: 20.2, truncated to 20.
    Resizer grip{{"bounds", Value({9.6f, 6.6f, 0.4f, 0.4f})}};
    rig.draw(grip, 50.5f);
    ASSERT_EQ(rig.rec.calls().size(), 1u);
    const RecordedCall& passive = rig.rec.calls()[0];
    EXPECT_TRUE(colorNear(passive.paint.innerColor, nvgRGBAf(0.3f, 0.3f, 0.3f, 0.9f * 0.333f)));
    EXPECT_EQ(passive.bounds, (std::array<float, 4>{0.f, 0.f, 20.f, 20.f}));
    ASSERT_EQ(passive.paths.size(), 1u);
    EXPECT_EQ(passive.paths[0].fill.size(), 3u);

    event(grip, "down", 0.f, 0.f);
    rig.draw(grip, 50.5f);
    EXPECT_TRUE(colorNear(rig.rec.calls()[0].paint.innerColor, nvgRGBAf(0.3f, 0.3f, 0.3f, 0.9f)));

    Resizer own{{"bounds", Value({9.6f, 6.6f, 0.4f, 0.4f})},
                {"active_color", rgba(1, 0, 0, 1)},
                {"passive_color", rgba(0, 0, 1, 0.5f)}};
    rig.draw(own, 50.5f);
    EXPECT_TRUE(colorNear(rig.rec.calls()[0].paint.innerColor, nvgRGBAf(0, 0, 1, 0.5f)));
    event(own, "down", 0.f, 0.f);
    rig.draw(own, 50.5f);
    EXPECT_TRUE(colorNear(rig.rec.calls()[0].paint.innerColor, nvgRGBAf(1, 0, 0, 1)));
}

} // namespace
