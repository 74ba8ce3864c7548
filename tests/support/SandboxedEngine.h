#pragma once

// An engine and a four-channel audio context at 48 kHz, publishing on, with the
// user folders (HOME, XDG_DATA_HOME) in a scratch folder that goes with it.
// Header only: include it from tests that link the synth layer.

#include "dsp/events/AudioContext.h"
#include "synth/engine/RodezEruvi.h"
#include "tests/support/ScratchFolder.h"

namespace kq::test
{

struct SandboxedEngine
{
    SandboxedEngine()
    {
        context.setSampleRate(48000.0);
        engine.setSampleRate(48000.0);
        engine.publishing.store(true);
    }

    // in this order: the folders are set before the engine looks for them
    ScratchFolder scratch;
    ScopedEnvironment home{"HOME", (scratch.path() / "home").c_str()};
    ScopedEnvironment xdgDataHome{"XDG_DATA_HOME", (scratch.path() / "data").c_str()};
    RodezEruvi engine;
    kq::AudioContext context{0, 4, 1};
};

} // namespace kq::test
