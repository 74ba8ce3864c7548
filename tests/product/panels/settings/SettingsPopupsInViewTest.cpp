// The settings popups inside the product view with a running engine: the
// header popup's voice dots follow the voices the engine keeps awake.
#include <memory>

#include <gtest/gtest.h>

#include "gui/widgets/meters/VoiceDots.h"
#include "product/panels/settings/RovovPopupHeader.h"
#include "product/view/main/RodezEruviView.h"
#include "tests/support/EngineRig.h"
#include "tests/support/ScratchFolder.h"

using namespace kq;

namespace
{

class SettingsPopupsInViewTest : public ::testing::Test
{
protected:
    SettingsPopupsInViewTest()
    {
        rig.engine->publishing.store(true);
        if (!view.widgets.widgetAt(Path("header_popup")))
            view.rootView->addWidget<RovovPopupHeader>(Path("header_popup"),
                                                       {{"bounds", Value({0.f, 0.f, 0.f, 0.f})}, {"visible", 0}, {"z", -2}});
        view.subscribeWidgetSignals(rig.engine->params);
    }
    VoiceDots& dots()
    {
        return dynamic_cast<VoiceDots&>(*view.widgets.widgetAt(Path("header_popup/menu/system/voice_dots")));
    }
    int awakeCount()
    {
        int n = 0;
        for (bool a : dots().awake)
            n += a ? 1 : 0;
        return n;
    }

    test::ScratchFolder scratch;
    test::ScopedEnvironment home{"HOME", (scratch.path() / "home").c_str()};
    test::ScopedEnvironment xdgDataHome{"XDG_DATA_HOME", (scratch.path() / "data").c_str()};
    test::EngineRig rig{48000.};
    RodezEruviView view{rig.engine.get()};
};

TEST_F(SettingsPopupsInViewTest, VoiceDotsFollowTheEnginesAwakeVoices)
{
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
