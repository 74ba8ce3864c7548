#include "gui/framework/platform/X11ErrorTrap.h"

#include <gtest/gtest.h>

#include "tests/support/XvfbDisplay.h"

#include <X11/Xlib.h>

namespace
{

int gOuterErrors = 0;
int countOuterError(Display*, XErrorEvent*)
{
    ++gOuterErrors;
    return 0;
}

class X11ErrorTrapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!mXvfb.installed()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(mXvfb.running()) << mXvfb.problem();
        mDisplay = XOpenDisplay(mXvfb.name().c_str());
        ASSERT_NE(mDisplay, nullptr);
        gOuterErrors = 0;
        mPrevious = XSetErrorHandler(countOuterError);
    }
    void TearDown() override
    {
        if (!mDisplay) return;
        XSetErrorHandler(mPrevious);
        XCloseDisplay(mDisplay);
    }

    // A window id that names nothing any more.
    Window destroyedWindow()
    {
        const Window w = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow(mDisplay, w);
        XSync(mDisplay, False);
        return w;
    }

    kq::test::XvfbDisplay mXvfb;
    Display* mDisplay = nullptr;
    XErrorHandler mPrevious = nullptr;
};

TEST_F(X11ErrorTrapTest, CatchesTheErrorOfAVanishedWindowAndRestoresTheHandler)
{
    const Window gone = destroyedWindow();
    {
        kq::X11ErrorTrap trap(mDisplay);
        XMapWindow(mDisplay, gone);
        EXPECT_TRUE(trap.failed());
        EXPECT_EQ(trap.errorCode(), BadWindow);
        // Only the first error is kept.
        XFreeColormap(mDisplay, gone);
        EXPECT_EQ(trap.errorCode(), BadWindow);
    }
    EXPECT_EQ(gOuterErrors, 0);
    // The previous handler is back: a later error reaches it.
    XMapWindow(mDisplay, gone);
    XSync(mDisplay, False);
    EXPECT_EQ(gOuterErrors, 1);
}

TEST_F(X11ErrorTrapTest, ErrorsOfRequestsStillQueuedAtTheEndOfTheScopeAreCaught)
{
    const Window gone = destroyedWindow();
    {
        const kq::X11ErrorTrap trap(mDisplay);
        XUnmapWindow(mDisplay, gone); // not flushed inside the scope
    }
    XSync(mDisplay, False);
    EXPECT_EQ(gOuterErrors, 0);
}

TEST_F(X11ErrorTrapTest, EarlierErrorsAreNotCountedAndACleanScopeReportsNothing)
{
    const Window gone = destroyedWindow();
    XMapWindow(mDisplay, gone); // before the trap: the outer handler's
    kq::X11ErrorTrap trap(mDisplay);
    EXPECT_EQ(gOuterErrors, 1);
    const Window w = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(mDisplay, w);
    EXPECT_FALSE(trap.failed());
    EXPECT_EQ(trap.errorCode(), 0);
}

TEST_F(X11ErrorTrapTest, NestedTrapsEachKeepTheirOwnErrors)
{
    const Window gone = destroyedWindow();
    kq::X11ErrorTrap outer(mDisplay);
    {
        kq::X11ErrorTrap inner(mDisplay);
        XMapWindow(mDisplay, gone);
        EXPECT_TRUE(inner.failed());
    }
    EXPECT_FALSE(outer.failed());
    XMapWindow(mDisplay, gone);
    EXPECT_TRUE(outer.failed());
}

TEST_F(X11ErrorTrapTest, ErrorsOfAnotherConnectionGoToThePreviousHandler)
{
    Display* other = XOpenDisplay(mXvfb.name().c_str());
    ASSERT_NE(other, nullptr);
    const Window gone = destroyedWindow();
    {
        kq::X11ErrorTrap trap(mDisplay);
        XMapWindow(other, gone);
        XSync(other, False);
        EXPECT_FALSE(trap.failed());
    }
    EXPECT_EQ(gOuterErrors, 1);
    XCloseDisplay(other);
}

TEST(X11ErrorTrap, NullDisplayDoesNothing)
{
    kq::X11ErrorTrap trap(nullptr);
    EXPECT_FALSE(trap.failed());
}

} // namespace
