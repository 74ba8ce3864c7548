#pragma once

#include <array>

#include "gui/framework/widgets/Widget.h"

namespace kq
{

// A row of dots, one per voice: full strength while the voice is awake, half
// strength while it sleeps, from a published signal with one channel per
// voice. "num_dots" (8, clamped to 1..8 at setupParams), "dot_radius" (grid
// units, 1/48), "opacity"; the dots take the theme's "mark".
// [main-thread]
class VoiceDots : public Widget
{
public:
    static constexpr int kMaxDots = 8;

    using Widget::Widget;

    // Takes "num_dots"; adds no parameter description.
    void setupParams() override;
    // A float array of at least numDots elements: each of its last numDots
    // elements above 0.5 wakes its dot. Anything shorter, or any other value,
    // is ignored. Marks the widget dirty only when a dot changed.
    void processSignal(Value value, Symbol signalName) override;
    void draw(DrawContext context) override;
    bool drawsExactlyUnderAnyScissor() const override { return true; }

    int numDots{kMaxDots};
    std::array<bool, kMaxDots> awake{};

private:
    // numDots within 1..kMaxDots, whatever was stored in it.
    int dotCount() const;
};

} // namespace kq
