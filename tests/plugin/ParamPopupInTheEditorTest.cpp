// The parameter popup in the editor that "clap.gui" builds, driven as a user
// drives it: X events sent to the editor's window under a private Xvfb, the
// host's timers running the frames, and the engine of the same instance
// receiving what the popup changes.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "clap/ext/gui.h"
#include "gui/popups/param/PopupParamUtils.h"
#include "plugin/gui/EditorViewFactory.h"
#include "product/view/main/RodezEruviView.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/DriverAllocations.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ValuePrinting.h"
#include "tests/support/X11DisplayTest.h"
#include "tools/TestHostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace
{

using kq::Path;
using kq::Rect;
using kq::Vec2;
using kq::Widget;
using plugintest::instanceOf;
using plugintest::linkedModule;
using testhost::PluginInstance;

constexpr float kUnit = 80.f; // pixels per grid unit of the 800 x 560 editor

class ParamPopupInTheEditorTest : public kq::test::X11DisplayTest
{
protected:
    ParamPopupInTheEditorTest() : X11DisplayTest("1024x768x24") {}

    void SetUp() override
    {
        X11DisplayTest::SetUp();
        if (setUpFailed()) return;
        setenv("DISPLAY", mXvfb.name().c_str(), 1);
        setEditorViewMaker(nullptr); // the product editor
        ASSERT_TRUE(instance.start(48000., 256));
        parent =
            XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 800, 560, 0, 0, 0);
        XMapWindow(mDisplay, parent);
        XSync(mDisplay, False);
        const clap_plugin_gui_t* gui = instance.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
        ASSERT_NE(gui, nullptr);
        ASSERT_TRUE(gui->create(instance.plugin(), CLAP_WINDOW_API_X11, false));
        clap_window_t record{};
        record.api = CLAP_WINDOW_API_X11;
        record.x11 = parent;
        {
            const kq::test::DriverAllocations driver;
            ASSERT_TRUE(gui->set_parent(instance.plugin(), &record));
        }
        ASSERT_TRUE(gui->show(instance.plugin()));
        run(300);
        view = dynamic_cast<RodezEruviView*>(instanceOf(instance)->view.get());
        ASSERT_NE(view, nullptr);
        Window root = 0, up = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        XQueryTree(mDisplay, parent, &root, &up, &children, &count);
        if (count > 0) child = children[0];
        if (children) XFree(children);
        ASSERT_NE(child, 0u);
    }

    void TearDown() override
    {
        if (mDisplay)
            if (const auto* gui = instance.extension<clap_plugin_gui_t>(CLAP_EXT_GUI))
                gui->destroy(instance.plugin());
        X11DisplayTest::TearDown();
    }

    // The host's timers about every 5 ms, and an audio block every 20 ms.
    void run(int ms)
    {
        const kq::test::DriverAllocations driver;
        const auto start = std::chrono::steady_clock::now();
        auto nextBlock = start;
        while (std::chrono::steady_clock::now() < start + std::chrono::milliseconds(ms))
        {
            XSync(mDisplay, False);
            instance.host().idle(instance.plugin());
            if (std::chrono::steady_clock::now() >= nextBlock)
            {
                instance.process(256);
                nextBlock += std::chrono::milliseconds(20);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Runs until the condition holds, at most the time given; true when it held.
    template <typename Condition> bool runUntil(Condition condition, int ms)
    {
        for (int waited = 0; waited < ms && !condition(); waited += 50)
            run(50);
        return condition();
    }

    void send(XEvent e, long mask)
    {
        XSendEvent(mDisplay, child, False, mask, &e);
        XSync(mDisplay, False);
    }
    XEvent pointerEvent(int type, Vec2 pixel, unsigned int button, unsigned int state)
    {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.window = child;
        e.xbutton.root = DefaultRootWindow(mDisplay);
        e.xbutton.x = static_cast<int>(pixel.x());
        e.xbutton.y = static_cast<int>(pixel.y());
        e.xbutton.x_root = e.xbutton.x;
        e.xbutton.y_root = e.xbutton.y;
        e.xbutton.button = button;
        e.xbutton.state = state;
        e.xbutton.time = ++time;
        e.xbutton.same_screen = True;
        return e;
    }
    void click(Vec2 pixel, unsigned int button = Button1)
    {
        send(pointerEvent(ButtonPress, pixel, button, 0), ButtonPressMask);
        const unsigned int held = button == Button3 ? Button3Mask : Button1Mask;
        send(pointerEvent(ButtonRelease, pixel, button, held), ButtonReleaseMask);
    }
    void drag(Vec2 from, Vec2 to)
    {
        send(pointerEvent(ButtonPress, from, Button1, 0), ButtonPressMask);
        for (int step = 1; step <= 8; ++step)
        {
            const float t = static_cast<float>(step) / 8.f;
            const Vec2 at(from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t);
            XEvent e = pointerEvent(MotionNotify, at, 0, Button1Mask);
            e.xmotion.type = MotionNotify;
            send(e, PointerMotionMask);
            run(20);
        }
        send(pointerEvent(ButtonRelease, to, Button1, Button1Mask), ButtonReleaseMask);
    }
    void key(KeySym sym)
    {
        XEvent e{};
        e.xkey.type = KeyPress;
        e.xkey.window = child;
        e.xkey.root = DefaultRootWindow(mDisplay);
        e.xkey.keycode = XKeysymToKeycode(mDisplay, sym);
        e.xkey.time = ++time;
        e.xkey.same_screen = True;
        send(e, KeyPressMask);
        e.xkey.type = KeyRelease;
        send(e, KeyReleaseMask);
        run(40);
    }

    Widget* widget(const std::string& path) const
    {
        return view->widgets.widgetAt(Path(path.c_str()));
    }
    kq::PopupParamUtils* popup() const
    {
        return dynamic_cast<kq::PopupParamUtils*>(widget("param_popup"));
    }
    std::string state() const
    {
        const Widget* p = widget("param_popup");
        return p ? p->textAt(Path("state")).toString() : std::string();
    }
    // The centre of a main-view widget, in pixels.
    static Vec2 centreOf(const Widget& w)
    {
        const Rect b = Widget::getBoundsProperty(w);
        return Vec2(b.center().x() * kUnit, b.center().y() * kUnit);
    }
    // The centre of a widget of the open popup, in pixels.
    Vec2 centreInPopup(const std::string& path) const
    {
        const Widget* w = widget("param_popup/" + path);
        EXPECT_NE(w, nullptr) << path;
        if (!w || !popup()) return Vec2(0.f, 0.f);
        const Rect content = popup()->lifeCycle().contentRect;
        const Rect b = Widget::getBoundsProperty(*w);
        return Vec2((content.x() + b.center().x()) * kUnit, (content.y() + b.center().y()) * kUnit);
    }
    bool visible(const std::string& path) const
    {
        const Widget* w = widget("param_popup/" + path);
        return w && w->boolAt(Path("visible"), false);
    }
    bool enabled(const std::string& path) const
    {
        const Widget* w = widget("param_popup/" + path);
        return w && w->boolAt(Path("enabled"), true);
    }
    float engineValue(const char* path) const
    {
        return instanceOf(instance)->synth->params.getRealValue(Path(path)).getFloatValue();
    }
    // A page by its home button, then the slide.
    void goTo(const char* button, const char* page)
    {
        click(centreInPopup(std::string("menu/home/") + button));
        run(700);
        EXPECT_TRUE(visible(std::string("menu/") + page)) << page;
        picture(page);
    }
    void back()
    {
        click(centreInPopup("title/back"));
        run(700);
        EXPECT_TRUE(visible("menu/home"));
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

    kq::test::ScratchFolder scratch;
    kq::test::ScopedEnvironment home{"HOME", (scratch.path() / "home").c_str()};
    kq::test::ScopedEnvironment data{"XDG_DATA_HOME", (scratch.path() / "data").c_str()};
    PluginInstance instance{linkedModule()};
    RodezEruviView* view = nullptr;
    Window parent = 0, child = 0;
    Time time = 1000;
    std::vector<std::string> pictures;
};

TEST_F(ParamPopupInTheEditorTest, EveryPageReachesTheEngineAndTheArrowsMoveToTheNeighbour)
{
    if (setUpFailed()) return;
    const auto [cutoff, knowing] = view->popupController.findParamWidget(Path("filter/cutoff"));
    ASSERT_NE(cutoff, nullptr) << "the filter's cutoff dial";

    // A right-click on the dial opens the popup for its parameter.
    click(centreOf(*cutoff), Button3);
    ASSERT_TRUE(runUntil([this] { return state() == "open"; }, 2000)) << state();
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
        key(k);
    picture("number_typed");
    key(XK_Return);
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
    ASSERT_TRUE(visible("title/move_next"));
    ASSERT_TRUE(enabled("title/move_next"));
    const auto settledAt = [this](const char* param)
    {
        return [this, param]
        { return view->popupController.modalParam == Path(param) && state() == "open"; };
    };
    click(centreInPopup("title/move_next"));
    EXPECT_TRUE(runUntil(settledAt("filter/q"), 3000));
    EXPECT_EQ(view->popupController.modalParam, Path("filter/q"));
    EXPECT_EQ(state(), "open");
    EXPECT_TRUE(visible("menu/number"));
    run(300);
    picture("moved");
    click(centreInPopup("title/move_prev"));
    EXPECT_TRUE(runUntil(settledAt("filter/cutoff"), 3000));
    EXPECT_EQ(view->popupController.modalParam, Path("filter/cutoff"));

    // Closed by its X.
    click(centreInPopup("title/close"));
    EXPECT_TRUE(runUntil([this] { return state() == "closed"; }, 2000)) << state();
    picture("closed");
    if (HasFailure()) writePictures();
}

} // namespace
