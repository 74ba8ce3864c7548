/*
 * Keeps one registry for the whole process that maps each resolved display name to the connection
 * open on it. acquire hands out that connection while any shared_ptr holder keeps it alive, and
 * opens a new one otherwise. Registry entries hold only weak pointers, so the holders alone decide
 * when a connection's destructor removes its entry and closes the display. Each connection also
 * keeps its own listener list, and dispatchPending hands every queued event to each listener in
 * the order they registered.
 */
#include "gui/framework/platform/DisplayConnection.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace kq
{

namespace
{
struct OpenConnection
{
    std::string name;
    // Weak so the registry never keeps a display open; findLocked skips expired entries and
    // openCount does not count them.
    std::weak_ptr<DisplayConnection> connection;
};

// Guarded by registryMutex(). Entries go when their connection closes.
std::vector<OpenConnection>& registry()
{
    static auto* open = new std::vector<OpenConnection>; // outlives every holder, also at exit
    return *open;
}

std::mutex& registryMutex()
{
    // Never freed, like the registry, so a connection released during static destruction can still
    // lock it.
    static auto* mutex = new std::mutex;
    return *mutex;
}

// The display the name stands for: an empty name means $DISPLAY as it is now.
std::string resolvedName(const std::string& name)
{
    // Resolving makes "" and the name in $DISPLAY share one entry: with DISPLAY=":0", acquire("")
    // and acquire(":0") both look up ":0".
    const char* resolved = XDisplayName(name.empty() ? nullptr : name.c_str());
    return resolved ? resolved : "";
}

// Caller holds registryMutex(). Expired entries of the same name are passed over, so a newer live
// connection is still found while a dead entry lingers.
std::shared_ptr<DisplayConnection> findLocked(const std::string& name)
{
    for (const OpenConnection& entry : registry())
        if (entry.name == name)
            if (std::shared_ptr<DisplayConnection> live = entry.connection.lock()) return live;
    return nullptr;
}
} // namespace

DisplayConnection::DisplayConnection(Display* display, std::string name)
    : mDisplay(display), mName(std::move(name))
{
}

// By now this object's weak pointer has expired, so its entry goes through !live, along with other
// expired entries of the same name; a live connection of that name stays.
DisplayConnection::~DisplayConnection()
{
    {
        const std::lock_guard<std::mutex> lock(registryMutex());
        std::vector<OpenConnection>& open = registry();
        open.erase(std::remove_if(open.begin(), open.end(),
                                  [this](const OpenConnection& entry)
                                  {
                                      const std::shared_ptr<DisplayConnection> live = entry.connection.lock();
                                      return entry.name == mName && (!live || live.get() == this);
                                  }),
                   open.end());
        // Returns the vector's storage once no connection is registered.
        if (open.empty()) std::vector<OpenConnection>().swap(open);
    }
    // Null only for objects not made by acquire, which never constructs a connection without a
    // display.
    if (mDisplay) XCloseDisplay(mDisplay);
}

std::shared_ptr<DisplayConnection> DisplayConnection::acquire(const std::string& displayName)
{
    const std::string name = resolvedName(displayName);
    const std::lock_guard<std::mutex> lock(registryMutex());
    if (std::shared_ptr<DisplayConnection> live = findLocked(name)) return live;
    Display* display = XOpenDisplay(name.c_str());
    if (!display) return nullptr;
    // Built with new because the constructor is private, which std::make_shared cannot reach.
    std::shared_ptr<DisplayConnection> made(new DisplayConnection(display, name));
    // The entry keeps only a weak reference; the returned pointer is the first holder.
    registry().push_back({name, made});
    return made;
}

std::shared_ptr<DisplayConnection> DisplayConnection::findOpen(const std::string& displayName)
{
    const std::string name = resolvedName(displayName);
    const std::lock_guard<std::mutex> lock(registryMutex());
    return findLocked(name);
}

size_t DisplayConnection::openCount()
{
    const std::lock_guard<std::mutex> lock(registryMutex());
    size_t count = 0;
    for (const OpenConnection& entry : registry())
        if (!entry.connection.expired()) ++count;
    return count;
}

void DisplayConnection::addListener(Listener* listener)
{
    // Null and duplicates are ignored, so each listener receives each event once.
    if (listener && !hasListener(listener)) mListeners.push_back(listener);
}

void DisplayConnection::removeListener(Listener* listener)
{
    mListeners.erase(std::remove(mListeners.begin(), mListeners.end(), listener), mListeners.end());
    if (mListeners.empty()) std::vector<Listener*>().swap(mListeners);
}

bool DisplayConnection::hasListener(const Listener* listener) const
{
    return std::find(mListeners.begin(), mListeners.end(), listener) != mListeners.end();
}

// Lets a listener that is leaving check whether events it selected on a window are still wanted by
// another listener.
bool DisplayConnection::watchedByOthers(unsigned long window, const Listener* except) const
{
    for (const Listener* listener : mListeners)
        if (listener != except && listener->watches(window)) return true;
    return false;
}

void DisplayConnection::dispatchPending()
{
    if (!mDisplay) return;
    // Repeats until the queue is empty, so events queued while handlers run are dispatched in the
    // same call.
    while (XPending(mDisplay) > 0)
    {
        XEvent event;
        XNextEvent(mDisplay, &event);
        // By index: a listener may remove itself (or another) while it handles.
        for (size_t i = 0; i < mListeners.size(); ++i)
            mListeners[i]->handleEvent(event);
    }
}

} // namespace kq
