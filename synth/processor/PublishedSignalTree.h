#pragma once

// The signals an engine publishes to its editor: owned monitors keyed by path.
// Built on the main thread before processing starts and not restructured
// afterwards; the audio thread writes through the monitors, the editor reads
// them (see kq::SignalMonitor for the ring rules).

#include <memory>

#include "core/text/Path.h"
#include "core/values/Tree.h"
#include "dsp/signal/SignalMonitor.h"

namespace kq
{

class PublishedSignalTree : public Tree<std::unique_ptr<SignalMonitor>>
{
public:
    using Base = Tree<std::unique_ptr<SignalMonitor>>;

    // Stores the monitor at the path, creating missing nodes; a monitor already
    // there is deleted. An empty path stores nothing (the monitor is deleted).
    // Returns the node. [main-thread]
    Base& add(const Path& path, std::unique_ptr<SignalMonitor> monitor);

    // The monitor at the path, null when there is none. Creates nothing, so it
    // may be called on the audio thread. [thread-safe while not restructured]
    SignalMonitor* find(const Path& path) const;

    // The monitor slot at the path, created empty when absent. [main-thread]
    std::unique_ptr<SignalMonitor>& operator[](const Path& path) { return Base::operator[](path); }
};

} // namespace kq
