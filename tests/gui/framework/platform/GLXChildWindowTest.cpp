/*
 * Runs GLXChildWindow against a test X display: each test maps a parent window, creates a GL child
 * in it, draws with a live NanoVG context into a WindowLayer, composites that layer onto the
 * window and reads the pixels back with XGetImage. GLWindowRig keeps the window, context and layer
 * together, so teardown runs with the window's context current and in a fixed order. Other tests
 * cover the failure texts, a parent destroyed before teardown, repeated create and destroy cycles
 * and layer sizes. Most tests end by requiring that no X error reached the outer handler and that
 * no NanoVG context is still live.
 */
#include "gui/framework/platform/GLXChildWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/framework/drawing/LiveNanoVGContexts.h"
#include "gui/framework/platform/WindowLayer.h"
#include "nanovg.h"
#include "tests/support/DriverAllocations.h"
#include "tests/support/X11DisplayTest.h"

// The macro has to come before <GL/gl.h>, because the header only declares the extension function
// prototypes when it is set.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{

using kq::test::DriverAllocations;

// Creation runs inside a DriverAllocations scope, as the other driver-heavy calls in these tests
// do; failure, when given, receives the text of the creation error.
std::unique_ptr<kq::GLXChildWindow> createWindow(Display* display, Window parent, int width, int height,
                                                 std::string* failure = nullptr)
{
    const DriverAllocations driver;
    return kq::GLXChildWindow::create(display, parent, width, height, failure);
}


// Colour channels from 0 to 255, unpacked from one pixel.
struct Rgb
{
    int r, g, b;
};

class GLXChildWindowTest : public kq::test::X11DisplayTest
{
protected:
    void SetUp() override
    {
        X11DisplayTest::SetUp();
        // When the base class could not bring up a display, no parent is made and mParent stays 0.
        if (setUpFailed()) return;
        mParent = makeParent();
    }

    // Maps a kWidth × kHeight window on the root and syncs, so the server has created it before a
    // child window is attached to it.
    Window makeParent()
    {
        const Window parent =
            XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, kWidth, kHeight, 0, 0, 0);
        XMapWindow(mDisplay, parent);
        XSync(mDisplay, False);
        return parent;
    }

    unsigned int childCount(Window window)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // XQueryTree allocates the list of children, so it has to be freed; if the call fails,
        // count stays 0.
        XQueryTree(mDisplay, window, &root, &parent, &children, &count);
        if (children) XFree(children);
        return count;
    }

    // Assumes a 24-bit layout with red in bits 16–23, green in 8–15 and blue in 0–7, so 0xC8285A
    // unpacks to {200, 40, 90}.
    Rgb pixel(XImage* image, int x, int y)
    {
        const unsigned long p = XGetPixel(image, x, y);
        return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
    }

    // Draws the top half in one colour and the bottom half in another into the
    // layer, puts the layer on the window and reads the window back.
    void drawAndCheck(kq::GLXChildWindow& window, NVGcontext* vg, kq::WindowLayer& layer, int width, int height)
    {
        const DriverAllocations driver;
        // The context has to be current before any GL or NanoVG call; on failure the ASSERT
        // returns from the helper only.
        ASSERT_TRUE(window.makeCurrent());
        // NanoVG draws into the layer's framebuffer, not into the window.
        kq::bindWindowLayer(layer);
        nvgBeginFrame(vg, static_cast<float>(width), static_cast<float>(height), 1.f);
        nvgBeginPath(vg);
        nvgRect(vg, 0, 0, static_cast<float>(width), static_cast<float>(height) / 2);
        nvgFillColor(vg, nvgRGB(200, 40, 90));
        nvgFill(vg);
        nvgBeginPath(vg);
        nvgRect(vg, 0, static_cast<float>(height) / 2, static_cast<float>(width), static_cast<float>(height) / 2);
        nvgFillColor(vg, nvgRGB(30, 160, 220));
        nvgFill(vg);
        nvgEndFrame(vg);
        // Goes back to the window's own framebuffer at the window's size before the layer is
        // composited onto it.
        kq::bindDefaultFramebuffer(width, height);
        kq::compositeWindowLayer(vg, layer, width, height);
        window.swapBuffers();
        // glFinish waits until GL has finished, and XSync waits for the server, so XGetImage reads
        // the frame that was just swapped.
        glFinish();
        XSync(mDisplay, False);

        XImage* image = XGetImage(mDisplay, window.window(), 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        // A tolerance of 2 per channel allows for rounding while compositing.
        const auto near = [](Rgb a, Rgb b) {
            return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
        };
        // Points in the top half; the last one lies 2 pixels above the split at height / 2, which
        // is (198, 73) at 200 × 150.
        for (const auto& [x, y] : {std::pair{1, 1}, {width / 2, height / 4}, {width - 2, height / 2 - 2}})
        {
            const Rgb p = pixel(image, x, y);
            EXPECT_TRUE(near(p, {200, 40, 90})) << x << "," << y << ": " << p.r << " " << p.g << " " << p.b;
        }
        // Points in the bottom half, for example (1, 148) and (100, 112) at 200 × 150.
        for (const auto& [x, y] : {std::pair{1, height - 2}, {width / 2, height * 3 / 4}})
        {
            const Rgb p = pixel(image, x, y);
            EXPECT_TRUE(near(p, {30, 160, 220})) << x << "," << y << ": " << p.r << " " << p.g << " " << p.b;
        }
        XDestroyImage(image);
    }

    static constexpr int kWidth = 200;
    static constexpr int kHeight = 150;

    Window mParent = 0;
};

// One editor window's GL objects, torn down in the window's order.
struct GLWindowRig
{
    std::unique_ptr<kq::GLXChildWindow> window;
    NVGcontext* vg = nullptr;
    std::unique_ptr<kq::WindowLayer> layer;

    // The members would otherwise be destroyed in reverse order of declaration, and vg, a raw
    // pointer, would never be deleted. Here the window's context is made current first, so the
    // layer's framebuffer and the NanoVG context are deleted while it is current, and the window
    // goes last, after everything that uses its context.
    ~GLWindowRig()
    {
        // window is null when creation failed and an ASSERT ended the test; the layer and the
        // context are still released.
        if (window) window->makeCurrentForTeardown();
        layer.reset();
        kq::deleteLiveNanoVGContext(vg);
        window.reset();
    }
};

TEST_F(GLXChildWindowTest, TheLayerDrawnWithNanoVGShowsInTheChildWindow)
{
    std::string failure;
    GLWindowRig rig;
    rig.window = createWindow(mDisplay, mParent, kWidth, kHeight, &failure);
    // failure holds the creation error text, so a failed ASSERT prints the reason.
    ASSERT_NE(rig.window, nullptr) << failure;
    EXPECT_EQ(failure, "");
    // swapControl names the swap control extension that is in use; an empty result means there is
    // none.
    EXPECT_NE(rig.window->swapControl(), "") << "no swap control extension on this server";
    // The GL window is the only child of the parent.
    EXPECT_EQ(childCount(mParent), 1u);
    int width = 0, height = 0;
    kq::getX11WindowSize(mDisplay, rig.window->window(), width, height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);

    // The context is registered, so isNanoVGContextLive and liveNanoVGContextCount can see it.
    rig.vg = kq::createLiveNanoVGContext(1);
    ASSERT_NE(rig.vg, nullptr);
    EXPECT_TRUE(kq::isNanoVGContextLive(rig.vg));
    rig.layer = kq::createWindowLayer(rig.vg, kWidth, kHeight);
    ASSERT_NE(rig.layer, nullptr);
    ASSERT_NE(rig.layer->framebuffer, nullptr);
    EXPECT_EQ(rig.layer->width, kWidth);
    EXPECT_EQ(rig.layer->height, kHeight);
    drawAndCheck(*rig.window, rig.vg, *rig.layer, kWidth, kHeight);

    // A resize replaces the layer; drawing goes on at the new size.
    rig.window->resize(120, 90);
    // The context has to be current again before the new layer is made; assigning to rig.layer
    // destroys the old layer while that context is current.
    ASSERT_TRUE(rig.window->makeCurrent());
    rig.layer = kq::createWindowLayer(rig.vg, 120, 90);
    drawAndCheck(*rig.window, rig.vg, *rig.layer, 120, 90);
    // outerErrors counts X errors that reached the test's outer error handler.
    EXPECT_EQ(kq::test::X11DisplayTest::outerErrors, 0);
}

TEST_F(GLXChildWindowTest, LayersAreAtLeast16PixelsOnEachSide)
{
    GLWindowRig rig;
    rig.window = createWindow(mDisplay, mParent, 10, 3);
    ASSERT_NE(rig.window, nullptr);
    rig.vg = kq::createLiveNanoVGContext(1);
    ASSERT_NE(rig.vg, nullptr);
    // Fractional sizes are truncated and then raised to at least 16: 10.9 × 3 becomes 16 × 16,
    // while 40.7 × 16.2 becomes 40 × 16.
    rig.layer = kq::createWindowLayer(rig.vg, 10.9, 3);
    ASSERT_NE(rig.layer, nullptr);
    EXPECT_EQ(rig.layer->width, 16);
    EXPECT_EQ(rig.layer->height, 16);
    rig.layer = kq::createWindowLayer(rig.vg, 40.7, 16.2);
    EXPECT_EQ(rig.layer->width, 40);
    EXPECT_EQ(rig.layer->height, 16);
    // Without a NanoVG context, no layer is created.
    EXPECT_EQ(kq::createWindowLayer(nullptr, 100, 100), nullptr);
}

TEST_F(GLXChildWindowTest, FailuresPrintTheWindowsTextsAndLeaveNothingBehind)
{
    // A window made and gone first: the driver's one-time set-up for this
    // display, whose blocks live until the process ends, happens there.
    createWindow(mDisplay, mParent, 16, 16).reset();
    std::string failure;
    // The parent is gone before the window is made.
    const Window gone = makeParent();
    // The window id is destroyed on the server and synced, so create is handed a parent that no
    // longer exists.
    XDestroyWindow(mDisplay, gone);
    XSync(mDisplay, False);
    EXPECT_EQ(kq::GLXChildWindow::create(mDisplay, gone, 100, 100, &failure), nullptr);
    EXPECT_EQ(failure, "GetDC failed\n");

    failure.clear();
    // A parent of 0 and a null display fail with the same text.
    EXPECT_EQ(kq::GLXChildWindow::create(mDisplay, 0, 100, 100, &failure), nullptr);
    EXPECT_EQ(failure, "GetDC failed\n");
    failure.clear();
    EXPECT_EQ(kq::GLXChildWindow::create(nullptr, mParent, 100, 100, &failure), nullptr);
    EXPECT_EQ(failure, "GetDC failed\n");

    // No context of a version the driver lacks.
    failure.clear();
    // No driver offers version 9.9. The failure text has to start with the first line and also
    // contain the second.
    kq::GLXChildWindow::Options impossible;
    impossible.glMajor = 9;
    impossible.glMinor = 9;
    EXPECT_EQ(kq::GLXChildWindow::create(mDisplay, mParent, 100, 100, impossible, &failure), nullptr);
    EXPECT_EQ(failure.rfind("wglCreateContext failed: ", 0), 0u) << failure;
    EXPECT_NE(failure.find("\nFailed to create OpenGL context\n"), std::string::npos) << failure;
    // Nothing is left of the child window that was made before the context failed.
    EXPECT_EQ(childCount(mParent), 0u); // the half-made window is gone again

    EXPECT_EQ(kq::test::X11DisplayTest::outerErrors, 0);
}

// The host destroys its window (and with it ours) before the editor closes.
TEST_F(GLXChildWindowTest, ParentDestroyedFirstThenTeardownRaisesNoXError)
{
    // With noticed set, the test drains the events, sees the child's DestroyNotify and calls
    // forgetWindow. Without it, the rig tears down a window the server has already destroyed. Both
    // ways must raise no X error and leave no live context.
    for (const bool noticed : {true, false})
    {
        const Window parent = makeParent();
        {
            GLWindowRig rig;
            rig.window = createWindow(mDisplay, parent, 64, 48);
            ASSERT_NE(rig.window, nullptr);
            rig.vg = kq::createLiveNanoVGContext(1);
            rig.layer = kq::createWindowLayer(rig.vg, 64, 48);
            drawAndCheck(*rig.window, rig.vg, *rig.layer, 64, 48);

            // Destroying the parent also destroys the child window on the server.
            XDestroyWindow(mDisplay, parent);
            XSync(mDisplay, False);
            if (noticed)
            {
                // The child's DestroyNotify tells the window it is gone.
                XEvent event;
                bool destroyed = false;
                // After the XSync, the DestroyNotify is already queued, so reading until the queue
                // is empty is enough to find it.
                while (XPending(mDisplay))
                {
                    XNextEvent(mDisplay, &event);
                    if (event.type == DestroyNotify && event.xdestroywindow.window == rig.window->window())
                        destroyed = true;
                }
                EXPECT_TRUE(destroyed);
                // After forgetWindow, the window counts as gone and refuses to make its context
                // current.
                rig.window->forgetWindow();
                EXPECT_TRUE(rig.window->windowGone());
                EXPECT_FALSE(rig.window->makeCurrent());
            }
        }
        // The rig's destructor has run by now; the sync makes any X error from that teardown reach
        // the handler before outerErrors is checked.
        XSync(mDisplay, False);
        EXPECT_EQ(kq::test::X11DisplayTest::outerErrors, 0) << (noticed ? "noticed" : "not noticed");
        EXPECT_EQ(kq::liveNanoVGContextCount(), 0u);
    }
}

TEST_F(GLXChildWindowTest, TwentyCreateAndDestroyCyclesLeaveNoLiveContext)
{
    for (int cycle = 0; cycle < 20; ++cycle)
    {
        GLWindowRig rig;
        // Every cycle builds a full rig, resizes it and then destroys it at the end of the loop
        // body.
        rig.window = createWindow(mDisplay, mParent, 80, 60);
        ASSERT_NE(rig.window, nullptr) << cycle;
        rig.vg = kq::createLiveNanoVGContext(1);
        ASSERT_NE(rig.vg, nullptr);
        EXPECT_EQ(kq::liveNanoVGContextCount(), 1u);
        rig.layer = kq::createWindowLayer(rig.vg, 80, 60);
        rig.window->resize(70, 50);
        ASSERT_TRUE(rig.window->makeCurrent());
        // The new layer replaces the 80 × 60 one while the context is current.
        rig.layer = kq::createWindowLayer(rig.vg, 70, 50);
        // The first frame after the resize already has the new size.
        if (cycle % 5 == 0) drawAndCheck(*rig.window, rig.vg, *rig.layer, 70, 50);
    }
    // Every rig's destructor has deleted its context and destroyed its child window.
    EXPECT_EQ(kq::liveNanoVGContextCount(), 0u);
    EXPECT_EQ(childCount(mParent), 0u);
    EXPECT_EQ(kq::test::X11DisplayTest::outerErrors, 0);
}

// A layer that outlives its NanoVG context frees only its record.
TEST_F(GLXChildWindowTest, ALayerOutlivingItsContextDoesNotTouchIt)
{
    // No rig here, so the order can be reversed by hand: the context is deleted while the layer
    // still exists.
    auto window = createWindow(mDisplay, mParent, 32, 32);
    ASSERT_NE(window, nullptr);
    NVGcontext* vg = kq::createLiveNanoVGContext(1);
    ASSERT_NE(vg, nullptr);
    auto layer = kq::createWindowLayer(vg, 32, 32);
    ASSERT_NE(layer->framebuffer, nullptr);
    kq::deleteLiveNanoVGContext(vg);
    EXPECT_FALSE(kq::isNanoVGContextLive(vg));
    layer.reset(); // ASan reports a use of the deleted context, LSan a lost record
    // The window goes last, after the layer.
    window.reset();
}

} // namespace
