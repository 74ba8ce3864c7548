#pragma once

// The process's one connection to an X display, shared by every editor window
// on it and by whoever else keeps it open (the plug-in keeps it for as long as
// an instance may open its editor again). Opening a connection and its first
// OpenGL use load the GL driver, and closing it unloads the driver again, which
// costs time and leaves the driver's exit hooks behind; one shared connection
// does that once.
//
// Events read from the connection reach every window registered with it; each
// window takes only those of its own windows.
//
// [main-thread] every operation: the connection belongs to the thread that
// opened it (the host's main thread).

#include <memory>
#include <string>
#include <vector>

struct _XDisplay;
union _XEvent;

namespace kq
{

class DisplayConnection
{
public:
    // Receives every event read from the connection.
    class Listener
    {
    public:
        virtual void handleEvent(_XEvent& event) = 0;
        // The listener asked for events of this window (e.g. a parent's
        // structure events), which must stay selected while it listens.
        virtual bool watches(unsigned long window) const = 0;

    protected:
        ~Listener() = default;
    };

    // The connection to the named display (empty: $DISPLAY): the one already
    // open when any holder keeps it, else a new one. Null when the display
    // cannot be opened.
    static std::shared_ptr<DisplayConnection> acquire(const std::string& displayName = {});
    // The open connection to the named display, or null; opens nothing.
    static std::shared_ptr<DisplayConnection> findOpen(const std::string& displayName = {});
    // Open connections of the process (tests).
    static size_t openCount();

    // Closes the display; the last holder's release does it.
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    _XDisplay* display() const { return mDisplay; }
    const std::string& name() const { return mName; }

    void addListener(Listener* listener);
    void removeListener(Listener* listener);
    bool hasListener(const Listener* listener) const;
    const std::vector<Listener*>& listeners() const { return mListeners; }
    // Some listener other than the one given watches the window.
    bool watchedByOthers(unsigned long window, const Listener* except) const;

    // Reads every event waiting on the connection and hands each to every
    // listener, in the order they registered. A listener removed meanwhile
    // gets nothing more.
    void dispatchPending();

private:
    DisplayConnection(_XDisplay* display, std::string name);

    _XDisplay* mDisplay;
    std::string mName;
    std::vector<Listener*> mListeners;
};

} // namespace kq
