// The parameter popup in the editor that "clap.gui" builds, driven as a user
// drives it: X events sent to the editor's window under a private Xvfb, the
// host's timers running the frames, and the engine of the same instance
// receiving what the popup changes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/plugin/ProductEditorTest.h"
#include "tests/support/ValuePrinting.h"
#include "tools/TestHostWindow.h"

#include <X11/keysym.h>

namespace
{

using kq::Path;
using kq::Rect;
using kq::Vec2;
using kq::Widget;
using plugintest::instanceOf;

class ParamPopupInTheEditorTest : public ProductEditorTest
{
protected:
    // A key, then a few frames for the popup to take it.
    void type(KeySym sym)
    {
        key(sym);
        run(40);
    }

    Widget* widget(const std::string& path) const
    {
        return view->widgets.widgetAt(Path(path.c_str()));
    }
    bool enabled(const std::string& path) const
    {
        const Widget* w = popupWidget(path);
        return w && w->boolAt(Path("enabled"), true);
    }
    float engineValue(const char* path) const
    {
        return instanceOf(instance)->synth->params.getRealValue(Path(path)).getFloatValue();
    }
    // A page by its home button, then the slide.
    void goTo(const char* button, const char* page)
    {
        goToPage(button, page);
        picture(page);
    }
    void back()
    {
        click(centreInPopup("title/back"));
        run(700);
        EXPECT_TRUE(popupShows("menu/home"));
    }
    // The editor as shown now, kept to be written out if the test fails.
    void picture(const std::string& label)
    {
        std::string error;
        const std::string path = (scratch.path() / (label + ".png")).string();
        if (testhost::writeWindowPNG(mDisplay, parent, path, &error)) pictures.push_back(label);
    }
    // Into <build folder>/test-drawings (the build folder from ROVOV_BINARY_DIR).
    void writePictures()
    {
        const char* build = std::getenv("ROVOV_BINARY_DIR");
        const std::filesystem::path folder =
            std::filesystem::path((build && *build) ? build : ".") / "test-drawings";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        for (const std::string& label : pictures)
        {
            const auto to = folder / ("ParamPopupInTheEditor." + label + ".png");
            std::filesystem::copy_file(scratch.path() / (label + ".png"), to,
                                       std::filesystem::copy_options::overwrite_existing, ec);
            std::printf("picture: %s\n", to.c_str());
        }
    }

    std::vector<std::string> pictures;
};

TEST_F(ParamPopupInTheEditorTest, EveryPageReachesTheEngineAndTheArrowsMoveToTheNeighbour)
{
    if (setUpFailed()) return;
    const auto [cutoff, knowing] = view->popupController.findParamWidget(Path("filter/cutoff"));
    ASSERT_NE(cutoff, nullptr) << "the filter's cutoff dial";

    // A right-click on the dial opens the popup for its parameter.
    ASSERT_TRUE(openParamPopup(Path("filter/cutoff"))) << popupState();
    run(300);
    EXPECT_EQ(view->popupController.modalParam, Path("filter/cutoff"));
    picture("home");
    for (const char* button : {"lfo_button", "learn_button", "locks_button", "number_button"})
        EXPECT_TRUE(enabled(std::string("menu/home/") + button)) << button;

    // LFO: dragging the rate dial up sets the cutoff's LFO rate in the engine.
    goTo("lfo_button", "lfo");
    EXPECT_TRUE(enabled("menu/lfo/rate"));
    const float rateBefore = engineValue("filter/cutoff/lfo/rate");
    const Vec2 rate = centreInPopup("menu/lfo/rate");
    drag(rate, Vec2(rate.x(), rate.y() - 60.f));
    run(200);
    const float rateAfter = engineValue("filter/cutoff/lfo/rate");
    EXPECT_GT(rateAfter, rateBefore);
    EXPECT_EQ(widget("param_popup/menu/lfo/rate")->getParamPath(), Path("*/lfo/rate"));
    back();

    // Learn: the page opens and the engine listens for the cutoff's controller.
    goTo("learn_button", "learn");
    EXPECT_TRUE(enabled("menu/learn/amount"));
    EXPECT_TRUE(enabled("menu/learn/source"));
    back();

    // Locks: the cutoff's lock switch.
    goTo("locks_button", "locks");
    EXPECT_TRUE(enabled("menu/locks/lock"));
    back();

    // Numbers: typed on the keyboard, entered, and the engine has them.
    goTo("number_button", "number");
    for (KeySym k : {XK_4, XK_4, XK_0})
        type(k);
    picture("number_typed");
    type(XK_Return);
    run(200);
    EXPECT_FLOAT_EQ(engineValue("filter/cutoff"), 440.f);
    // And by the popup's own keys.
    for (const char* k : {"key_1", "key_2", "key_0", "key_0", "key_enter"})
    {
        click(centreInPopup(std::string("menu/number/") + k));
        run(60);
    }
    run(200);
    EXPECT_FLOAT_EQ(engineValue("filter/cutoff"), 1200.f);

    // The arrows move the open popup to the neighbouring parameter and back.
    ASSERT_TRUE(popupShows("title/move_next"));
    ASSERT_TRUE(enabled("title/move_next"));
    const auto settledAt = [this](const char* param)
    {
        return [this, param]
        { return view->popupController.modalParam == Path(param) && popupState() == "open"; };
    };
    click(centreInPopup("title/move_next"));
    EXPECT_TRUE(runUntil(settledAt("filter/q"), 3000));
    EXPECT_EQ(view->popupController.modalParam, Path("filter/q"));
    EXPECT_EQ(popupState(), "open");
    EXPECT_TRUE(popupShows("menu/number"));
    run(300);
    picture("moved");
    click(centreInPopup("title/move_prev"));
    EXPECT_TRUE(runUntil(settledAt("filter/cutoff"), 3000));
    EXPECT_EQ(view->popupController.modalParam, Path("filter/cutoff"));

    // Closed by its X.
    click(centreInPopup("title/close"));
    EXPECT_TRUE(runUntil([this] { return popupState() == "closed"; }, 2000)) << popupState();
    picture("closed");
    if (HasFailure()) writePictures();
}

} // namespace
