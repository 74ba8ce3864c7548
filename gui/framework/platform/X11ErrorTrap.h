#pragma once

// Catches the X errors of one connection for the duration of a scope. Xlib's
// default handler ends the process, and a request that names a window the host
// already destroyed raises BadWindow; inside a trap such errors are recorded
// instead. The previous handler is put back when the scope ends, and errors of
// other connections are passed on to it.

struct _XDisplay;

namespace kq
{

class X11ErrorTrap
{
public:
    // Flushes what was sent before, so earlier errors are not counted. [main-thread]
    explicit X11ErrorTrap(_XDisplay* display);
    // Syncs, so errors of requests made inside the scope are caught, then
    // restores the previous handler. [main-thread]
    ~X11ErrorTrap();

    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Syncs and reports whether any error arrived so far in the scope.
    bool failed();
    // The error code of the first error caught (e.g. BadWindow = 3), 0 for none.
    int errorCode() const { return mErrorCode; }

private:
    struct Handler; // the installed X error handler, in the source file
    friend struct Handler;
    using AnyHandler = int (*)(_XDisplay*, void*);

    _XDisplay* mDisplay;
    int mErrorCode = 0;
    AnyHandler mPrevious = nullptr; // Xlib's handler type, cast back before use
    X11ErrorTrap* mOuter = nullptr;
};

} // namespace kq
