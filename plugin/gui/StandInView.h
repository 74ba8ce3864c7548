#pragma once

// The editor shown until the product's main view exists: a 10 x 7 grid-unit
// panel that draws a few shapes, an SVG image and text, and shows what input
// reached it (a mark at the last click, a bar per wheel step, counters), so
// the road from the host's window to the widgets can be seen and tested.
// [main-thread] every operation.

#include <cstdint>
#include <vector>

#include "core/text/Symbol.h"
#include "core/values/Geometry.h"
#include "gui/framework/app/CLAPView.h"
#include "synth/engine/RodezEruvi.h"

class StandInView : public kq::CLAPView<RodezEruvi>
{
public:
    // What reached the panel (pointer events in grid units) and the view
    // (key commands).
    struct Seen
    {
        int downs{0};
        int ups{0};
        int drags{0};
        int scrolls{0};
        float wheel{0.f}; // sum of the wheel steps
        kq::Vec2 lastDown{-1.f, -1.f};
        std::vector<kq::Symbol> commands;
    };

    static constexpr float kGridWidth = 10.f;
    static constexpr float kGridHeight = 7.f;

    explicit StandInView(RodezEruvi* engine);
    ~StandInView() override;

    // The font and the parsed SVG image.
    void createResources(NVGcontext* vg) override;
    // The one panel covering the grid.
    void makeWidgets() override;
    // "move_left" and "move_right" (the arrow keys in the editor's key table)
    // step the panel's colour; every command is recorded.
    int handleKeyCommand(kq::Symbol command) override;

    Seen seen;
    int colourIndex{0};
};

// The source of the stand-in's SVG image.
extern const char* const kStandInSVG;
