#pragma once

// The host's side of an editor benchmark: a connection to the X server the
// benchmark runs on and a mapped parent window for the editor.

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace bench
{

// The display named by DISPLAY, or null. Xvfb's socket can refuse a burst of
// connections for a moment (EAGAIN), so a few tries are made.
inline Display* openBenchDisplay()
{
    Display* display = nullptr;
    for (int attempt = 0; attempt < 50 && !display; ++attempt)
    {
        display = XOpenDisplay(nullptr);
        if (!display) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return display;
}

// A mapped top-level window of the given pixel size, as a host's editor frame.
inline Window makeHostWindow(Display* display, int width, int height)
{
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                                              static_cast<unsigned>(width), static_cast<unsigned>(height),
                                              0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

} // namespace bench
