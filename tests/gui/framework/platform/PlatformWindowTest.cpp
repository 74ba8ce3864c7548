/*
 * Drives PlatformWindow against a 1024x768x24 test display, using a TestClient AppView whose one
 * FillWidget covers its 10 × 7 grid. Each test maps a 400 × 280 parent that listens for key
 * events, opens a PlatformWindow on it and calls tick after an XSync. The window then handles
 * events and draws, pixels are read back from its child window, and synthetic events are sent
 * straight to that child with XSendEvent. Tests cover drawing and quiet frames, following the
 * parent's size at a fixed scale, routing pointer and key events, a parent destroyed first and a
 * failed GL context. The live NanoVG context count must return to its value from before the test.
 */
#include "gui/framework/platform/PlatformWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/framework/app/AppView.h"
#include "gui/framework/drawing/LiveNanoVGContexts.h"
#include "gui/framework/events/KeyCommands.h"
#include "nanovg.h"
#include "tests/support/DriverAllocations.h"
#include "tests/support/X11DisplayTest.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace
{

using kq::test::DriverAllocations;

// Fills its bounds with one colour; takes pointer events.
class FillWidget : public kq::Widget
{
public:
    using Widget::Widget;
    // Fills from the origin at the widget's pixel size, and counts draws so a test can tell
    // whether a tick repainted the widget.
    void draw(kq::DrawContext context) override
    {
        const kq::Rect r = kq::getChildPixelBounds(context, *this);
        nvgBeginPath(context.vg);
        nvgRect(context.vg, 0.f, 0.f, r.width(), r.height());
        nvgFillColor(context.vg, nvgRGB(40, 200, 120));
        nvgFill(context.vg);
        ++draws;
    }
    // Answers every GUI event with an "ok" message.
    kq::MessageList processGUIEvent(const kq::GUICoordinates&, kq::GUIEvent, kq::DrawContext) override
    {
        return {kq::Message("ok")};
    }
    int draws{0};
};

// A 10 x 7 editor whose one widget covers all of it; records what reaches it.
class TestClient : public kq::AppView
{
public:
    // The widget's bounds match the 10 × 7 grid, so it covers the whole view. 'A' is bound to
    // select_all, with 0 as the first argument of makeBindingKey.
    TestClient()
    {
        gridUnits = kq::Vec2(10.f, 7.f);
        fixedRatio = true;
        fill = rootView->addWidget<FillWidget>(kq::Path("fill"),
                                               {{"bounds", kq::Value({0.f, 0.f, 10.f, 7.f})}, {"visible", kq::Value(1)}});
        keyBindings.push_back({kq::makeBindingKey(0, 'A'), kq::Symbol("select_all")});
    }
    void createResources(NVGcontext*) override {}
    // The parent-destroyed test calls this itself, after detaching the client.
    void clearResources() override { resources.clearStores(); }
    void resizeWidgets(kq::DrawContext) override {}
    // Records every event that reaches the client, in order of arrival.
    void preFilterEvent(kq::GUIEvent event) override { events.push_back(event); }
    // Records each bound command it receives and returns 0.
    int handleKeyCommand(kq::Symbol command) override
    {
        commands.push_back(command);
        return 0;
    }

    std::vector<kq::GUIEvent> events;
    std::vector<kq::Symbol> commands;
    FillWidget* fill{nullptr};
};

struct Rgb
{
    int r, g, b;
};

class PlatformWindowTest : public kq::test::X11DisplayTest
{
protected:
    // A depth of 24 makes the 8-bit channel unpacking in pixelOf valid.
    PlatformWindowTest() : X11DisplayTest("1024x768x24") {}

    void SetUp() override
    {
        X11DisplayTest::SetUp();
        if (setUpFailed()) return;
        mParent = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 400, 280, 0, 0, 0);
        // The parent selects key events so that keysAtParent can see which keys the window passes
        // on to the host.
        XSelectInput(mDisplay, mParent, KeyPressMask | KeyReleaseMask);
        XMapWindow(mDisplay, mParent);
        XSync(mDisplay, False);
        // A baseline, because contexts from elsewhere in the process may already be live.
        mLiveBefore = kq::liveNanoVGContextCount();
    }

    // The window finds the test server by its name. glMajor defaults to 3, and the failed-context
    // test passes 99.
    std::unique_ptr<kq::PlatformWindow> open(TestClient& client, int glMajor = 3)
    {
        const DriverAllocations driver;
        kq::PlatformWindow::Options options;
        options.displayName = mXvfb.name();
        options.gl.glMajor = glMajor;
        return kq::PlatformWindow::create(mParent, &client, 60, options);
    }

    // Syncing before each tick makes the test's own requests, such as resizes and sent events,
    // reach the server before the window handles its frame.
    void tick(kq::PlatformWindow& window, int n = 1)
    {
        const DriverAllocations driver;
        for (int i = 0; i < n; ++i)
        {
            XSync(mDisplay, False);
            window.tick();
        }
    }

    // Reads a single pixel; if XGetImage fails, it returns {-1, -1, -1}, which near never matches.
    Rgb pixelOf(unsigned long window, int x, int y)
    {
        XSync(mDisplay, False);
        XImage* image = XGetImage(mDisplay, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return {-1, -1, -1};
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
    }

    // An event as the server would send it to the child window.
    XEvent pointerEvent(kq::PlatformWindow& window, int type, int x, int y, unsigned int button,
                        unsigned int state)
    {
        // Zero-initialised, so any field that is not set is 0. The time of 5000 ms reaches the
        // client as 5.0 seconds.
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.display = window.display();
        e.xbutton.window = window.childWindow();
        e.xbutton.root = DefaultRootWindow(mDisplay);
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.x_root = x;
        e.xbutton.y_root = y;
        e.xbutton.button = button;
        e.xbutton.state = state;
        e.xbutton.time = 5000;
        e.xbutton.same_screen = True;
        return e;
    }

    void send(kq::PlatformWindow& window, XEvent e, long mask)
    {
        // The event goes only to the child window, without propagation, and the sync makes sure it
        // has been delivered before the next tick.
        XSendEvent(mDisplay, window.childWindow(), False, mask, &e);
        XSync(mDisplay, False);
    }

    XEvent keyEvent(kq::PlatformWindow& window, int type, KeySym sym)
    {
        XEvent e{};
        e.xkey.type = type;
        e.xkey.display = window.display();
        e.xkey.window = window.childWindow();
        e.xkey.root = DefaultRootWindow(mDisplay);
        // The keycode comes from the server's keysym mapping; state stays 0, so no modifiers are
        // held.
        e.xkey.keycode = XKeysymToKeycode(mDisplay, sym);
        e.xkey.time = 6000;
        e.xkey.same_screen = True;
        return e;
    }

    // Key events the parent (our stand-in for the host's top level) received.
    std::vector<int> keysAtParent()
    {
        std::vector<int> types;
        XSync(mDisplay, False);
        XEvent e;
        // Drains every key event queued for the parent, so a call beforehand throws away any
        // earlier ones.
        while (XCheckWindowEvent(mDisplay, mParent, KeyPressMask | KeyReleaseMask, &e))
            types.push_back(e.type);
        return types;
    }

    Window mParent = 0;
    size_t mLiveBefore = 0;
};

bool near(Rgb a, Rgb b)
{
    return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
}

TEST_F(PlatformWindowTest, NoParentGivesNoWindow)
{
    // Each test returns early when the display could not be set up.
    if (setUpFailed()) return;
    TestClient client;
    EXPECT_EQ(kq::PlatformWindow::create(0, &client, 60), nullptr);
}

TEST_F(PlatformWindowTest, TicksDrawTheClientIntoTheChildWindowAndAQuietFrameDrawsNothing)
{
    if (setUpFailed()) return;
    TestClient client;
    auto window = open(client);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->getNVGContext(), nullptr);
    // Opening the window adds exactly one live NanoVG context.
    EXPECT_EQ(kq::liveNanoVGContextCount(), mLiveBefore + 1);
    tick(*window, 3);
    // The layer and the client's view both take the parent's size of 400 × 280.
    EXPECT_EQ(window->layerSize().x(), 400.f);
    EXPECT_EQ(window->layerSize().y(), 280.f);
    EXPECT_EQ(client.coordinates.viewSizeInPixels.x(), 400.f);
    EXPECT_GE(window->framesDrawn(), 1u);
    // Two corners and the centre all show the widget's fill.
    for (auto [x, y] : {std::pair{2, 2}, {200, 140}, {397, 277}})
    {
        const Rgb p = pixelOf(window->childWindow(), x, y);
        EXPECT_TRUE(near(p, {40, 200, 120})) << x << "," << y << ": " << p.r << " " << p.g << " " << p.b;
    }

    // Nothing dirty, nothing exposed: no drawing and no swap.
    const uint64_t drawn = window->framesDrawn();
    const int draws = client.fill->draws;
    tick(*window, 3);
    EXPECT_EQ(window->framesDrawn(), drawn);
    EXPECT_EQ(client.fill->draws, draws);
    // Marking the widget dirty makes the next tick draw exactly one frame.
    client.fill->setDirty(true);
    tick(*window);
    EXPECT_EQ(window->framesDrawn(), drawn + 1);

    // stop takes the pointer by reference and leaves it null, and the window's context is no
    // longer live.
    kq::PlatformWindow::stop(window);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(kq::liveNanoVGContextCount(), mLiveBefore);
    EXPECT_EQ(outerErrors, 0);
}

TEST_F(PlatformWindowTest, FollowsTheParentsSizeAndAFixedScale)
{
    if (setUpFailed()) return;
    TestClient client;
    auto window = open(client);
    ASSERT_NE(window, nullptr);
    tick(*window);
    // With the parent at 600 × 420 and a scale of 1.5, the logical size is 600 / 1.5 × 420 / 1.5 =
    // 400 × 280, the same as before.
    window->setDisplayScale(1.5f);
    XResizeWindow(mDisplay, mParent, 600, 420);
    tick(*window, 2);
    EXPECT_EQ(window->layerSize().x(), 600.f);
    EXPECT_EQ(window->layerSize().y(), 420.f);
    EXPECT_FLOAT_EQ(window->logicalSize().x(), 400.f);
    EXPECT_FLOAT_EQ(window->logicalSize().y(), 280.f);
    EXPECT_FLOAT_EQ(client.coordinates.displayScale, 1.5f);
    int width = 0, height = 0;
    kq::getX11WindowSize(mDisplay, window->childWindow(), width, height);
    EXPECT_EQ(width, 600);
    EXPECT_EQ(height, 420);
    // A point near the new bottom-right corner shows the fill, so the frame was drawn at the new
    // size.
    const Rgb p = pixelOf(window->childWindow(), 590, 410);
    EXPECT_TRUE(near(p, {40, 200, 120})) << p.r << " " << p.g << " " << p.b;

    // A parent-less size request is replaced by the parent's size again.
    window->setSize(100.f, 70.f);
    tick(*window);
    // The size stays at the parent's 600, not the 100 that was requested.
    EXPECT_EQ(window->layerSize().x(), 600.f);
    kq::PlatformWindow::stop(window);
}

TEST_F(PlatformWindowTest, PointerEventsReachTheClientAndUnusedKeysGoToTheHost)
{
    if (setUpFailed()) return;
    TestClient client;
    auto window = open(client);
    ASSERT_NE(window, nullptr);
    tick(*window);

    // A press, a motion with Button1 held, a release, and a Button4 press, which reach the client
    // as down, drag, up and scroll.
    send(*window, pointerEvent(*window, ButtonPress, 50, 60, Button1, 0), ButtonPressMask);
    send(*window, pointerEvent(*window, MotionNotify, 70, 80, 0, Button1Mask), PointerMotionMask);
    send(*window, pointerEvent(*window, ButtonRelease, 70, 80, Button1, Button1Mask), ButtonReleaseMask);
    send(*window, pointerEvent(*window, ButtonPress, 70, 80, Button4, 0), ButtonPressMask);
    tick(*window);
    std::vector<std::string> types;
    for (const kq::GUIEvent& e : client.events)
        types.emplace_back(kq::Path(e.type) == kq::Path("down")     ? "down"
                           : kq::Path(e.type) == kq::Path("drag")   ? "drag"
                           : kq::Path(e.type) == kq::Path("up")     ? "up"
                           : kq::Path(e.type) == kq::Path("scroll") ? "scroll"
                                                                    : "other");
    EXPECT_EQ(types, (std::vector<std::string>{"down", "drag", "up", "scroll"}));
    ASSERT_EQ(client.events.size(), 4u);
    // A Button4 press scrolls by a delta.y of 1.
    EXPECT_FLOAT_EQ(client.events[3].delta.y(), 1.f);
    EXPECT_DOUBLE_EQ(client.events[0].time, 5.0);

    // Throws away key events from earlier, so the next checks only see the ones sent below.
    keysAtParent();
    // 'A' is bound: the editor takes it, the host gets only the release.
    send(*window, keyEvent(*window, KeyPress, XK_a), KeyPressMask);
    send(*window, keyEvent(*window, KeyRelease, XK_a), KeyReleaseMask);
    tick(*window);
    // The bound key produced exactly one command.
    EXPECT_EQ(client.commands.size(), 1u);
    EXPECT_EQ(keysAtParent(), (std::vector<int>{KeyRelease}));
    // F7 is not: it goes on to the host, press and release.
    send(*window, keyEvent(*window, KeyPress, XK_F7), KeyPressMask);
    send(*window, keyEvent(*window, KeyRelease, XK_F7), KeyReleaseMask);
    tick(*window);
    EXPECT_EQ(client.commands.size(), 1u);
    EXPECT_EQ(keysAtParent(), (std::vector<int>{KeyPress, KeyRelease}));
    kq::PlatformWindow::stop(window);
    EXPECT_EQ(outerErrors, 0);
}

// The host destroys its window first, with or without a frame in between.
TEST_F(PlatformWindowTest, AParentDestroyedFirstLeavesNothingToDestroyTwice)
{
    if (setUpFailed()) return;
    // With ticks in between, the window notices the loss itself: it reports the window gone and
    // drops its NanoVG context.
    for (const bool tickBetween : {true, false})
    {
        TestClient client;
        auto window = open(client);
        ASSERT_NE(window, nullptr);
        tick(*window, 2);
        XDestroyWindow(mDisplay, mParent);
        XSync(mDisplay, False);
        if (tickBetween)
        {
            tick(*window, 2);
            EXPECT_TRUE(window->windowGone());
            EXPECT_EQ(window->getNVGContext(), nullptr);
        }
        // The client is detached and its resources are cleared before stop, whether or not the
        // window has noticed that it is gone.
        kq::PlatformWindow::detachClient(*window);
        client.clearResources();
        {
            const DriverAllocations driver;
            kq::PlatformWindow::stop(window);
        }
        EXPECT_EQ(kq::liveNanoVGContextCount(), mLiveBefore);
        EXPECT_EQ(outerErrors, 0) << "tick between: " << tickBetween;
        // The parent from SetUp was destroyed, so a new one is made for the next pass and for the
        // rest of the fixture.
        mParent = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 400, 280, 0, 0, 0);
        XMapWindow(mDisplay, mParent);
        XSync(mDisplay, False);
    }
}

TEST_F(PlatformWindowTest, AFailedContextLeavesAWindowThatNeverDraws)
{
    if (setUpFailed()) return;
    TestClient client;
    testing::internal::CaptureStdout();
    // A GL major version of 99 cannot be created: the failure is printed to stdout, yet a window
    // is still returned, without a NanoVG context.
    auto window = open(client, 99);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(printed.find("Failed to create OpenGL context\n"), std::string::npos) << printed;
    EXPECT_EQ(window->getNVGContext(), nullptr);
    tick(*window, 3);
    // Without a context, ticks neither draw a frame nor call the widget's draw.
    EXPECT_EQ(window->framesDrawn(), 0u);
    EXPECT_EQ(client.fill->draws, 0);
    kq::PlatformWindow::stop(window);
    EXPECT_EQ(kq::liveNanoVGContextCount(), mLiveBefore);
    EXPECT_EQ(outerErrors, 0);
}

TEST(PlatformWindowScale, NoDisplayCountsAsScaleOne)
{
    // A display of 0 gives a scale of 1.
    EXPECT_FLOAT_EQ(kq::getWindowDisplayScale(0), 1.f);
}

} // namespace
