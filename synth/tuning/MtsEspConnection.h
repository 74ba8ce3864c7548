#pragma once

// The engine's link to an MTS-ESP master: a client registered with the MTS-ESP
// library for the connection's lifetime, and the last answer to whether a
// master is connected. Without the library every answer is neutral.

#include <atomic>
#include <cstdint>

#include "core/text/Text.h"
#include "synth/tuning/MtsEspLibrary.h"

class MtsEspConnection
{
public:
    // [main-thread] Opens the library at its usual places and registers a client.
    MtsEspConnection();
    // [main-thread] Registers a client with the given library (which may be unloaded).
    explicit MtsEspConnection(kq::MtsEspLibrary library);
    // [main-thread] Deregisters the client.
    ~MtsEspConnection();

    MtsEspConnection(const MtsEspConnection&) = delete;
    MtsEspConnection& operator=(const MtsEspConnection&) = delete;

    bool hasClient() const { return mClient != nullptr; }

    // [audio-thread] Asks anew whether a master is connected.
    void refresh();
    // [thread-safe] The answer of the last refresh (or of construction).
    bool hasMaster() const { return mHasMaster.load(std::memory_order_relaxed); }

    // [main-thread] The master's scale name when a master is connected, else the
    // client's own scale name; empty without a client.
    kq::Text scaleName() const;
    // [thread-safe] 32-bit FNV-1a of the scale name's bytes, without copying
    // them; the offset basis 0x811c9dc5 for an absent name.
    uint32_t scaleNameHash() const;

    // [thread-safe] Whether the master wants the note (0-127) left unplayed;
    // channel 0-15, any other value for no particular channel. False above 127
    // or without a client.
    bool shouldFilterNote(int note, int channel) const;

    // [thread-safe] Retuning in semitones of a fractional note (limited to
    // 0-127), linear between the neighbouring whole notes; 0 for NaN and
    // without a client.
    float retuning(double note, int channel) const;

private:
    kq::MtsEspLibrary mLibrary;
    kq::MtsEspLibrary::Client* mClient{nullptr};
    std::atomic<bool> mHasMaster{false}; // written by refresh (audio thread), read by the editor
};
