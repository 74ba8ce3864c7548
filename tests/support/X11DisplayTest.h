#pragma once

// A test on a private Xvfb display. While it runs, an X error handler counts
// the errors that no scoped trap caught (outerErrors); the previous handler is
// put back at the end.

#include <gtest/gtest.h>

#include "tests/support/XvfbDisplay.h"

#include <X11/Xlib.h>

namespace kq::test
{

class X11DisplayTest : public ::testing::Test
{
public:
    static inline int outerErrors = 0;

protected:
    // screen: as XvfbDisplay takes it; windows read back must fit on it.
    explicit X11DisplayTest(const char* screen = "320x240x24") : mXvfb(screen) {}

    // Subclasses that add to it return early when this skipped or failed.
    void SetUp() override
    {
        if (!mXvfb.installed()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(mXvfb.running()) << mXvfb.problem();
        mDisplay = XOpenDisplay(mXvfb.name().c_str());
        ASSERT_NE(mDisplay, nullptr);
        outerErrors = 0;
        mPrevious = XSetErrorHandler(countOuterError);
    }
    void TearDown() override
    {
        if (!mDisplay) return;
        XSync(mDisplay, False);
        XSetErrorHandler(mPrevious);
        XCloseDisplay(mDisplay);
        mDisplay = nullptr;
    }
    bool setUpFailed() const { return IsSkipped() || HasFatalFailure() || !mDisplay; }

    static int countOuterError(Display*, XErrorEvent*)
    {
        ++outerErrors;
        return 0;
    }

    XvfbDisplay mXvfb;
    Display* mDisplay = nullptr;
    XErrorHandler mPrevious = nullptr;
};

} // namespace kq::test
