// The output section's scope and pan displays fed as the editor feeds them: a
// real engine renders behind an audio context, publishes its signals, and the
// view hands them to the displays once per 16 ms frame.

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "product/panels/displays/OutputPan.h"
#include "product/panels/displays/OutputScope.h"
#include "product/view/main/RodezEruviView.h"
#include "tests/support/EngineRig.h"

namespace
{
using kq::Path;

constexpr int kVector = 64;
constexpr int kFrameSamples = 11 * kVector; // about 16 ms at 44.1 kHz

struct OutputDisplays : ::testing::Test
{
    kq::test::EngineRig rig;
    RodezEruviView view{rig.engine.get()};
    OutputScope* scope{nullptr};
    OutputPan* pan{nullptr};

    void SetUp() override
    {
        view.makeOutputSection(kq::Rect(8.5f, 4.5f, 1.5f, 2.5f));
        scope = dynamic_cast<OutputScope*>(view.widgets.widgetAt(Path("out-scope")));
        pan = dynamic_cast<OutputPan*>(view.widgets.widgetAt(Path("out-pan")));
        ASSERT_NE(scope, nullptr);
        ASSERT_NE(pan, nullptr);
        view.subscribeWidgetSignals(rig.engine->params);
        rig.engine->publishing = true;
    }

    // Renders and shows n editor frames.
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            rig.render(kFrameSamples);
            view.onFrame(nullptr);
        }
    }

    std::vector<float> trace(int channel) const
    {
        std::vector<float> t(OutputScope::kPoints);
        scope->channelRings[size_t(channel)].readNewest(t.data(), t.size());
        return t;
    }
};

TEST_F(OutputDisplays, ScopeTracesAreTheNewestSamplesOfEachOutput)
{
    rig.set("out/pan_x", -0.5f); // left and right differ
    rig.noteOn(48);
    frames(12);
    const size_t rendered = rig.out[0].size();
    for (int c = 0; c < 4; ++c)
    {
        SCOPED_TRACE(c);
        ASSERT_EQ(scope->channelRings[size_t(c)].getReadAvailable(), OutputScope::kPoints);
        const std::vector<float> t = trace(c);
        // The host hears the engine one vector late: the trace's first 192
        // samples are the host's last 192, its last 64 are still on their way.
        const std::vector<float>& host = rig.out[size_t(c)];
        for (size_t i = 0; i + kVector < OutputScope::kPoints; ++i)
            ASSERT_EQ(t[i], host[rendered - (OutputScope::kPoints - kVector) + i]) << i;
    }
    EXPECT_GT(kq::test::peak(trace(0), 0, OutputScope::kPoints), 0.01f) << "a note sounds";
    EXPECT_NE(trace(0), trace(1));

    // The note released and faded: the traces settle on their centre lines.
    rig.noteOff(48);
    frames(400);
    EXPECT_LT(kq::test::peak(trace(0), 0, OutputScope::kPoints), 1e-3f);
}

TEST_F(OutputDisplays, PanStageFollowsThePanAndReverbSettings)
{
    struct Setting
    {
        float panX, panY, reverb, size;
    };
    rig.noteOn(60);
    for (const Setting s : {Setting{-0.6f, 0.3f, 0.2f, 0.4f}, Setting{0.5f, -0.7f, 0.9f, 0.1f}})
    {
        SCOPED_TRACE(s.panX);
        rig.set("out/pan_x", s.panX);
        rig.set("out/pan_y", s.panY);
        rig.set("out/reverb", s.reverb);
        rig.set("out/reverb_size", s.size);
        frames(40); // the parameters' smoothing settles
        EXPECT_TRUE(pan->panXFromScope);
        EXPECT_TRUE(pan->panYFromScope);
        EXPECT_TRUE(pan->reverbFromScope);
        EXPECT_TRUE(pan->reverbSizeFromScope);
        ASSERT_EQ(pan->voiceCount, 8);
        for (int v = 0; v < pan->voiceCount; ++v)
        {
            EXPECT_NEAR(pan->panX[size_t(v)], s.panX, 1e-3f) << "voice " << v;
            EXPECT_NEAR(pan->panY[size_t(v)], s.panY, 1e-3f) << "voice " << v;
        }
        EXPECT_NEAR(pan->reverb, s.reverb, 1e-3f);
        EXPECT_NEAR(pan->reverbSize, s.size, 1e-3f);
    }
}

} // namespace
