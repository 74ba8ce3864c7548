// The trigger jack: it lets pointer events pass, and draws one triangle whose
// direction and colour follow "points_up", "hilight", "enabled" and "opacity".
#include "product/panels/patcher/TrigInput.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "gui/widgets/kit/ThemeValues.h"
#include "tests/gui/widgets/WidgetTestRig.h"

using namespace kq;
using namespace kq::test;

namespace
{

// At 100 pixels a unit its bounds are 10 x 10 pixels.
TrigInput makeJack(int pointsUp)
{
    return TrigInput{{"bounds", Value({1.f, 2.f, 0.1f, 0.1f})},
                     {"patcher_out", "patcher7"},
                     {"points_up", pointsUp}};
}

TEST(TrigInputEvents, PointerEventsPassThrough)
{
    TrigInput jack = makeJack(1);
    for (const char* type : {"down", "drag", "up", "move"})
        EXPECT_TRUE(send(jack, type, 1.05f, 2.05f).empty()) << type;
    EXPECT_FALSE(jack.engaged);
}

class TrigInputDrawing : public ::testing::Test
{
protected:
    TrigInputDrawing() { rig.theme.setProperty(Path("mark"), rgba(0.f, 0.1f, 0.2f, 1.f)); }

    // The one fill of a draw.
    RecordedCall drawOne(TrigInput& jack)
    {
        const std::vector<RecordedCall>& calls = rig.draw(jack, 100.f);
        EXPECT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls.at(0).kind, RecordedCall::Kind::fill);
        return calls.at(0);
    }

    RecordingRig rig;
};

TEST_F(TrigInputDrawing, TheTriangleStandsOrHangs)
{
    // points_up 1: base on the bottom edge, tip at the top; 0: the reverse.
    for (int up : {1, 0})
    {
        TrigInput jack = makeJack(up);
        const RecordedCall call = drawOne(jack);
        const auto b = call.bounds;
        EXPECT_NEAR(b[0], 0.f, 1e-3f) << up;
        EXPECT_NEAR(b[1], 0.f, 1e-3f) << up;
        EXPECT_NEAR(b[2], 10.f, 1e-3f) << up;
        EXPECT_NEAR(b[3], 10.f, 1e-3f) << up;
        ASSERT_EQ(call.paths.size(), 1u);
        // Two vertices on the base row, one on the tip row.
        const float baseY = up ? 10.f : 0.f;
        int onBase = 0;
        for (const NVGvertex& v : call.paths[0].fill)
            if (std::fabs(v.y - baseY) < 1e-3f) ++onBase;
        EXPECT_EQ(onBase, 2) << up;
    }
}

TEST_F(TrigInputDrawing, FillColour)
{
    const NVGcolor mark = nvgRGBAf(0.f, 0.1f, 0.2f, 1.f);
    const NVGcolor grey = nvgRGBAf(0.5f, 0.5f, 0.5f, 1.f);
    const NVGcolor red = nvgRGBAf(1.f, 0.f, 0.f, 1.f);
    struct Case
    {
        int hilight, enabled;
        float opacity;
        bool hilightColor;
        NVGcolor fill;
    };
    const Case cases[] = {
        {0, 1, 1.f, false, mark},
        {0, 1, 0.5f, false, withAlpha(mark, 0.5f)},
        {0, 0, 0.5f, false, withAlpha(mark, 0.125f)},
        {1, 1, 1.f, false, grey}, // the default hilight colour
        {1, 1, 1.f, true, red},
        {1, 0, 0.5f, true, red}, // hilighted: never faded
    };
    for (const Case& k : cases)
    {
        TrigInput jack = makeJack(1);
        jack.setIntProperty(Path("hilight"), k.hilight);
        jack.setIntProperty(Path("enabled"), k.enabled);
        jack.setFloatProperty(Path("opacity"), k.opacity);
        if (k.hilightColor) jack.setProperty(Path("hilight_color"), rgba(1.f, 0.f, 0.f, 1.f));
        EXPECT_TRUE(colorNear(drawOne(jack).paint.innerColor, k.fill))
            << k.hilight << " " << k.enabled << " " << k.opacity;
    }
}

} // namespace
