/*
 * Implements nestable error traps as a chain through gInnermost. Each constructor pushes a trap
 * and installs the one shared handler; each destructor restores the handler it replaced and pops
 * the trap. The handler walks the chain for a trap on the failing display and records the error
 * there.
 */
#include "gui/framework/platform/X11ErrorTrap.h"

#include <X11/Xlib.h>

namespace kq
{

namespace
{
// The innermost trap; traps nest as scopes do. Only the main thread makes them.
X11ErrorTrap* gInnermost = nullptr;
} // namespace

struct X11ErrorTrap::Handler
{
    static int handle(Display* display, XErrorEvent* error);
};

X11ErrorTrap::X11ErrorTrap(Display* display) : mDisplay(display)
{
    if (!mDisplay) return;
    // Errors of requests sent before the trap reach the previous handler, not this trap.
    XSync(mDisplay, False);
    mOuter = gInnermost;
    gInnermost = this;
    mPrevious = reinterpret_cast<AnyHandler>(XSetErrorHandler(&Handler::handle));
}

X11ErrorTrap::~X11ErrorTrap()
{
    if (!mDisplay) return;
    // The sync delivers the errors of requests made in the scope before the handler is swapped
    // back.
    XSync(mDisplay, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(mPrevious));
    gInnermost = mOuter;
}

bool X11ErrorTrap::failed()
{
    if (mDisplay) XSync(mDisplay, False);
    return mErrorCode != 0;
}

int X11ErrorTrap::Handler::handle(Display* display, XErrorEvent* error)
{
    // Traps are searched innermost first; the nearest one on the display keeps only its first
    // error code.
    for (X11ErrorTrap* trap = gInnermost; trap; trap = trap->mOuter)
    {
        if (trap->mDisplay != display) continue;
        if (trap->mErrorCode == 0) trap->mErrorCode = error->error_code;
        return 0;
    }
    // Another connection's error: whoever handled errors before us decides.
    X11ErrorTrap* outermost = gInnermost;
    while (outermost && outermost->mOuter) outermost = outermost->mOuter;
    if (outermost && outermost->mPrevious) return reinterpret_cast<XErrorHandler>(outermost->mPrevious)(display, error);
    return 0;
}

} // namespace kq
