#pragma once

// The product editor that "clap.gui" builds for the linked plug-in, in a host
// window of 800 x 560 under a private Xvfb, driven as a host and a user drive
// it: the host's timers and audio blocks take turns, and X events go to the
// editor's window. The user's folders are a scratch folder of the test's own.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "clap/ext/gui.h"
#include "gui/popups/param/PopupParamUtils.h"
#include "plugin/gui/EditorViewFactory.h"
#include "product/view/main/RodezEruviView.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/DriverAllocations.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/X11DisplayTest.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

class ProductEditorTest : public kq::test::X11DisplayTest
{
protected:
    static constexpr float kUnit = 80.f; // pixels per grid unit of the 800 x 560 editor
    static constexpr uint32_t kBlockFrames = 256;

    ProductEditorTest() : X11DisplayTest("1024x768x24") {}

    // The instance started, the editor created, parented, shown and given
    // 300 ms of frames.
    void SetUp() override
    {
        X11DisplayTest::SetUp();
        if (setUpFailed()) return;
        setenv("DISPLAY", mXvfb.name().c_str(), 1);
        setEditorViewMaker(nullptr); // the product editor
        ASSERT_TRUE(instance.start(48000., kBlockFrames));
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
        view = dynamic_cast<RodezEruviView*>(plugintest::instanceOf(instance)->view.get());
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

    // The host's timers about every 5 ms, and an audio block every 20 ms that
    // takes the events queued in toPlugin and adds its own to fromPlugin.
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
                instance.process(kBlockFrames, &toPlugin, &fromPlugin);
                toPlugin.clear();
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
    XEvent pointerEvent(int type, kq::Vec2 pixel, unsigned int button, unsigned int state)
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
    void click(kq::Vec2 pixel, unsigned int button = Button1)
    {
        send(pointerEvent(ButtonPress, pixel, button, 0), ButtonPressMask);
        const unsigned int held = button == Button3 ? Button3Mask : Button1Mask;
        send(pointerEvent(ButtonRelease, pixel, button, held), ButtonReleaseMask);
    }
    // Press, eight moves a frame apart, release.
    void drag(kq::Vec2 from, kq::Vec2 to)
    {
        send(pointerEvent(ButtonPress, from, Button1, 0), ButtonPressMask);
        for (int step = 1; step <= 8; ++step)
        {
            const float t = static_cast<float>(step) / 8.f;
            const kq::Vec2 at(from.x() + (to.x() - from.x()) * t,
                              from.y() + (to.y() - from.y()) * t);
            XEvent e = pointerEvent(MotionNotify, at, 0, Button1Mask);
            e.xmotion.type = MotionNotify;
            send(e, PointerMotionMask);
            run(20);
        }
        send(pointerEvent(ButtonRelease, to, Button1, Button1Mask), ButtonReleaseMask);
    }
    // A key pressed and released with the modifiers given.
    void key(KeySym sym, unsigned int state = 0)
    {
        XEvent e{};
        e.xkey.type = KeyPress;
        e.xkey.window = child;
        e.xkey.root = DefaultRootWindow(mDisplay);
        e.xkey.keycode = XKeysymToKeycode(mDisplay, sym);
        e.xkey.state = state;
        e.xkey.time = ++time;
        e.xkey.same_screen = True;
        send(e, KeyPressMask);
        e.xkey.type = KeyRelease;
        send(e, KeyReleaseMask);
    }

    // The centre of a main-view widget, in pixels.
    static kq::Vec2 centreOf(const kq::Widget& w)
    {
        const kq::Rect b = kq::Widget::getBoundsProperty(w);
        return kq::Vec2(b.center().x() * kUnit, b.center().y() * kUnit);
    }

    // ---- the parameter popup ----

    kq::PopupParamUtils* popup() const
    {
        return dynamic_cast<kq::PopupParamUtils*>(view->widgets.widgetAt(kq::Path("param_popup")));
    }
    kq::Widget* popupWidget(const std::string& path) const
    {
        return view->widgets.widgetAt(kq::Path(("param_popup/" + path).c_str()));
    }
    // "open", "closed" ...; empty without the popup.
    std::string popupState() const
    {
        const kq::Widget* p = popup();
        return p ? p->textAt(kq::Path("state")).toString() : std::string();
    }
    // The centre of a widget of the open popup, in pixels.
    kq::Vec2 centreInPopup(const std::string& path) const
    {
        const kq::Widget* w = popupWidget(path);
        EXPECT_NE(w, nullptr) << path;
        if (!w || !popup()) return kq::Vec2(0.f, 0.f);
        const kq::Rect content = popup()->lifeCycle().contentRect;
        const kq::Rect b = kq::Widget::getBoundsProperty(*w);
        return kq::Vec2((content.x() + b.center().x()) * kUnit,
                        (content.y() + b.center().y()) * kUnit);
    }
    bool popupShows(const std::string& path) const
    {
        const kq::Widget* w = popupWidget(path);
        return w && w->boolAt(kq::Path("visible"), false);
    }
    // A right-click on the parameter's dial; true once the popup is open.
    bool openParamPopup(const kq::Path& param)
    {
        const kq::Widget* dial = view->popupController.findParamWidget(param).first;
        EXPECT_NE(dial, nullptr) << "no dial shows the parameter";
        if (!dial) return false;
        click(centreOf(*dial), Button3);
        return runUntil([this] { return popupState() == "open"; }, 2000);
    }
    // A page of the popup by its home button, then the slide.
    void goToPage(const char* button, const char* page)
    {
        click(centreInPopup(std::string("menu/home/") + button));
        run(700);
        EXPECT_TRUE(popupShows(std::string("menu/") + page)) << page;
    }

    kq::test::ScratchFolder scratch;
    kq::test::ScopedEnvironment home{"HOME", (scratch.path() / "home").c_str()};
    kq::test::ScopedEnvironment data{"XDG_DATA_HOME", (scratch.path() / "data").c_str()};
    testhost::PluginInstance instance{plugintest::linkedModule()};
    testhost::InputEvents toPlugin;
    testhost::OutputEvents fromPlugin;
    RodezEruviView* view = nullptr;
    Window parent = 0, child = 0;
    Time time = 1000;
};
