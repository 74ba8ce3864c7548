#pragma once

#include <array>
#include <cstddef>

#include "dsp/signal/SignalRingBuffer.h"
#include "gui/framework/widgets/Widget.h"

// The output section's four-channel oscilloscope: one small trace per output
// channel in a 2 × 2 grid (channel 0 top left, 1 top right, 2 bottom left,
// 3 bottom right), each the newest 256 samples of its channel, fed by a
// published signal of interleaved frames of four floats. Redrawn only when a
// trace would change: a silent engine's deliveries of zeros leave it alone.
// Properties: "bounds", "color" (the traces; a theme key or RGBA), "signal_name".
// Theme: "track" (the centre lines). Takes no input and sends nothing.
// [main-thread]
class OutputScope : public kq::Widget
{
public:
    static constexpr int kChannels = 4;
    static constexpr size_t kPoints = 256; // samples per trace, and per ring

    OutputScope(std::initializer_list<kq::NamedValue> properties = {});
    explicit OutputScope(const std::vector<kq::NamedValue>& properties);
    ~OutputScope() override;

    // A float array of whole frames of four samples, oldest first; a trailing
    // partial frame is ignored. Of a delivery longer than a ring only the
    // newest 256 frames are kept, as the ring would keep them. Marks the scope
    // dirty when any of the four traces now differs from the one last shown.
    // Anything else, and any value while not ready, is ignored.
    void processSignal(kq::Value value, kq::Symbol signalName) override;
    void draw(kq::DrawContext context) override;
    bool drawsExactlyUnderAnyScissor() const override { return true; }

    std::array<kq::SignalRingBuffer, kChannels> channelRings;
    // The trace being drawn; one buffer serves the four traces in turn.
    std::array<float, kPoints> traceBuffer{};
    // The traces as they show now: a ring's newest kPoints samples, or zeros
    // (flat) while it holds fewer.
    std::array<std::array<float, kPoints>, kChannels> shownTraces{};
    // Every ring got exactly kPoints of storage; otherwise signals are ignored
    // and the traces stay flat.
    bool ready{false};

private:
    void allocateRings();
};
