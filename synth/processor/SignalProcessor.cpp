/*
 * Listener-facing helpers and signal publishing for the processor base: every message goes through
 * the optional listener, and each sender returns early while it is empty.
 */
#include "synth/processor/SignalProcessor.h"

#include <utility>

namespace kq
{

void SignalProcessor::sendMessage(const Message& m) const
{
    if (listener) listener(m);
}

void SignalProcessor::sendParam(const Path& path)
{
    if (!listener) return;
    // Built once on first use; the parameter path is appended to it for each message.
    static const Path kSetParam("set_param");
    listener(Message(kSetParam + path, params.getRealValue(path), Message::kProcessorUpdate));
}

void SignalProcessor::broadcastParams()
{
    if (!listener) return;
    for (int i = 0; i < paramSync.size(); ++i)
        sendParam(paramSync.pathOf(i));
}

void SignalProcessor::publishSignal(const Path& path, int frameSize, int frames, int channels,
                                    int decimation)
{
    publishedSignals.add(path,
                         std::make_unique<SignalMonitor>(frameSize, frames, channels, decimation));
}

} // namespace kq
