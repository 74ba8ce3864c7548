// The settings popups inside the product view as its makeWidgets builds them,
// with an engine: opened through the parameter-popup controller as their
// buttons ask, pressed with pointer events through the view. The header
// popup's theme and animation choices change the editor, its voice dots
// follow the engine's awake voices, and the sequencer popup's fills reach
// the step sliders and the controller as sixteen values.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/widgets/meters/VoiceDots.h"
#include "product/panels/sequencer/MultiSlider.h"
#include "product/panels/settings/RovovPopupHeader.h"
#include "product/panels/settings/RovovPopupSeq.h"
#include "tests/product/panels/settings/EditorRig.h"

using namespace kq;

namespace
{

class SettingsPopupsInViewTest : public ::testing::Test
{
protected:
    void frames(int count) { ed.frames(count); }
    void press(const char* popupName, const char* path, Vec2 offset = Vec2(0.f, 0.f))
    {
        ed.press(popupName, path, offset);
    }
    void open(const char* button, const char* popupName) { ed.open(button, popupName); }
    Widget& widget(const char* path) { return ed.widget(path); }
    VoiceDots& dots() { return dynamic_cast<VoiceDots&>(widget("header_popup/menu/system/voice_dots")); }
    int awakeCount()
    {
        int n = 0;
        for (bool a : dots().awake)
            n += a ? 1 : 0;
        return n;
    }

    test::EditorRig ed;
    RodezEruviView& view = ed.view;
    test::EngineRig& rig = ed.engine;
    std::vector<Message>& toController = ed.toController;
};

TEST_F(SettingsPopupsInViewTest, ChoosingTheDarkThemeSwitchesTheEditor)
{
    const PropertyTree& dp = view.resources.drawingProperties;
    ASSERT_EQ(dp.valueAt(Path("background_image")).getTextValue(), Text("background"));
    open("header-more", "header_popup");
    press("header_popup", "menu/home/gui");
    frames(25);
    ASSERT_TRUE(widget("header_popup/menu/gui").boolAt(Path("visible"), false));

    // The theme chooser's right bracket: "classic" to "dark".
    press("header_popup", "menu/gui/theme", Vec2(0.75f / 2.f - 0.05f, 0.f));
    frames(20);
    EXPECT_EQ(dp.valueAt(Path("background_image")).getTextValue(), Text("background_dark"));
    EXPECT_FLOAT_EQ(dp.valueAt(Path("background")).getFloatVector()[0], 0.203f);
    EXPECT_EQ(rig.engine->params.getRealValue(Path("gui/theme")).getFloatValue(), 1.f);
    // An editor setting goes neither to the host nor into the undo history.
    for (const Message& m : toController)
        EXPECT_NE(m.address, Path("set_param/gui/theme"));
    EXPECT_EQ(widget("header_popup").textAt(Path("state")).toString(), "open");
}

TEST_F(SettingsPopupsInViewTest, OnlyAllAnimationsMakeThePopupsBounce)
{
    const PropertyTree& dp = view.resources.drawingProperties;
    open("header-more", "header_popup");
    press("header_popup", "menu/home/gui");
    frames(25);
    const Vec2 left(-0.75f / 2.f + 0.05f, 0.f);
    // "all" is the default; the left bracket steps down to "signals", then
    // wraps round from "off" back to "all".
    EXPECT_EQ(dp.valueAt(Path("bounce_popups")).getIntValue(), 1);
    const int expected[] = {0 /* signals */, 0 /* LFOs */, 0 /* off */, 1 /* all */};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        press("header_popup", "menu/gui/animation", left);
        frames(20);
        EXPECT_EQ(dp.valueAt(Path("bounce_popups")).getIntValue(), expected[i]);
    }
}

TEST_F(SettingsPopupsInViewTest, SequencerFillsReachTheSlidersAndTheControllerAsSixteenValues)
{
    auto& steps = dynamic_cast<MultiSlider&>(widget("seq-values"));
    open("seq-more", "seq_popup");
    for (const char* fill : {"square", "sine", "saw", "x2", "div2", "random", "normalize", "invert"})
    {
        SCOPED_TRACE(fill);
        toController.clear();
        press("seq_popup", (std::string("menu/home/") + fill).c_str());
        std::vector<Message> values;
        for (const Message& m : toController)
            if (m.address.size() > 1 && m.address[0] == Symbol("set_param")) values.push_back(m);
        ASSERT_EQ(values.size(), 16u);
        for (int i = 0; i < 16; ++i)
        {
            const Message& m = values[static_cast<size_t>(i)];
            EXPECT_EQ(m.address, Path("set_param") + steps.sliderPath(i));
            // The slider shows what went to the controller.
            EXPECT_NEAR(steps.sliderValue(i),
                        steps.params.getNormalizedValue(steps.sliderPath(i)).getFloatValue(), 1e-5f);
        }
        EXPECT_EQ(widget("seq_popup").textAt(Path("state")).toString(), "open");
    }
    // The sine fill gives a full period over the sixteen steps.
    toController.clear();
    press("seq_popup", "menu/home/sine");
    float lo = 1.f, hi = 0.f;
    for (int i = 0; i < 16; ++i)
    {
        lo = std::min(lo, steps.sliderValue(i));
        hi = std::max(hi, steps.sliderValue(i));
    }
    EXPECT_LT(lo, 0.1f);
    EXPECT_GT(hi, 0.9f);

    // "clear all LFOs" goes on to the engine.
    toController.clear();
    press("seq_popup", "menu/home/clear_lfos");
    int clears = 0;
    for (const Message& m : toController)
    {
        clears += m.address == Path("do/seq_clear_lfos") ? 1 : 0;
        EXPECT_NE(m.address.first(), Symbol("set_param"));
    }
    EXPECT_EQ(clears, 1);
}

TEST_F(SettingsPopupsInViewTest, VoiceDotsFollowTheEnginesAwakeVoices)
{
    open("header-more", "header_popup");
    press("header_popup", "menu/home/system");
    frames(25);
    ASSERT_TRUE(widget("header_popup/menu/system").boolAt(Path("visible"), false));

    rig.run(4096);
    view.onFrame(nullptr);
    EXPECT_EQ(awakeCount(), 0) << "no note yet";

    rig.noteOn(60);
    rig.noteOn(64);
    rig.run(4096);
    view.onFrame(nullptr);
    EXPECT_EQ(awakeCount(), 2);

    // Released and silent long enough, the voices nap.
    rig.noteOff(60);
    rig.noteOff(64);
    for (int i = 0; i < 40 && awakeCount() > 0; ++i)
    {
        rig.run(48000 / 4);
        view.onFrame(nullptr);
    }
    EXPECT_EQ(awakeCount(), 0);
}

} // namespace
