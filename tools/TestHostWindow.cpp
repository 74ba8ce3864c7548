/*
 * Shows the plug-in's editor in an X11 window while audio runs, and can save the window's pixels
 * as a PNG. runWindowMode loads and starts the plug-in, then opens an EditorWindow, which creates
 * the plug-in's GUI inside a top-level X window and turns two keyboard rows into notes. Each loop
 * turn polls X events into an InputEvents list, follows the host's count of resize requests,
 * renders whole blocks up to the current time (throwing the audio away) and runs the host's idle.
 * Given a frame count, it runs exactly that many 15 ms frames; otherwise it runs in real time
 * until the window is closed. Any screenshot is taken after the loop, while the editor still
 * exists.
 */
#include "tools/TestHostWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "clap/ext/gui.h"
#include "tools/TestHost.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace testhost
{

namespace
{

constexpr const char* kProgram = "rovov-testhost";
constexpr int kFramePeriodMs = 15; // the editor's frame timer at 60 frames per second

// Uses the steady clock, so changes to the wall clock cannot bend the frame timing.
int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Two rows of a piano on the keyboard: Z S X D C V G B H N J M from C3,
// Q 2 W 3 E R 5 T 6 Y 7 U I from C4. -1 for any other key.
int noteOfKey(KeySym sym)
{
    // The lower row gives keys 48..59 and the upper row 60..72, e.g. XK_2 (index 1) gives 61 and
    // XK_i gives 72.
    static const KeySym lower[] = {XK_z, XK_s, XK_x, XK_d, XK_c, XK_v, XK_g, XK_b, XK_h, XK_n, XK_j, XK_m};
    static const KeySym upper[] = {XK_q, XK_2, XK_w, XK_3, XK_e, XK_r, XK_5,
                                   XK_t, XK_6, XK_y, XK_7, XK_u, XK_i};
    for (size_t i = 0; i < sizeof lower / sizeof lower[0]; ++i)
        if (sym == lower[i]) return 48 + static_cast<int>(i);
    for (size_t i = 0; i < sizeof upper / sizeof upper[0]; ++i)
        if (sym == upper[i]) return 60 + static_cast<int>(i);
    return -1;
}

// Shifts the field down to its lowest set bit, then scales it to 0..255. With a 16-bit red mask
// 0xF800, the shift is 11 and max is 31, so v = 16 gives 16·255/31 = 131. A zero mask gives 0.
unsigned char channelOf(unsigned long pixel, unsigned long mask)
{
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const unsigned long v = (pixel & mask) >> shift;
    const unsigned long max = mask >> shift;
    return static_cast<unsigned char>(max == 255 ? v : v * 255 / max);
}

// Copies a window's pixels into rgba (width x height) at (x, y), clipped.
void pasteWindow(Display* display, Window window, int x, int y, std::vector<unsigned char>& rgba, int width,
                 int height)
{
    XWindowAttributes a{};
    // Windows not viewable are skipped along with all their children, so hidden parts stay as the
    // buffer's zeros.
    if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable) return;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image) return;
    for (int row = 0; row < a.height; ++row)
        for (int col = 0; col < a.width; ++col)
        {
            const int px = x + col, py = y + row;
            // Pixels outside the target buffer are clipped, which lets children lie partly
            // outside.
            if (px < 0 || py < 0 || px >= width || py >= height) continue;
            const unsigned long p = XGetPixel(image, col, row);
            unsigned char* d = &rgba[(static_cast<size_t>(py) * width + px) * 4];
            d[0] = channelOf(p, a.visual->red_mask);
            d[1] = channelOf(p, a.visual->green_mask);
            d[2] = channelOf(p, a.visual->blue_mask);
            d[3] = 255;
        }
    XDestroyImage(image);
    // Children of another depth are not in their parent's image: each is read on its own.
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // XQueryTree lists children from bottom to top of the stacking order, so upper windows are
    // pasted last and cover lower ones.
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes c{};
        if (XGetWindowAttributes(display, children[i], &c))
            pasteWindow(display, children[i], x + c.x, y + c.y, rgba, width, height);
    }
    if (children) XFree(children);
}

// Swallows X errors of windows that vanish while they are read.
int ignoreXError(Display*, XErrorEvent*)
{
    // The error is ignored, so Xlib does not take its default error action.
    return 0;
}

// Owns the plug-in's GUI and the top-level X window it sits in. The destructor destroys the GUI
// before the window that holds it, then syncs so the server has handled both.
class EditorWindow
{
public:
    EditorWindow(Display* display, const clap_plugin_t* plugin, const clap_plugin_gui_t* gui)
        : mDisplay(display), mPlugin(plugin), mGui(gui)
    {
    }
    ~EditorWindow()
    {
        if (mCreated) mGui->destroy(mPlugin);
        if (mWindow) XDestroyWindow(mDisplay, mWindow);
        XSync(mDisplay, False);
    }

    // Order matters: check the API, create, scale (only when positive), query the size, then make,
    // name and map the window. The XSync makes the window exist on the server before set_parent
    // embeds the editor. Once create succeeds, mCreated is set, so every later failure still gets
    // the GUI destroyed.
    bool open(double scale, std::string& error)
    {
        if (!mGui->is_api_supported(mPlugin, CLAP_WINDOW_API_X11, false))
        {
            error = "the plug-in's editor does not support embedded X11 windows";
            return false;
        }
        if (!mGui->create(mPlugin, CLAP_WINDOW_API_X11, false))
        {
            error = "the plug-in could not make its editor";
            return false;
        }
        mCreated = true;
        if (scale > 0.) mGui->set_scale(mPlugin, scale);
        uint32_t width = 0, height = 0;
        if (!mGui->get_size(mPlugin, &width, &height) || width == 0 || height == 0)
        {
            error = "the editor has no size";
            return false;
        }
        mWidth = width;
        mHeight = height;
        mWindow = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, width, height, 0, 0,
                                      BlackPixel(mDisplay, DefaultScreen(mDisplay)));
        XStoreName(mDisplay, mWindow, "Rovov 2 - rovov-testhost");
        XSelectInput(mDisplay, mWindow, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        // Registering WM_DELETE_WINDOW makes the close box arrive as a ClientMessage that
        // pollEvents turns into mClosed.
        mDeleteAtom = XInternAtom(mDisplay, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(mDisplay, mWindow, &mDeleteAtom, 1);
        XMapWindow(mDisplay, mWindow);
        XSync(mDisplay, False);
        clap_window_t record{};
        record.api = CLAP_WINDOW_API_X11;
        record.x11 = mWindow;
        if (!mGui->set_parent(mPlugin, &record))
        {
            error = "the editor could not be put into the window (no OpenGL?)";
            return false;
        }
        mGui->set_size(mPlugin, width, height);
        mGui->show(mPlugin);
        return true;
    }

    // The host's side of a request_resize.
    void resize(uint32_t width, uint32_t height)
    {
        uint32_t w = width, h = height;
        // adjust_size may change the request. A zero width or height afterwards leaves the window
        // as it is.
        mGui->adjust_size(mPlugin, &w, &h);
        if (w == 0 || h == 0) return;
        XResizeWindow(mDisplay, mWindow, w, h);
        mGui->set_size(mPlugin, w, h);
        mWidth = w;
        mHeight = h;
    }

    Window window() const { return mWindow; }
    bool closed() const { return mClosed; }

    // Reads our own events: keys as notes, the close box.
    void pollEvents(InputEvents& notes)
    {
        // Drains every pending event each call, so nothing waits for the next frame.
        while (XPending(mDisplay) > 0)
        {
            XEvent e;
            XNextEvent(mDisplay, &e);
            if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == mDeleteAtom)
                mClosed = true;
            else if ((e.type == KeyPress || e.type == KeyRelease) && e.xkey.window == mWindow)
            {
                // Index 0 is the unshifted keysym, so shifted or caps-locked letters still map to
                // notes.
                const int note = noteOfKey(XLookupKeysym(&e.xkey, 0));
                if (note < 0) continue;
                const bool down = e.type == KeyPress;
                // mHeld keeps each note to a single on and a single off, whatever repeats X sends
                // while a key is held.
                if (down == mHeld[note]) continue; // a held key's repeats
                mHeld[note] = down;
                if (down)
                    notes.noteOn(0, static_cast<int16_t>(note), 0.8);
                else
                    notes.noteOff(0, static_cast<int16_t>(note));
            }
            else if (e.type == ConfigureNotify && e.xconfigure.window == mWindow)
            {
                const auto w = static_cast<uint32_t>(e.xconfigure.width);
                const auto h = static_cast<uint32_t>(e.xconfigure.height);
                // ConfigureNotify also comes for moves, so the plug-in hears only real size
                // changes.
                if (w != mWidth || h != mHeight)
                {
                    mWidth = w;
                    mHeight = h;
                    mGui->set_size(mPlugin, w, h);
                }
            }
        }
    }

private:
    Display* mDisplay;
    const clap_plugin_t* mPlugin;
    const clap_plugin_gui_t* mGui;
    Window mWindow{0};
    Atom mDeleteAtom{0};
    bool mCreated{false};
    bool mClosed{false};
    uint32_t mWidth{0};
    uint32_t mHeight{0};
    bool mHeld[128]{};
};

} // namespace

// XSync first flushes pending drawing requests before the pixels are read. The ignoring error
// handler covers the whole read, and the second XSync delivers any late errors before the previous
// handler returns. Pixels that cannot be read stay 0.
bool writeWindowPNG(void* displayPointer, unsigned long window, const std::string& path, std::string* error)
{
    auto* display = static_cast<Display*>(displayPointer);
    XWindowAttributes a{};
    XSync(display, False);
    if (!display || !XGetWindowAttributes(display, window, &a) || a.width <= 0 || a.height <= 0)
    {
        if (error) *error = "the window cannot be read";
        return false;
    }
    const XErrorHandler previous = XSetErrorHandler(ignoreXError);
    std::vector<unsigned char> rgba(static_cast<size_t>(a.width) * a.height * 4, 0);
    pasteWindow(display, window, 0, 0, rgba, a.width, a.height);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!stbi_write_png(path.c_str(), a.width, a.height, 4, rgba.data(), a.width * 4))
    {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

int runWindowMode(const WindowModeOptions& o, std::FILE* out, std::FILE* err)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
    {
        std::fprintf(err, "%s: cannot open the X display (is DISPLAY set?)\n", kProgram);
        return 1;
    }
    // Declared before the module and instance, the display owner is destroyed after them, so it
    // outlives the editor that uses it on every return path.
    std::unique_ptr<Display, int (*)(Display*)> displayOwner(display, XCloseDisplay);

    std::string error;
    const std::unique_ptr<ClapModule> module = ClapModule::load(o.plugin, &error);
    if (!module)
    {
        std::fprintf(err, "%s: %s: %s\n", kProgram, o.plugin.c_str(), error.c_str());
        return 1;
    }
    HostOptions hostOptions;
    hostOptions.echoLog = o.verbose;
    PluginInstance instance(*module, hostOptions);
    if (!instance.valid() || !instance.start(o.rate, o.block))
    {
        std::fprintf(err, "%s: %s: the plug-in could not be started\n", kProgram, o.plugin.c_str());
        return 1;
    }
    const auto* gui = instance.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    if (!gui)
    {
        std::fprintf(err, "%s: %s: the plug-in has no editor (no \"clap.gui\")\n", kProgram, o.plugin.c_str());
        return 1;
    }

    int status = 0;
    {
        EditorWindow editor(display, instance.plugin(), gui);
        if (!editor.open(o.scale, error))
        {
            std::fprintf(err, "%s: %s: %s\n", kProgram, o.plugin.c_str(), error.c_str());
            return 1;
        }
        if (o.frames == 0)
            std::fprintf(out, "Play notes on Z S X D C V ... and Q 2 W 3 E ...; close the window to quit.\n");

        TestHost& host = instance.host();
        uint64_t rendered = 0;
        size_t nextPhraseEvent = 0;
        int resizeRequestsSeen = 0;
        InputEvents events;
        // Audio up to the frame (in samples), rendered and discarded; the
        // phrase's events go with the blocks they fall into.
        const auto renderUntil = [&](uint64_t due)
        {
            while (rendered + o.block <= due)
            {
                if (o.phrase)
                {
                    const auto& list = o.phrase->events();
                    while (nextPhraseEvent < list.size() && list[nextPhraseEvent].time < rendered + o.block)
                    {
                        std::vector<uint64_t> record = list[nextPhraseEvent].record;
                        auto* header = reinterpret_cast<clap_event_header_t*>(record.data());
                        const uint64_t time = list[nextPhraseEvent].time;
                        header->time = static_cast<uint32_t>(time > rendered ? time - rendered : 0);
                        events.raw(header);
                        ++nextPhraseEvent;
                    }
                }
                instance.process(o.block, &events);
                events.clear();
                rendered += o.block;
            }
        };
        const auto followResizeRequests = [&]
        {
            // Only the latest requested size is used, so several requests between two turns
            // collapse into one resize.
            if (host.guiResizeRequests.load() == resizeRequestsSeen) return;
            resizeRequestsSeen = host.guiResizeRequests.load();
            editor.resize(host.guiRequestedWidth.load(), host.guiRequestedHeight.load());
        };
        const auto samplesAt = [&](int64_t ms)
        { return static_cast<uint64_t>(static_cast<double>(ms) * o.rate / 1000.); };

        const int64_t start = nowMs();
        if (o.frames > 0)
        {
            // Exactly the frames asked for, each with its 15 ms of audio and
            // every host timer run once (the engine's messages, then the
            // editor's frame), however slowly the machine draws: the picture
            // is the one a user sees after that many frames, with the
            // engine's values and signals in it. A frame never comes sooner
            // than it would on screen, so animations run at their own pace.
            for (int frame = 1; frame <= o.frames; ++frame)
            {
                events.clear();
                editor.pollEvents(events);
                if (editor.closed()) break;
                followResizeRequests();
                renderUntil(samplesAt(static_cast<int64_t>(frame) * kFramePeriodMs));
                // Each deadline is measured from the start, so a sleep that oversteps one frame
                // does not push back the frames after it.
                const int64_t due = start + static_cast<int64_t>(frame) * kFramePeriodMs;
                const int64_t now = nowMs();
                if (now < due) std::this_thread::sleep_for(std::chrono::milliseconds(due - now));
                host.idle(instance.plugin(), true);
            }
        }
        else
        {
            for (;;)
            {
                events.clear();
                editor.pollEvents(events);
                if (editor.closed()) break;
                followResizeRequests();
                // Audio in real time.
                renderUntil(samplesAt(nowMs() - start));
                host.idle(instance.plugin());
                // A 1 ms sleep keeps the loop from spinning while audio follows the clock.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }

        // The screenshot is taken before the editor leaves scope, while its windows still exist.
        if (!o.screenshot.empty())
        {
            if (writeWindowPNG(display, editor.window(), o.screenshot, &error))
                std::fprintf(out, "%s: wrote %s\n", kProgram, o.screenshot.c_str());
            else
            {
                std::fprintf(err, "%s: %s\n", kProgram, error.c_str());
                status = 1;
            }
        }
    }
    return status;
}

} // namespace testhost
