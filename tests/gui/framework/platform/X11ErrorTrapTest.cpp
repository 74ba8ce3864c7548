/*
 * Tests the scoped X11ErrorTrap on a test display. While a trap exists, the first error of its own
 * connection is recorded in it instead of reaching the handler that was in place before. Ending
 * the trap's scope restores that handler. The fixture counts errors reaching the outer handler in
 * outerErrors, so each test can tell which handler saw an error.
 */
#include "gui/framework/platform/X11ErrorTrap.h"

#include <gtest/gtest.h>

#include "tests/support/X11DisplayTest.h"

#include <X11/Xlib.h>

namespace
{


class X11ErrorTrapTest : public kq::test::X11DisplayTest
{
protected:

    // A window id that names nothing any more.
    Window destroyedWindow()
    {
        // Creating, destroying and syncing leaves an id the server no longer knows, so later
        // requests on it fail with BadWindow.
        const Window w = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow(mDisplay, w);
        XSync(mDisplay, False);
        return w;
    }

};

TEST_F(X11ErrorTrapTest, CatchesTheErrorOfAVanishedWindowAndRestoresTheHandler)
{
    const Window gone = destroyedWindow();
    {
        kq::X11ErrorTrap trap(mDisplay);
        XMapWindow(mDisplay, gone);
        // failed() is already true right after XMapWindow, with no XSync by the test.
        EXPECT_TRUE(trap.failed());
        EXPECT_EQ(trap.errorCode(), BadWindow);
        // Only the first error is kept.
        XFreeColormap(mDisplay, gone);
        EXPECT_EQ(trap.errorCode(), BadWindow);
    }
    // Nothing reached the outer handler while the trap was active.
    EXPECT_EQ(kq::test::X11DisplayTest::outerErrors, 0);
    // The previous handler is back: a later error reaches it.
    XMapWindow(mDisplay, gone);
    XSync(mDisplay, False);
    EXPECT_EQ(kq::test::X11DisplayTest::outerErrors, 1);
}

TEST_F(X11ErrorTrapTest, ErrorsOfRequestsStillQueuedAtTheEndOfTheScopeAreCaught)
{
    const Window gone = destroyedWindow();
    {
        const kq::X11ErrorTrap trap(mDisplay);
        XUnmapWindow(mDisplay, gone); // not flushed inside the scope
    }
    XSync(mDisplay, False);
    // Had the trap's scope ended without catching the unflushed request, this sync would deliver
    // BadWindow to the outer handler and the count would be 1.
    EXPECT_EQ(kq::test::X11DisplayTest::outerErrors, 0);
}

TEST_F(X11ErrorTrapTest, EarlierErrorsAreNotCountedAndACleanScopeReportsNothing)
{
    const Window gone = destroyedWindow();
    XMapWindow(mDisplay, gone); // before the trap: the outer handler's
    kq::X11ErrorTrap trap(mDisplay);
    // The earlier request's error is counted by the outer handler by the time the trap exists, so
    // the trap does not inherit it.
    EXPECT_EQ(kq::test::X11DisplayTest::outerErrors, 1);
    const Window w = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(mDisplay, w);
    EXPECT_FALSE(trap.failed());
    // Valid requests leave failed() false and errorCode() 0.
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
    // The inner trap keeps its error to itself; the outer trap only sees errors made after the
    // inner one ends.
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
    // An error on a different connection bypasses the trap and reaches the previous handler
    // exactly once.
    EXPECT_EQ(kq::test::X11DisplayTest::outerErrors, 1);
    XCloseDisplay(other);
}

TEST(X11ErrorTrap, NullDisplayDoesNothing)
{
    kq::X11ErrorTrap trap(nullptr);
    EXPECT_FALSE(trap.failed());
}

} // namespace
