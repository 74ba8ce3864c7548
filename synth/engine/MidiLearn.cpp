// MIDI learn and program-change input of RodezEruvi: learned controllers
// drive their parameters' "learn/input", the controller seen while learning is
// handed to the editor, and the last program change waits for the engine's
// program timer.

#include "synth/engine/RodezEruvi.h"

#include "synth/params/MeterParamTable.h"

namespace
{
// Controller code: MIDI channel (0-15) × 256 + controller number.
inline int controllerCode(uint8_t status, uint8_t controller)
{
    return (status & 0x0F) * 256 + controller;
}
} // namespace

void RodezEruvi::handleHostMidiEvents(const HostMidiMessage* events, size_t count)
{
    if (!events) return;
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t status = events[i].data[0];
        const uint8_t data1 = events[i].data[1];
        const uint8_t data2 = events[i].data[2];
        switch (status & 0xF0)
        {
        case 0xB0:
        {
            const int code = controllerCode(status, data1 & 0x7F);
            if (learning.load(std::memory_order_acquire))
                caughtController.store(code, std::memory_order_release);
            const auto bound = learnMap.find(code);
            if (bound == learnMap.end()) break;
            const float value = static_cast<float>(data2 & 0x7F) / 127.f;
            for (const kq::Path& path : bound->second)
                setRealParamFromAudio(path, value);
            break;
        }
        case 0xC0:
            pendingProgram.store(data1 & 0x7F, std::memory_order_release);
            break;
        default:
            break;
        }
    }
}

void RodezEruvi::setLearnTarget(const kq::Path& path)
{
    learnTarget = path;
    learning.store(!path.empty(), std::memory_order_release);
}

void RodezEruvi::clearLearnTarget()
{
    learnTarget = kq::Path();
    learning.store(false, std::memory_order_release);
}

void RodezEruvi::rebuildLearnMap()
{
    // Hashed, not registered: every element is a registered parameter name
    // already, and hashing takes no lock.
    const kq::Path learnSource = kq::Path::hashOnly("learn/source");
    const kq::Path learnInput = kq::Path::hashOnly("learn/input");
    learnMap.clear();
    for (const MeterParamInfo& row : MeterParamTable)
    {
        const kq::Path param = kq::Path::hashOnly(row.paramPath);
        const int code = audioParams.getRealValue(param + learnSource).getIntValue();
        if (code > 0) learnMap[code].push_back(param + learnInput);
    }
}
