// The editor in a host's X11 window, under a private Xvfb: the built plug-in
// through "clap.gui" (create, set_parent, show, timers, sizes, destroy), and the
// linked plug-in where a test must look inside the instance.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "clap/ext/gui.h"
#include "gui/framework/drawing/LiveNanoVGContexts.h"
#include "gui/framework/platform/DisplayConnection.h"
#include "plugin/gui/EditorViewFactory.h"
#include "tests/plugin/StandInView.h"
#include "gui/widgets/controls/Dial.h"
#include "product/view/main/RodezEruviView.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/DriverAllocations.h"
#include "tests/support/X11DisplayTest.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace
{

using plugintest::builtModule;
using plugintest::instanceOf;
using plugintest::linkedModule;
using testhost::PluginInstance;

using kq::test::DriverAllocations;

// Bytes the sanitizer's allocator holds for the program; 0 in a build without it.
size_t allocatedBytes()
{
    return __sanitizer_get_current_allocated_bytes ? __sanitizer_get_current_allocated_bytes() : 0;
}

struct Rgb
{
    int r, g, b;
};

bool near(Rgb a, Rgb b, int tolerance = 6)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// A stand-in view that fails at one step of its building.
class FailingView : public StandInView
{
public:
    enum class Step
    {
        resources,
        widgets,
    };
    static inline Step failAt = Step::resources;

    using StandInView::StandInView;

    void createResources(NVGcontext* vg) override
    {
        StandInView::createResources(vg);
        if (failAt == Step::resources) throw std::runtime_error("the view's resources failed");
    }
    void makeWidgets() override
    {
        if (failAt == Step::widgets) throw std::runtime_error("the view's widgets failed");
        StandInView::makeWidgets();
    }
};

class GuiExtensionTest : public kq::test::X11DisplayTest
{
protected:
    GuiExtensionTest() : X11DisplayTest("1600x1200x24") {}

    void SetUp() override
    {
        X11DisplayTest::SetUp();
        if (setUpFailed()) return;
        // The plug-in opens the host's display as hosts do: from $DISPLAY.
        setenv("DISPLAY", mXvfb.name().c_str(), 1);
        // Instances linked into this test show the stand-in view, whose counters
        // tell which events arrived; the built plug-in shows the product editor.
        setEditorViewMaker([](RodezEruvi* engine) -> std::unique_ptr<kq::CLAPView<RodezEruvi>>
                           { return std::make_unique<StandInView>(engine); });
    }

    void TearDown() override
    {
        setEditorViewMaker(nullptr);
        X11DisplayTest::TearDown();
    }

    Window makeParent(int width, int height)
    {
        const Window w = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, width, height, 0, 0, 0);
        XSelectInput(mDisplay, w, KeyPressMask | KeyReleaseMask);
        XMapWindow(mDisplay, w);
        XSync(mDisplay, False);
        return w;
    }

    static const clap_plugin_gui_t* guiOf(const PluginInstance& p)
    {
        return p.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    }

    // create("x11"), set_parent, show; false when any step fails.
    bool open(const PluginInstance& p, Window parent)
    {
        const clap_plugin_gui_t* gui = guiOf(p);
        if (!gui || !gui->create(p.plugin(), CLAP_WINDOW_API_X11, false)) return false;
        clap_window_t record{};
        record.api = CLAP_WINDOW_API_X11;
        record.x11 = parent;
        {
            const DriverAllocations driver;
            if (!gui->set_parent(p.plugin(), &record)) return false;
        }
        return gui->show(p.plugin());
    }

    // The product editor opened at 800 x 560 in a new host window, its
    // opening animations over; its own X window, 0 when it did not open.
    Window openProductEditor(PluginInstance& p)
    {
        const Window parent = makeParent(800, 560);
        if (!open(p, parent)) return 0;
        runTimers(p, 600);
        return childOf(parent);
    }

    // One frame, as the host's timer runs it, once the server has seen every
    // request sent before.
    void frame(RovovClapPlugin* self)
    {
        const DriverAllocations driver;
        XSync(mDisplay, False);
        self->window->tick();
    }

    // Runs the host's timers about every 5 ms for the time given.
    void runTimers(PluginInstance& p, int ms)
    {
        const DriverAllocations driver; // the frames' first use of the GL driver
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until)
        {
            XSync(mDisplay, False);
            p.host().idle(p.plugin());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    Window childOf(Window parent)
    {
        Window root = 0, up = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        XQueryTree(mDisplay, parent, &root, &up, &children, &count);
        const Window child = count > 0 ? children[0] : 0;
        if (children) XFree(children);
        return child;
    }

    Rgb pixel(XImage* image, int x, int y)
    {
        const unsigned long p = XGetPixel(image, x, y);
        return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
    }

    XEvent pointerEvent(Window child, int type, int x, int y, unsigned int button, unsigned int state)
    {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.window = child;
        e.xbutton.root = DefaultRootWindow(mDisplay);
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.x_root = x;
        e.xbutton.y_root = y;
        e.xbutton.button = button;
        e.xbutton.state = state;
        e.xbutton.time = 1000;
        e.xbutton.same_screen = True;
        return e;
    }

    XEvent keyEvent(Window child, int type, KeySym sym)
    {
        XEvent e{};
        e.xkey.type = type;
        e.xkey.window = child;
        e.xkey.root = DefaultRootWindow(mDisplay);
        e.xkey.keycode = XKeysymToKeycode(mDisplay, sym);
        e.xkey.time = 2000;
        e.xkey.same_screen = True;
        return e;
    }

    void send(Window child, XEvent e, long mask)
    {
        XSendEvent(mDisplay, child, False, mask, &e);
        XSync(mDisplay, False);
    }
};

TEST_F(GuiExtensionTest, OffersOnlyEmbeddedX11WithAFixedAspectRatio)
{
    if (setUpFailed()) return;
    const testhost::ClapModule* module = builtModule();
    ASSERT_NE(module, nullptr);
    PluginInstance p(*module);
    ASSERT_TRUE(p.init());
    const clap_plugin_gui_t* gui = guiOf(p);
    ASSERT_NE(gui, nullptr);

    EXPECT_TRUE(gui->is_api_supported(p.plugin(), CLAP_WINDOW_API_X11, false));
    for (const char* api : std::initializer_list<const char*>{CLAP_WINDOW_API_WIN32, CLAP_WINDOW_API_COCOA,
                                                              CLAP_WINDOW_API_WAYLAND, "", nullptr})
        EXPECT_FALSE(gui->is_api_supported(p.plugin(), api, false)) << (api ? api : "null");
    EXPECT_FALSE(gui->is_api_supported(p.plugin(), CLAP_WINDOW_API_X11, true));
    const char* api = nullptr;
    bool floating = true;
    EXPECT_TRUE(gui->get_preferred_api(p.plugin(), &api, &floating));
    EXPECT_STREQ(api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE(floating);
    EXPECT_FALSE(gui->create(p.plugin(), CLAP_WINDOW_API_WIN32, false));
    EXPECT_FALSE(gui->create(p.plugin(), CLAP_WINDOW_API_X11, true));

    uint32_t w = 0, h = 0;
    EXPECT_TRUE(gui->get_size(p.plugin(), &w, &h));
    EXPECT_EQ(w, 400u);
    EXPECT_EQ(h, 300u);
    EXPECT_FALSE(gui->can_resize(p.plugin()));

    ASSERT_TRUE(gui->create(p.plugin(), CLAP_WINDOW_API_X11, false));
    clap_gui_resize_hints_t hints{};
    ASSERT_TRUE(gui->get_resize_hints(p.plugin(), &hints));
    EXPECT_TRUE(hints.can_resize_horizontally);
    EXPECT_TRUE(hints.can_resize_vertically);
    EXPECT_TRUE(hints.preserve_aspect_ratio);
    EXPECT_EQ(hints.aspect_ratio_width, 10u);
    EXPECT_EQ(hints.aspect_ratio_height, 7u);
    // "view_size" is 800 x 560 until changed.
    EXPECT_TRUE(gui->get_size(p.plugin(), &w, &h));
    EXPECT_EQ(w, 800u);
    EXPECT_EQ(h, 560u);
    w = 1000;
    h = 1000;
    EXPECT_TRUE(gui->adjust_size(p.plugin(), &w, &h));
    EXPECT_NEAR(static_cast<double>(w) / h, 10. / 7., 0.01) << w << " x " << h;
    // A second create without destroy replaces the editor.
    EXPECT_TRUE(gui->create(p.plugin(), CLAP_WINDOW_API_X11, false));
    gui->destroy(p.plugin());
    gui->destroy(p.plugin()); // nothing to destroy: harmless
}

TEST_F(GuiExtensionTest, TheEditorShowsTheProductView)
{
    if (setUpFailed()) return;
    setEditorViewMaker(nullptr);
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.init());
    const size_t before = kq::liveNanoVGContextCount();
    const Window parent = makeParent(800, 560);
    // Its fonts, images and icons are made and freed with each editor.
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        ASSERT_TRUE(open(p, parent)) << cycle;
        EXPECT_NE(dynamic_cast<RodezEruviView*>(instanceOf(p)->view.get()), nullptr);
        runTimers(p, 20);
        guiOf(p)->destroy(p.plugin());
        EXPECT_EQ(instanceOf(p)->view, nullptr);
        EXPECT_EQ(kq::liveNanoVGContextCount(), before) << cycle;
    }
    EXPECT_EQ(outerErrors, 0);
}

TEST_F(GuiExtensionTest, TheHostsTimersDrawTheEditorIntoTheHostsWindow)
{
    if (setUpFailed()) return;
    const testhost::ClapModule* module = builtModule();
    ASSERT_NE(module, nullptr);
    PluginInstance p(*module);
    ASSERT_TRUE(p.init());
    const Window parent = makeParent(800, 560);
    ASSERT_TRUE(open(p, parent));
    const size_t timers = p.host().registeredTimers();
    EXPECT_GE(timers, 2u) << "the frame timer runs on the host's timers";
    runTimers(p, 250);

    const Window child = childOf(parent);
    ASSERT_NE(child, 0u);
    XImage* image = XGetImage(mDisplay, child, 0, 0, 800, 560, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // The built plug-in shows the product editor: its light theme's background
    // artwork, drawn around the colour (0.515, 0.637, 0.78), right of the header's
    // buttons, and the patcher strip (0.088, 0.176, 0.332) across the middle.
    const Rgb header = pixel(image, 700, 20);
    const Rgb middle = pixel(image, 400, 280);
    XDestroyImage(image);
    EXPECT_TRUE(near(header, {131, 162, 199}, 35)) << header.r << " " << header.g << " " << header.b;
    EXPECT_TRUE(near(middle, {22, 45, 85}, 20)) << middle.r << " " << middle.g << " " << middle.b;

    guiOf(p)->destroy(p.plugin());
    EXPECT_EQ(p.host().registeredTimers(), timers - 1) << "the frame timer is unregistered";
    EXPECT_EQ(childOf(parent), 0u);
    EXPECT_EQ(outerErrors, 0);
}

TEST_F(GuiExtensionTest, SizeAtAHostScaleIsStoredInLogicalPixels)
{
    if (setUpFailed()) return;
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.init());
    const clap_plugin_gui_t* gui = guiOf(p);
    RovovClapPlugin* self = instanceOf(p);
    ASSERT_TRUE(gui->create(p.plugin(), CLAP_WINDOW_API_X11, false));
    EXPECT_TRUE(gui->set_scale(p.plugin(), 1.5));
    // The editor's 800 x 560 logical pixels are asked of the host at the new scale.
    EXPECT_EQ(p.host().guiResizeRequests.load(), 1);
    EXPECT_EQ(p.host().guiRequestedWidth.load(), 1200u);
    EXPECT_EQ(p.host().guiRequestedHeight.load(), 840u);
    EXPECT_TRUE(gui->set_scale(p.plugin(), 1.5));
    EXPECT_EQ(p.host().guiResizeRequests.load(), 1) << "the same scale again changes nothing";
    EXPECT_FALSE(gui->set_scale(p.plugin(), 0.));
    const Window parent = makeParent(1200, 840);
    ASSERT_TRUE(gui->set_size(p.plugin(), 1200, 840));
    const std::vector<float> size = self->synth->params.getRealValue(kq::Path("view_size")).getFloatVector();
    ASSERT_EQ(size.size(), 2u);
    EXPECT_FLOAT_EQ(size[0], 800.f);
    EXPECT_FLOAT_EQ(size[1], 560.f);
    clap_window_t record{};
    record.api = CLAP_WINDOW_API_X11;
    record.x11 = parent;
    {
        const DriverAllocations driver;
        ASSERT_TRUE(gui->set_parent(p.plugin(), &record));
    }
    ASSERT_TRUE(gui->show(p.plugin()));
    runTimers(p, 100);
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(gui->get_size(p.plugin(), &w, &h));
    EXPECT_EQ(w, 1200u);
    EXPECT_EQ(h, 840u);
    ASSERT_NE(self->window, nullptr);
    EXPECT_EQ(self->window->layerSize().x(), 1200.f);
    EXPECT_FLOAT_EQ(self->view->coordinates.displayScale, 1.5f);
    EXPECT_FLOAT_EQ(self->view->coordinates.pixelsPerGridUnit, 120.f);
    gui->destroy(p.plugin());
    EXPECT_EQ(outerErrors, 0);
}

TEST_F(GuiExtensionTest, PointerWheelAndKeyEventsReachTheView)
{
    if (setUpFailed()) return;
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.init());
    RovovClapPlugin* self = instanceOf(p);
    const Window parent = makeParent(800, 560);
    ASSERT_TRUE(open(p, parent));
    runTimers(p, 50);
    auto* view = dynamic_cast<StandInView*>(self->view.get());
    ASSERT_NE(view, nullptr);
    const Window child = childOf(parent);
    ASSERT_NE(child, 0u);

    send(child, pointerEvent(child, ButtonPress, 400, 240, Button1, 0), ButtonPressMask);
    send(child, pointerEvent(child, MotionNotify, 420, 250, 0, Button1Mask), PointerMotionMask);
    send(child, pointerEvent(child, ButtonRelease, 420, 250, Button1, Button1Mask), ButtonReleaseMask);
    send(child, pointerEvent(child, ButtonPress, 420, 250, Button4, 0), ButtonPressMask);
    send(child, pointerEvent(child, ButtonPress, 420, 250, Button4, 0), ButtonPressMask);
    send(child, pointerEvent(child, ButtonPress, 420, 250, Button5, 0), ButtonPressMask);
    // Plain motion without a button gives nothing.
    send(child, pointerEvent(child, MotionNotify, 430, 260, 0, 0), PointerMotionMask);
    while (XCheckWindowEvent(mDisplay, parent, KeyPressMask | KeyReleaseMask, nullptr)) {}
    send(child, keyEvent(child, KeyPress, XK_Right), KeyPressMask);
    send(child, keyEvent(child, KeyRelease, XK_Right), KeyReleaseMask);
    send(child, keyEvent(child, KeyPress, XK_F9), KeyPressMask);
    runTimers(p, 60);

    EXPECT_EQ(view->seen.downs, 1);
    EXPECT_EQ(view->seen.drags, 1);
    EXPECT_EQ(view->seen.ups, 1);
    EXPECT_EQ(view->seen.scrolls, 3);
    EXPECT_FLOAT_EQ(view->seen.wheel, 1.f);
    EXPECT_NEAR(view->seen.lastDown.x(), 5.f, 1e-4); // 400 px at 80 px per unit
    EXPECT_NEAR(view->seen.lastDown.y(), 3.f, 1e-4);
    ASSERT_EQ(view->seen.commands.size(), 1u);
    EXPECT_EQ(view->seen.commands[0], kq::Symbol("move_right"));
    EXPECT_EQ(view->colourIndex, 1);

    // The host's top level got the release of the bound key and the unbound key.
    XSync(mDisplay, False);
    std::vector<std::pair<int, KeySym>> atHost;
    XEvent e;
    while (XCheckWindowEvent(mDisplay, parent, KeyPressMask | KeyReleaseMask, &e))
        atHost.emplace_back(e.type, XLookupKeysym(&e.xkey, 0));
    const std::vector<std::pair<int, KeySym>> expected{{KeyRelease, XK_Right}, {KeyPress, XK_F9}};
    EXPECT_EQ(atHost, expected);
    guiOf(p)->destroy(p.plugin());
    EXPECT_EQ(outerErrors, 0);
}

// A host without timers: a thread of the plug-in asks for main-thread
// callbacks, and the frames run in on_main_thread.
TEST_F(GuiExtensionTest, WithoutHostTimersFramesRunFromMainThreadCallbacks)
{
    if (setUpFailed()) return;
    testhost::HostOptions options;
    options.timerSupport = false;
    PluginInstance p(linkedModule(), options);
    ASSERT_TRUE(p.init());
    const Window parent = makeParent(800, 560);
    ASSERT_TRUE(open(p, parent));
    EXPECT_EQ(p.host().registeredTimers(), 0u);
    RovovClapPlugin* self = instanceOf(p);
    ASSERT_NE(self->window, nullptr);
    runTimers(p, 200);
    EXPECT_GE(self->window->framesDrawn(), 1u);
    auto* view = dynamic_cast<StandInView*>(self->view.get());
    ASSERT_NE(view, nullptr);
    const Window child = childOf(parent);
    send(child, pointerEvent(child, ButtonPress, 80, 80, Button1, 0), ButtonPressMask);
    runTimers(p, 100);
    EXPECT_EQ(view->seen.downs, 1);
    guiOf(p)->destroy(p.plugin());
    EXPECT_EQ(outerErrors, 0);
}

// set_size before set_parent is kept and applied once the window exists.
TEST_F(GuiExtensionTest, ASizeSetBeforeTheWindowIsAppliedWithIt)
{
    if (setUpFailed()) return;
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.init());
    const clap_plugin_gui_t* gui = guiOf(p);
    RovovClapPlugin* self = instanceOf(p);
    ASSERT_TRUE(gui->create(p.plugin(), CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE(gui->set_size(p.plugin(), 500, 350));
    EXPECT_TRUE(self->hasPendingSize);
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(gui->get_size(p.plugin(), &w, &h));
    EXPECT_EQ(w, 500u);
    EXPECT_EQ(h, 350u);
    const Window parent = makeParent(500, 350);
    clap_window_t record{};
    record.api = CLAP_WINDOW_API_X11;
    record.x11 = parent;
    {
        const DriverAllocations driver;
        ASSERT_TRUE(gui->set_parent(p.plugin(), &record));
    }
    ASSERT_TRUE(gui->show(p.plugin()));
    EXPECT_FALSE(self->hasPendingSize);
    runTimers(p, 60);
    EXPECT_EQ(self->window->layerSize().x(), 500.f);
    EXPECT_FLOAT_EQ(self->view->coordinates.pixelsPerGridUnit, 50.f);
    gui->destroy(p.plugin());
}

TEST_F(GuiExtensionTest, AHostWindowDestroyedFirstRaisesNoXError)
{
    if (setUpFailed()) return;
    const testhost::ClapModule* module = builtModule();
    ASSERT_NE(module, nullptr);
    for (const bool framesBetween : {false, true})
    {
        PluginInstance p(*module);
        ASSERT_TRUE(p.init());
        const Window parent = makeParent(800, 560);
        ASSERT_TRUE(open(p, parent));
        runTimers(p, 50);
        XDestroyWindow(mDisplay, parent);
        XSync(mDisplay, False);
        if (framesBetween) runTimers(p, 50);
        {
            const DriverAllocations driver;
            guiOf(p)->destroy(p.plugin());
        }
        XSync(mDisplay, False);
        EXPECT_EQ(outerErrors, 0) << "frames between: " << framesBetween;
    }
}

TEST_F(GuiExtensionTest, TwentyEditorsOpenedAndClosedLeaveNoNanoVGContext)
{
    if (setUpFailed()) return;
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.init());
    const size_t before = kq::liveNanoVGContextCount();
    const Window parent = makeParent(800, 560);
    for (int cycle = 0; cycle < 20; ++cycle)
    {
        ASSERT_TRUE(open(p, parent)) << cycle;
        EXPECT_EQ(kq::liveNanoVGContextCount(), before + 1);
        runTimers(p, 20);
        guiOf(p)->destroy(p.plugin());
        EXPECT_EQ(kq::liveNanoVGContextCount(), before) << cycle;
    }
    EXPECT_EQ(instanceOf(p)->view, nullptr);
    EXPECT_EQ(outerErrors, 0);
}

TEST_F(GuiExtensionTest, WithoutOpenGLThePluginRunsOnWithoutAnEditor)
{
    if (setUpFailed()) return;
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.start(48000., 256));
    RovovClapPlugin* self = instanceOf(p);
    self->windowOptions.gl.glMajor = 99;
    const Window parent = makeParent(800, 560);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(open(p, parent));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Failed to create OpenGL context\n"), std::string::npos) << printed;
    EXPECT_EQ(self->window, nullptr);
    testhost::InputEvents in;
    in.noteOn(0, 60, 0.9);
    EXPECT_EQ(p.process(256, &in), CLAP_PROCESS_CONTINUE);
    guiOf(p)->destroy(p.plugin());
    EXPECT_EQ(outerErrors, 0);
}

// An editor view that cannot be built leaves no editor behind and the plug-in
// plays on: create answers false when the view cannot be made (the maker throws
// or gives nothing), set_parent when its resources or widgets fail. After each,
// the next editor opened is the product's view.
TEST_F(GuiExtensionTest, AViewThatCannotBeBuiltLeavesNoEditorAndTheNextIsTheProductView)
{
    if (setUpFailed()) return;
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.start(48000., 256));
    RovovClapPlugin* self = instanceOf(p);
    const clap_plugin_gui_t* gui = guiOf(p);
    const size_t before = kq::liveNanoVGContextCount();
    const Window parent = makeParent(800, 560);
    auto productViewOpens = [&] {
        setEditorViewMaker(nullptr);
        ASSERT_TRUE(open(p, parent));
        EXPECT_NE(dynamic_cast<RodezEruviView*>(self->view.get()), nullptr);
        runTimers(p, 20);
        gui->destroy(p.plugin());
        EXPECT_EQ(kq::liveNanoVGContextCount(), before);
    };
    auto playsOn = [&] {
        testhost::InputEvents in;
        in.noteOn(0, 60, 0.9);
        EXPECT_EQ(p.process(256, &in), CLAP_PROCESS_CONTINUE);
    };

    const EditorViewMaker unmade[] = {
        [](RodezEruvi*) -> std::unique_ptr<kq::CLAPView<RodezEruvi>> { throw std::runtime_error("no view"); },
        [](RodezEruvi*) -> std::unique_ptr<kq::CLAPView<RodezEruvi>> { return nullptr; },
    };
    for (const EditorViewMaker maker : unmade)
    {
        setEditorViewMaker(maker);
        EXPECT_FALSE(gui->create(p.plugin(), CLAP_WINDOW_API_X11, false));
        EXPECT_EQ(self->view, nullptr);
        uint32_t w = 0, h = 0;
        EXPECT_TRUE(gui->get_size(p.plugin(), &w, &h));
        clap_window_t record{};
        record.api = CLAP_WINDOW_API_X11;
        record.x11 = parent;
        EXPECT_FALSE(gui->set_parent(p.plugin(), &record)) << "no view to show";
        gui->show(p.plugin());
        EXPECT_EQ(self->window, nullptr) << "nothing is shown";
        gui->destroy(p.plugin());
        playsOn();
        productViewOpens();
    }

    for (const FailingView::Step step : {FailingView::Step::resources, FailingView::Step::widgets})
    {
        SCOPED_TRACE(step == FailingView::Step::resources ? "resources" : "widgets");
        FailingView::failAt = step;
        setEditorViewMaker([](RodezEruvi* engine) -> std::unique_ptr<kq::CLAPView<RodezEruvi>>
                           { return std::make_unique<FailingView>(engine); });
        EXPECT_FALSE(open(p, parent));
        EXPECT_EQ(self->window, nullptr);
        EXPECT_EQ(childOf(parent), 0u) << "no window is left in the host's";
        EXPECT_EQ(kq::liveNanoVGContextCount(), before);
        gui->destroy(p.plugin());
        EXPECT_EQ(self->view, nullptr);
        playsOn();
        productViewOpens();
    }
    EXPECT_EQ(outerErrors, 0);
}

// ---- one display connection, re-parenting, the window itself ----

TEST_F(GuiExtensionTest, EditorsShareOneDisplayConnectionThatTheInstanceKeeps)
{
    if (setUpFailed()) return;
    ASSERT_EQ(kq::DisplayConnection::openCount(), 0u);
    {
        PluginInstance p(linkedModule());
        ASSERT_TRUE(p.init());
        RovovClapPlugin* self = instanceOf(p);
        const Window parent = makeParent(800, 560);
        Display* first = nullptr;
        // Reopening the editor reuses the connection (and the GL driver it
        // loaded) instead of opening and closing one per editor.
        for (int cycle = 0; cycle < 5; ++cycle)
        {
            ASSERT_TRUE(open(p, parent)) << cycle;
            ASSERT_NE(self->window, nullptr);
            if (cycle == 0) first = self->window->display();
            EXPECT_EQ(self->window->display(), first) << cycle;
            EXPECT_EQ(kq::DisplayConnection::openCount(), 1u);
            runTimers(p, 20);
            guiOf(p)->destroy(p.plugin());
            EXPECT_EQ(kq::DisplayConnection::openCount(), 1u) << "kept while the instance lives";
        }
    }
    EXPECT_EQ(kq::DisplayConnection::openCount(), 0u) << "closed with the last instance";
    EXPECT_EQ(outerErrors, 0);
}

TEST_F(GuiExtensionTest, TwoEditorsAtOnceEachGetTheirOwnEvents)
{
    if (setUpFailed()) return;
    PluginInstance a(linkedModule());
    PluginInstance b(linkedModule());
    ASSERT_TRUE(a.init());
    ASSERT_TRUE(b.init());
    const Window parentA = makeParent(800, 560);
    const Window parentB = makeParent(800, 560);
    ASSERT_TRUE(open(a, parentA));
    ASSERT_TRUE(open(b, parentB));
    EXPECT_EQ(instanceOf(a)->window->display(), instanceOf(b)->window->display());
    EXPECT_EQ(kq::DisplayConnection::openCount(), 1u);
    auto* viewA = dynamic_cast<StandInView*>(instanceOf(a)->view.get());
    auto* viewB = dynamic_cast<StandInView*>(instanceOf(b)->view.get());
    ASSERT_TRUE(viewA && viewB);
    const auto runBoth = [&](int ms)
    {
        const DriverAllocations driver;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until)
        {
            XSync(mDisplay, False);
            a.host().idle(a.plugin());
            b.host().idle(b.plugin());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    runBoth(60);
    EXPECT_GT(instanceOf(a)->window->framesDrawn(), 0u);
    EXPECT_GT(instanceOf(b)->window->framesDrawn(), 0u);

    // Whichever editor's frame reads the connection, each click reaches its own view.
    const Window childA = childOf(parentA), childB = childOf(parentB);
    send(childB, pointerEvent(childB, ButtonPress, 400, 240, Button1, 0), ButtonPressMask);
    send(childB, pointerEvent(childB, ButtonRelease, 400, 240, Button1, Button1Mask), ButtonReleaseMask);
    runBoth(40);
    EXPECT_EQ(viewA->seen.downs, 0);
    EXPECT_EQ(viewB->seen.downs, 1);
    send(childA, pointerEvent(childA, ButtonPress, 80, 80, Button1, 0), ButtonPressMask);
    send(childA, pointerEvent(childA, ButtonRelease, 80, 80, Button1, Button1Mask), ButtonReleaseMask);
    runBoth(40);
    EXPECT_EQ(viewA->seen.downs, 1);
    EXPECT_EQ(viewB->seen.downs, 1);

    // The first editor closed, the second goes on drawing and taking input.
    guiOf(a)->destroy(a.plugin());
    EXPECT_EQ(kq::DisplayConnection::openCount(), 1u);
    const uint64_t drawn = instanceOf(b)->window->framesDrawn();
    instanceOf(b)->view->markDirty();
    send(childB, pointerEvent(childB, ButtonPress, 400, 240, Button1, 0), ButtonPressMask);
    send(childB, pointerEvent(childB, ButtonRelease, 400, 240, Button1, Button1Mask), ButtonReleaseMask);
    runBoth(40);
    EXPECT_GT(instanceOf(b)->window->framesDrawn(), drawn);
    EXPECT_EQ(viewB->seen.downs, 2);
    guiOf(b)->destroy(b.plugin());
    EXPECT_EQ(outerErrors, 0);
}

TEST_F(GuiExtensionTest, ReparentingKeepsTheWidgetsAndMovesTheWindow)
{
    if (setUpFailed()) return;
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.init());
    RovovClapPlugin* self = instanceOf(p);
    const clap_plugin_gui_t* gui = guiOf(p);
    const Window first = makeParent(800, 560);
    ASSERT_TRUE(open(p, first));
    runTimers(p, 40);
    const kq::Widget* panel = nullptr;
    self->view->widgets.forEachWidget([&panel](const kq::Widget& w) { if (!panel) panel = &w; });
    ASSERT_NE(panel, nullptr);
    const kq::PlatformWindow* window = self->window.get();
    const Window child = childOf(first);
    ASSERT_NE(child, 0u);

    const auto setParent = [&](Window handle)
    {
        clap_window_t record{};
        record.api = CLAP_WINDOW_API_X11;
        record.x11 = handle;
        const DriverAllocations driver;
        return gui->set_parent(p.plugin(), &record);
    };
    const auto firstWidget = [&]
    {
        const kq::Widget* found = nullptr;
        self->view->widgets.forEachWidget([&found](const kq::Widget& w) { if (!found) found = &w; });
        return found;
    };

    // The same handle again: nothing happens, one window only.
    EXPECT_TRUE(setParent(first));
    EXPECT_EQ(self->window.get(), window);
    EXPECT_EQ(childOf(first), child);

    // Hide, then show: the same widgets, publishing off and on again, frames go on.
    EXPECT_TRUE(gui->hide(p.plugin()));
    EXPECT_FALSE(self->synth->publishing.load());
    EXPECT_TRUE(gui->show(p.plugin()));
    EXPECT_TRUE(self->synth->publishing.load());
    EXPECT_EQ(firstWidget(), panel) << "show does not build the widgets again";
    const uint64_t drawn = self->window->framesDrawn();
    self->view->markDirty();
    runTimers(p, 40);
    EXPECT_GT(self->window->framesDrawn(), drawn);

    // A new handle: a new window in the new parent, the old one gone, the same
    // widgets; input reaches them there.
    const Window second = makeParent(800, 560);
    EXPECT_TRUE(setParent(second));
    EXPECT_EQ(firstWidget(), panel);
    XSync(mDisplay, False);
    EXPECT_EQ(childOf(first), 0u);
    const Window moved = childOf(second);
    ASSERT_NE(moved, 0u);
    runTimers(p, 60);
    EXPECT_GT(self->window->framesDrawn(), 0u);
    auto* view = dynamic_cast<StandInView*>(self->view.get());
    ASSERT_NE(view, nullptr);
    const int downs = view->seen.downs;
    send(moved, pointerEvent(moved, ButtonPress, 400, 240, Button1, 0), ButtonPressMask);
    send(moved, pointerEvent(moved, ButtonRelease, 400, 240, Button1, Button1Mask), ButtonReleaseMask);
    runTimers(p, 40);
    EXPECT_EQ(view->seen.downs, downs + 1);

    // And back to the first parent.
    EXPECT_TRUE(setParent(first));
    XSync(mDisplay, False);
    EXPECT_EQ(childOf(second), 0u);
    EXPECT_NE(childOf(first), 0u);
    runTimers(p, 40);
    EXPECT_EQ(firstWidget(), panel);
    gui->destroy(p.plugin());
    EXPECT_EQ(kq::liveNanoVGContextCount(), 0u);
    EXPECT_EQ(outerErrors, 0);
}

TEST_F(GuiExtensionTest, TheChildWindowIsNamedAndFollowsItsParentWhenResizedFromOutside)
{
    if (setUpFailed()) return;
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.init());
    RovovClapPlugin* self = instanceOf(p);
    const Window parent = makeParent(800, 560);
    ASSERT_TRUE(open(p, parent));
    runTimers(p, 40);
    const Window child = childOf(parent);
    ASSERT_NE(child, 0u);
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(mDisplay, child, &name));
    EXPECT_STREQ(name, "Ostrale");
    XFree(name);

    // Someone else resizes our window: it gets the parent's size back, and a
    // layer of that size, so no part of it shows a stale layer.
    for (const auto& [w, h] : std::initializer_list<std::pair<int, int>>{{640, 480}, {1000, 700}})
    {
        XResizeWindow(mDisplay, child, static_cast<unsigned>(w), static_cast<unsigned>(h));
        XSync(mDisplay, False);
        runTimers(p, 60);
        XWindowAttributes a{};
        ASSERT_TRUE(XGetWindowAttributes(mDisplay, child, &a));
        EXPECT_EQ(a.width, 800) << w;
        EXPECT_EQ(a.height, 560) << w;
        EXPECT_EQ(self->window->layerSize().x(), 800.f) << w;
        EXPECT_EQ(self->window->layerSize().y(), 560.f) << w;
    }
    guiOf(p)->destroy(p.plugin());
    EXPECT_EQ(outerErrors, 0);
}

// Frames that put only the changed areas on screen: after every frame the
// window shows exactly the layer, as a frame that puts all of it on screen
// would, while a dial is dragged, and a quiet editor puts nothing on screen.
TEST_F(GuiExtensionTest, TheScreenShowsTheWholeLayerAfterEveryPartialFrame)
{
    if (setUpFailed()) return;
    setEditorViewMaker(nullptr);
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.start(48000., 256));
    RovovClapPlugin* self = instanceOf(p);
    const Window child = openProductEditor(p);
    ASSERT_NE(child, 0u);

    const auto differingPixels = [&]
    {
        std::vector<uint8_t> layer;
        {
            const DriverAllocations driver;
            EXPECT_TRUE(self->window->readLayerPixels(layer));
        }
        XSync(mDisplay, False);
        XImage* image = XGetImage(mDisplay, child, 0, 0, 800, 560, AllPlanes, ZPixmap);
        EXPECT_NE(image, nullptr);
        if (!image || layer.size() != 800u * 560u * 4u) return -1;
        int differing = 0;
        for (int y = 0; y < 560; ++y)
            for (int x = 0; x < 800; ++x)
            {
                const Rgb shown = pixel(image, x, y);
                const uint8_t* l = layer.data() + 4 * (y * 800 + x);
                if (!near(shown, {l[0], l[1], l[2]}, 1)) ++differing;
            }
        XDestroyImage(image);
        return differing;
    };
    const auto frame = [&] { GuiExtensionTest::frame(self); };
    EXPECT_EQ(differingPixels(), 0);

    // Quiet: no frame puts anything on screen.
    const uint64_t quiet = self->window->framesDrawn();
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(self->window->framesDrawn(), quiet);

    const kq::Widget* dial = self->view->widgets.widgetAt(kq::Path("osc-index"));
    ASSERT_NE(dial, nullptr);
    const kq::Rect b = kq::Widget::getBoundsProperty(*dial);
    const float u = self->view->coordinates.pixelsPerGridUnit;
    const int x = static_cast<int>(u * b.center().x()), y = static_cast<int>(u * b.center().y());
    const uint64_t partial = self->window->partialFramesDrawn();
    send(child, pointerEvent(child, ButtonPress, x, y, Button1, 0), ButtonPressMask);
    frame();
    EXPECT_EQ(differingPixels(), 0);
    for (int step = 1; step <= 8; ++step)
    {
        send(child, pointerEvent(child, MotionNotify, x, y - 7 * step, 0, Button1Mask), PointerMotionMask);
        frame();
        EXPECT_EQ(differingPixels(), 0) << step;
    }
    send(child, pointerEvent(child, ButtonRelease, x, y - 56, Button1, Button1Mask), ButtonReleaseMask);
    for (int i = 0; i < 40; ++i)
    {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(differingPixels(), 0);
    EXPECT_GT(self->window->partialFramesDrawn(), partial) << "the drag drew only what changed";
    guiOf(p)->destroy(p.plugin());
    EXPECT_EQ(outerErrors, 0);
}

// Frames that repaint only what changed leave the layer exactly as a frame
// that repaints everything would draw it: after dials are turned to both
// ends (their needles cut along the arc's end) and after a chord has played
// (voice scopes, glowing jacks, the output scope), each time the editor has
// come to rest.
TEST_F(GuiExtensionTest, PartialFramesLeaveTheLayerAsAWholeRepaintDrawsIt)
{
    if (setUpFailed()) return;
    setEditorViewMaker(nullptr);
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.start(48000., 256));
    RovovClapPlugin* self = instanceOf(p);
    const Window child = openProductEditor(p);
    ASSERT_NE(child, 0u);
    const auto frame = [&] { GuiExtensionTest::frame(self); };
    // Frames until ten in a row draw nothing (at most three seconds).
    const auto settle = [&] {
        int quiet = 0;
        for (int i = 0; i < 300 && quiet < 10; ++i)
        {
            const uint64_t before = self->window->framesDrawn();
            frame();
            quiet = self->window->framesDrawn() == before ? quiet + 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_GE(quiet, 10) << "the editor came to rest";
    };
    const auto layer = [&] {
        std::vector<uint8_t> rgba;
        const DriverAllocations driver;
        EXPECT_TRUE(self->window->readLayerPixels(rgba));
        return rgba;
    };
    const auto expectSameAsWholeRepaint = [&](const char* after) {
        settle();
        const std::vector<uint8_t> partial = layer();
        self->view->rootView->setDirty(true);
        frame();
        const std::vector<uint8_t> whole = layer();
        ASSERT_EQ(partial.size(), whole.size());
        // A step of 1 is the float rounding of NanoVG's scissor mask along an
        // edge that falls on a pixel boundary, which depends on where the
        // scissor's other edge lies; nobody sees it, and it does not grow.
        size_t differing = 0, first = 0;
        for (size_t i = 0; i < whole.size(); i += 4)
        {
            const auto off = [&](size_t c) { return std::abs(int(partial[i + c]) - int(whole[i + c])) > 1; };
            if (off(0) || off(1) || off(2))
            {
                if (differing++ == 0) first = i / 4;
            }
        }
        EXPECT_EQ(differing, 0u) << after << ": first at (" << first % 800 << ", " << first / 800 << ")";
    };

    // Every twelfth dial of the editor, turned to its top and then to its
    // bottom by dragging.
    std::vector<kq::Rect> dials;
    int seen = 0;
    self->view->widgets.forEachWidget([&](const kq::Widget& w) {
        if (!dynamic_cast<const kq::Dial*>(&w) || !w.boolAt(kq::Path("visible"), false)) return;
        if (seen++ % 12 == 0) dials.push_back(kq::Widget::getBoundsProperty(w));
    });
    ASSERT_GE(dials.size(), 5u);
    const float u = self->view->coordinates.pixelsPerGridUnit;
    const uint64_t partial0 = self->window->partialFramesDrawn();
    for (const int direction : {-1, 1})
    {
        for (const kq::Rect& b : dials)
        {
            const int x = static_cast<int>(u * b.center().x()), y = static_cast<int>(u * b.center().y());
            send(child, pointerEvent(child, ButtonPress, x, y, Button1, 0), ButtonPressMask);
            frame();
            for (int step = 1; step <= 6; ++step)
            {
                send(child, pointerEvent(child, MotionNotify, x, y + direction * 90 * step, 0, Button1Mask),
                     PointerMotionMask);
                frame();
            }
            send(child, pointerEvent(child, ButtonRelease, x, y + direction * 540, Button1, Button1Mask),
                 ButtonReleaseMask);
            frame();
        }
        expectSameAsWholeRepaint(direction < 0 ? "dials at their top" : "dials at their bottom");
    }

    // A chord held for a second and let go, frames drawn as the blocks go by.
    testhost::InputEvents in;
    for (const int key : {48, 55, 60, 64, 67})
        in.noteOn(0, key, 0.9);
    for (int block = 0; block < 400; ++block)
    {
        if (block == 190)
            for (const int key : {48, 55, 60, 64, 67})
                in.noteOff(0, key);
        EXPECT_EQ(p.process(256, block == 0 || block == 190 ? &in : nullptr), CLAP_PROCESS_CONTINUE);
        if (block == 0 || block == 190) in.clear();
        if (block % 3 == 0) frame();
    }
    expectSameAsWholeRepaint("a chord");
    EXPECT_GT(self->window->partialFramesDrawn(), partial0);
    guiOf(p)->destroy(p.plugin());
    EXPECT_EQ(outerErrors, 0);
}

// Open and close cycles of the product editor through "clap.gui" leave the
// heap where the first cycle left it (measured where the allocator can tell:
// sanitized builds; the leak checker looks at the rest at exit).
TEST_F(GuiExtensionTest, RepeatedEditorOpensLeaveTheHeapWhereTheFirstLeftIt)
{
    if (setUpFailed()) return;
    setEditorViewMaker(nullptr);
    PluginInstance p(linkedModule());
    ASSERT_TRUE(p.start(48000., 256));
    const Window parent = makeParent(800, 560);
    const auto cycle = [&]
    {
        ASSERT_TRUE(open(p, parent));
        // Until a frame is on screen: the GL driver learns of the window's
        // drawable at the first swap.
        RovovClapPlugin* self = instanceOf(p);
        ASSERT_NE(self->window, nullptr);
        for (int i = 0; i < 100 && self->window->framesDrawn() < 2; ++i)
            runTimers(p, 10);
        EXPECT_GE(self->window->framesDrawn(), 2u);
        const DriverAllocations driver;
        guiOf(p)->destroy(p.plugin());
        p.host().clearLog(); // the host's own memory: the editor's debug lines
    };
    for (int i = 0; i < 2; ++i)
        cycle();
    const size_t afterFirst = allocatedBytes();
    constexpr int kCycles = 10;
    for (int i = 0; i < kCycles; ++i)
        cycle();
    const double perCycle =
        (static_cast<double>(allocatedBytes()) - static_cast<double>(afterFirst)) / kCycles;
    // The GL driver's threads free and take a few bytes here and there; an
    // editor that keeps anything of its own keeps it every time.
    if (allocatedBytes() != 0)
    {
        EXPECT_LT(perCycle, 8.) << "bytes kept per editor open";
    }
    EXPECT_EQ(kq::DisplayConnection::openCount(), 1u);
    EXPECT_EQ(outerErrors, 0);
}

} // namespace
