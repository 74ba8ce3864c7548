/*
 * Reads and writes the X11 CLIPBOARD selection. Each read opens a short-lived connection and asks
 * the owner to convert the selection into a property on a hidden window, following INCR chunks if
 * the owner sends them. Writing starts a server thread once, with its own connection and window.
 * setText stores the text, wakes that thread through a pipe with 'o' and waits for it to take
 * ownership. The thread then answers SelectionRequest events until it sees SelectionClear or reads
 * 'q'. A process-wide Xlib error handler silences errors on these connections.
 */
#if !defined(_WIN32)

#include "core/linux/X11Clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kq
{

namespace
{

using Clock = std::chrono::steady_clock;

// Errors on our own connections are expected (a requestor may destroy its window before we
// answer) and are ignored; errors on the host's connections go to the handler it had.
std::mutex gDisplaysMutex;
std::vector<Display*> gOwnDisplays; // guarded by gDisplaysMutex
XErrorHandler gPreviousErrorHandler = nullptr;
bool gErrorHandlerInstalled = false; // guarded by gDisplaysMutex

// Xlib keeps one error handler per process, so this one sees every connection and tells ours from
// the host's by looking the display up in the list.
int onXError(Display* display, XErrorEvent* error)
{
    {
        std::lock_guard<std::mutex> lock(gDisplaysMutex);
        if (std::find(gOwnDisplays.begin(), gOwnDisplays.end(), display) != gOwnDisplays.end())
            return 0;
    }
    return gPreviousErrorHandler ? gPreviousErrorHandler(display, error) : 0;
}

Display* openDisplay(const std::string& name)
{
    {
        std::lock_guard<std::mutex> lock(gDisplaysMutex);
        if (!gErrorHandlerInstalled)
        {
            // Installed before the first XOpenDisplay so the new connection's errors already reach
            // it; the handler it replaces is kept for other connections.
            gPreviousErrorHandler = XSetErrorHandler(onXError);
            gErrorHandlerInstalled = true;
        }
    }
    Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (display)
    {
        std::lock_guard<std::mutex> lock(gDisplaysMutex);
        gOwnDisplays.push_back(display);
    }
    return display;
}

void closeDisplay(Display* display)
{
    // XSync makes the server report outstanding errors while the display is still listed, so they
    // are ignored rather than passed to the host's handler.
    XSync(display, False);
    {
        std::lock_guard<std::mutex> lock(gDisplaysMutex);
        auto it = std::find(gOwnDisplays.begin(), gOwnDisplays.end(), display);
        if (it != gOwnDisplays.end()) gOwnDisplays.erase(it);
    }
    XCloseDisplay(display);
}

struct Atoms
{
    Atom clipboard, utf8String, textPlainUtf8, text, targets, timestamp, incr, transfer, stamp;
};

Atoms internAtoms(Display* display)
{
    const char* names[] = {"CLIPBOARD",
                           "UTF8_STRING",
                           "text/plain;charset=utf-8",
                           "TEXT",
                           "TARGETS",
                           "TIMESTAMP",
                           "INCR",
                           "KQ_CLIPBOARD_TRANSFER",
                           "KQ_CLIPBOARD_STAMP"};
    Atom atoms[9] = {};
    // One round trip for all nine names; their order must match the order of the Atoms fields
    // built below.
    XInternAtoms(display, const_cast<char**>(names), 9, False, atoms);
    return {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4],
            atoms[5], atoms[6], atoms[7], atoms[8]};
}

// Waits for an event that `wanted` accepts, passing every other event to `other`. False when the
// deadline passes first or the connection fails.
bool waitForEvent(Display* display, XEvent& event, const std::function<bool(const XEvent&)>& wanted,
                  const std::function<void(XEvent&)>& other, Clock::time_point deadline)
{
    // Requests the caller queued are sent first; otherwise the awaited reply could never come.
    XFlush(display);
    for (;;)
    {
        // Events Xlib has already read into its queue would not wake poll, so they are drained
        // before it.
        while (XPending(display) > 0)
        {
            XNextEvent(display, &event);
            if (wanted(event)) return true;
            if (other) other(event);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        // Each poll lasts at most 1000 ms, so the deadline is rechecked at least once a second;
        // EINTR simply loops.
        const int polled = poll(&fd, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (polled < 0 && errno != EINTR) return false;
    }
}

std::string latin1ToUtf8(const std::string& latin1)
{
    std::string out;
    out.reserve(latin1.size());
    for (unsigned char c : latin1)
    {
        if (c < 0x80)
        {
            out.push_back(static_cast<char>(c));
        }
        else
        {
            // Bytes 0x80 to 0xFF become two bytes: 0xE9 becomes 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Latin-1 for the STRING target; code points above U+00FF and malformed bytes become '?'.
std::string utf8ToLatin1(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();)
    {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80)
        {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // The length comes from the lead byte alone. A stray continuation byte (0x80 to 0xBF) or a
        // sequence cut off by the end counts as one byte and gives '?'.
        size_t length = (c >= 0xF0 && c < 0xF8) ? 4 : (c >= 0xE0) ? 3 : (c >= 0xC0) ? 2 : 1;
        if ((c >= 0xF8) || i + length > utf8.size()) length = 1;
        if (length == 2)
        {
            const unsigned char c2 = static_cast<unsigned char>(utf8[i + 1]);
            // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. The overlong C1 81 gives 0x41, which is below
            // 0x80 and so becomes '?'.
            const unsigned value = ((c & 0x1Fu) << 6) | (c2 & 0x3Fu);
            out.push_back((c2 & 0xC0) == 0x80 && value >= 0x80 && value <= 0xFF
                              ? static_cast<char>(value)
                              : '?');
        }
        else
        {
            // A three- or four-byte sequence lies above U+00FF, so it yields one '?' and its whole
            // length is skipped.
            out.push_back('?');
        }
        i += length;
    }
    return out;
}

// Reads and deletes a property of 8-bit items (or the 32-bit INCR size). False when it is
// missing, of another format, or larger than the bound.
bool readProperty(Display* display, Window window, Atom property, std::string& bytes, Atom& type)
{
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so at most kMaxTextBytes bytes are read. A longer
    // value leaves after above zero and is refused.
    const long maxLongs = static_cast<long>(X11Clipboard::kMaxTextBytes / 4);
    // With delete True the server removes the property only when nothing is left after the read.
    // Deleting the INCR property this way tells the owner to start sending chunks.
    if (XGetWindowProperty(display, window, property, 0, maxLongs, True, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success)
    {
        return false;
    }
    bool ok = type != None && after == 0 && (format == 8 || format == 32);
    if (ok && format == 8) bytes.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    // A refused read can leave the property behind, so it is deleted here.
    if (!ok) XDeleteProperty(display, window, property);
    return ok;
}

// Receives an incremental transfer: each new value of the property is the next chunk, an empty
// one ends the transfer.
bool readIncremental(Display* display, Window window, const Atoms& atoms, std::string& bytes,
                     Atom& type)
{
    bytes.clear();
    for (;;)
    {
        XEvent event;
        auto isNewChunk = [&](const XEvent& e)
        {
            return e.type == PropertyNotify && e.xproperty.window == window &&
                   e.xproperty.atom == atoms.transfer && e.xproperty.state == PropertyNewValue;
        };
        // Each chunk gets its own kReplyTimeoutMs, so the wait is bounded per chunk, not for the
        // whole transfer.
        const auto deadline =
            Clock::now() + std::chrono::milliseconds(X11Clipboard::kReplyTimeoutMs);
        if (!waitForEvent(display, event, isNewChunk, nullptr, deadline)) return false;
        std::string chunk;
        // readProperty deletes each chunk as it reads it, which asks the owner for the next one.
        if (!readProperty(display, window, atoms.transfer, chunk, type)) return false;
        if (chunk.empty()) return true;
        if (bytes.size() + chunk.size() > X11Clipboard::kMaxTextBytes) return false;
        bytes += chunk;
    }
}

std::string readSelection(Display* display)
{
    const Atoms atoms = internAtoms(display);
    if (XGetSelectionOwner(display, atoms.clipboard) == None) return {};

    // An unmapped 1x1 window serves as the requestor the owner writes into. PropertyChangeMask is
    // needed for the INCR chunk notices.
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);

    std::string result;
    // UTF8_STRING is tried first and STRING second. A refusal (property None) or a reply of
    // another type moves on to the next target; a timeout or a failed read stops at once.
    for (const Atom target : {atoms.utf8String, static_cast<Atom>(XA_STRING)})
    {
        XDeleteProperty(display, window, atoms.transfer);
        XConvertSelection(display, atoms.clipboard, target, atoms.transfer, window, CurrentTime);
        XEvent event;
        auto isReply = [&](const XEvent& e)
        {
            return e.type == SelectionNotify && e.xselection.requestor == window &&
                   e.xselection.selection == atoms.clipboard;
        };
        const auto deadline =
            Clock::now() + std::chrono::milliseconds(X11Clipboard::kReplyTimeoutMs);
        if (!waitForEvent(display, event, isReply, nullptr, deadline)) break;
        if (event.xselection.property == None) continue;

        std::string bytes;
        Atom type = None;
        if (!readProperty(display, window, event.xselection.property, bytes, type)) break;
        if (type == atoms.incr && !readIncremental(display, window, atoms, bytes, type)) break;
        if (type == atoms.utf8String || type == atoms.textPlainUtf8)
        {
            result = std::move(bytes);
            break;
        }
        if (type == XA_STRING)
        {
            result = latin1ToUtf8(bytes);
            break;
        }
    }
    XDestroyWindow(display, window);
    return result;
}

} // namespace

// State shared between the main thread and the server thread. They interact only through the pipe,
// the fields under mutex and the atomic owns.
struct X11Clipboard::Impl
{
    explicit Impl(std::string name) : displayName(std::move(name)) {}

    const std::string displayName;

    std::mutex mutex; // guards the fields up to `answered`
    std::condition_variable answeredChanged;
    std::string text;       // served while owning; written by setText and on losing it
    // setText waits until answered reaches the value it got here; equal counts mean no take is
    // pending.
    uint64_t requested = 0; // ownership requests made by setText
    uint64_t answered = 0;  // requests the server thread has handled
    bool lastTakeSucceeded = false;

    std::atomic<bool> owns{false}; // written by the server thread

    // Made by startServer on the main thread, then used by the server thread alone.
    Display* display = nullptr;
    Window window = 0;
    Atoms atoms{};
    // Server time of the last successful take. Requests stamped earlier are refused, and this is
    // the value served for TIMESTAMP.
    Time ownedSince = CurrentTime;
    size_t maxServedBytes = 0;
    // Pipe ends: setText writes 'o', stopServer writes 'q', and serve reads them.
    int wakeRead = -1, wakeWrite = -1;
    std::thread server;

    bool startServer()
    {
        // A running thread is kept, so only the first successful setText opens the server
        // connection.
        if (server.joinable()) return true;
        display = openDisplay(displayName);
        if (!display) return false;
        int fds[2];
        // Non-blocking so serve can drain every pending command and stop at EAGAIN; close-on-exec
        // keeps the ends out of child processes.
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        {
            closeDisplay(display);
            display = nullptr;
            return false;
        }
        wakeRead = fds[0];
        wakeWrite = fds[1];
        atoms = internAtoms(display);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display, window, PropertyChangeMask);
        long maxRequest = XExtendedMaxRequestSize(display);
        // XExtendedMaxRequestSize is 0 without BIG-REQUESTS. For example, 65535 units gives 65535
        // × 4 − 64 = 262076 bytes; the result never exceeds kMaxTextBytes.
        if (maxRequest == 0) maxRequest = XMaxRequestSize(display);
        // Request size in 4-byte units, less room for the ChangeProperty header.
        maxServedBytes = std::min(kMaxTextBytes, static_cast<size_t>(maxRequest) * 4 - 64);
        // The window and its input mask must reach the server before the thread takes over the
        // connection.
        XFlush(display);
        // From here on only the server thread uses display; the main thread touches it again only
        // after join.
        server = std::thread([this] { serve(); });
        return true;
    }

    void stopServer()
    {
        if (!server.joinable()) return;
        const char quit = 'q';
        while (write(wakeWrite, &quit, 1) < 0 && errno == EINTR)
        {
        }
        // The thread returns on 'q', so the connection is idle when the window and display are
        // released below.
        server.join();
        XDestroyWindow(display, window);
        closeDisplay(display);
        close(wakeRead);
        close(wakeWrite);
        display = nullptr;
    }

    void serve()
    {
        for (;;)
        {
            XEvent event;
            while (XPending(display) > 0)
            {
                XNextEvent(display, &event);
                handleEvent(event);
            }
            pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeRead, POLLIN, 0}};
            // EINTR wakes it with nothing to do and the loop polls again; any other error ends the
            // thread.
            if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents & POLLIN)
            {
                char commands[64];
                bool take = false;
                ssize_t n;
                // Reads until the pipe is empty. Several 'o' bytes merge into one take, and a 'q'
                // anywhere ends the thread at once, even with a take pending.
                while ((n = read(wakeRead, commands, sizeof commands)) > 0)
                {
                    for (ssize_t i = 0; i < n; ++i)
                    {
                        if (commands[i] == 'q') return;
                        take = take || commands[i] == 'o';
                    }
                }
                if (take) takeOwnership();
            }
        }
    }

    // Takes the selection with a server timestamp (a zero-length append to our own window's
    // property reports the server's time in its PropertyNotify).
    void takeOwnership()
    {
        uint64_t request;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Every setText counted up to this snapshot is answered by this take. A later one has
            // written its own 'o' and gets another take.
            request = requested;
        }
        XChangeProperty(display, window, atoms.stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        auto isStamp = [&](const XEvent& e)
        {
            return e.type == PropertyNotify && e.xproperty.window == window &&
                   e.xproperty.atom == atoms.stamp;
        };
        bool ok = false;
        const auto deadline = Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
        // Events that arrive while waiting go through handleEvent, so other clients' requests are
        // still answered.
        if (waitForEvent(
                display, event, isStamp, [this](XEvent& e) { handleEvent(e); }, deadline))
        {
            const Time now = event.xproperty.time;
            XSetSelectionOwner(display, atoms.clipboard, window, now);
            // The server ignores a set-owner whose time is older than the selection's last change,
            // so ownership is confirmed by asking.
            ok = XGetSelectionOwner(display, atoms.clipboard) == window;
            if (ok) ownedSince = now;
        }
        // owns is stored before answered, so a setText woken by the notify already sees the new
        // value through ownsSelection.
        owns.store(ok, std::memory_order_release);
        {
            std::lock_guard<std::mutex> lock(mutex);
            answered = request;
            lastTakeSucceeded = ok;
        }
        answeredChanged.notify_all();
    }

    void handleEvent(XEvent& event)
    {
        if (event.type == SelectionClear && event.xselectionclear.selection == atoms.clipboard)
        {
            owns.store(false, std::memory_order_release);
            std::lock_guard<std::mutex> lock(mutex);
            if (requested == answered)
                text.clear(); // keep a text that a pending request will serve
        }
        else if (event.type == SelectionRequest)
        {
            answerRequest(event.xselectionrequest);
        }
    }

    void answerRequest(const XSelectionRequestEvent& request)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        // Requests from before we took the selection are refused.
        const bool current = request.time == CurrentTime || request.time >= ownedSince;
        if (request.selection == atoms.clipboard && owns.load(std::memory_order_acquire) && current)
        {
            // A requestor that gives property None gets the reply in a property named like the
            // target.
            const Atom property = request.property == None ? request.target : request.property;
            if (request.target == atoms.targets)
            {
                const Atom offered[] = {atoms.targets,       atoms.timestamp, atoms.utf8String,
                                        atoms.textPlainUtf8, atoms.text,      XA_STRING};
                // Xlib takes format-32 data as an array of longs; Atom is an unsigned long, so the
                // six atoms are passed as they are.
                XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered), 6);
                reply.xselection.property = property;
            }
            else if (request.target == atoms.timestamp)
            {
                // Widened to long for the same format-32 rule.
                const long stamp = static_cast<long>(ownedSince);
                XChangeProperty(display, request.requestor, property, XA_INTEGER, 32,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(&stamp), 1);
                reply.xselection.property = property;
            }
            else if (request.target == atoms.utf8String || request.target == atoms.textPlainUtf8 ||
                     request.target == atoms.text || request.target == XA_STRING)
            {
                std::string bytes;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    // Copied under the lock because setText may replace text meanwhile. STRING
                    // requests get Latin-1; all others get the stored UTF-8.
                    bytes = request.target == XA_STRING ? utf8ToLatin1(text) : text;
                }
                // Texts beyond one request are not served: no incremental sending.
                if (bytes.size() <= maxServedBytes)
                {
                    const Atom type =
                        request.target == atoms.text ? atoms.utf8String : request.target;
                    XChangeProperty(display, request.requestor, property, type, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(bytes.data()),
                                    static_cast<int>(bytes.size()));
                    reply.xselection.property = property;
                }
            }
        }
        // Every request gets a SelectionNotify; property None tells the requestor it was refused.
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XFlush(display);
    }
};

X11Clipboard::X11Clipboard(std::string displayName)
    : impl_(std::make_unique<Impl>(std::move(displayName)))
{
}

X11Clipboard::~X11Clipboard()
{
    // Destroying the server window also ends this object's ownership of the selection in the X
    // server.
    impl_->stopServer();
}

std::string X11Clipboard::getText()
{
    // A separate connection from the server thread's, so the two threads never share a Display.
    Display* display = openDisplay(impl_->displayName);
    if (!display) return {};
    std::string text = readSelection(display);
    closeDisplay(display);
    return text;
}

bool X11Clipboard::setText(const std::string& utf8)
{
    if (utf8.size() > kMaxTextBytes) return false;
    if (!impl_->startServer()) return false;
    uint64_t request;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->text = utf8;
        // The text and the count change together, so the server thread never sees a new count
        // paired with the old text.
        request = ++impl_->requested;
    }
    const char take = 'o';
    while (write(impl_->wakeWrite, &take, 1) < 0 && errno == EINTR)
    {
    }
    std::unique_lock<std::mutex> lock(impl_->mutex);
    // The predicate also covers a take that finished before the wait began.
    const bool answered =
        impl_->answeredChanged.wait_for(lock, std::chrono::milliseconds(kReplyTimeoutMs),
                                        [&] { return impl_->answered >= request; });
    // False on timeout, or when the server would not hand over the selection.
    return answered && impl_->lastTakeSucceeded;
}

bool X11Clipboard::ownsSelection() const
{
    return impl_->owns.load(std::memory_order_acquire);
}

namespace
{
std::unique_ptr<X11Clipboard> gPlatformClipboard; // [main-thread]
}

ClipboardBackend& platformClipboard()
{
    if (!gPlatformClipboard) gPlatformClipboard = std::make_unique<X11Clipboard>();
    return *gPlatformClipboard;
}

void releasePlatformClipboard()
{
    // Destroying the clipboard joins its thread and closes its display, removing it from
    // gOwnDisplays.
    gPlatformClipboard.reset();
    std::lock_guard<std::mutex> lock(gDisplaysMutex);
    if (!gErrorHandlerInstalled || !gOwnDisplays.empty()) return;
    // Xlib must not call into code that may be unloaded: the handler that was there
    // before goes back, unless another one was installed after ours.
    const XErrorHandler current = XSetErrorHandler(gPreviousErrorHandler);
    // XSetErrorHandler returns the handler it replaced. Anything other than onXError means a later
    // handler is in place, so it is put back and ours stays recorded as installed.
    if (current != onXError)
    {
        XSetErrorHandler(current);
        return;
    }
    gPreviousErrorHandler = nullptr;
    gErrorHandlerInstalled = false;
}

} // namespace kq

#endif // !_WIN32
