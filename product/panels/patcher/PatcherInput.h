#pragma once

#include <cstdint>

#include <initializer_list>
#include <vector>

#include "gui/framework/widgets/Widget.h"
#include "nanovg.h"

// An input jack of the patch cords: a modulation source. A small disc that
// glows with the level of its source's published signal, and the place where
// a press starts a new cord.
//
// Properties: "bounds" (the disc is centred in them), "patcher_in" (text
// "patcher" followed by the jack number), "signal_name", "color" and
// "indicator" (theme key or RGBA: the disc's colour at half and at full
// level), "cord_color" (read by the patcher), "hilight" (int: a ring round the
// disc) and "hilight_color" (written by the patcher, not drawn here),
// "enabled" (1; 0 ignores the pointer and fades the jack to a quarter),
// "opacity" (1; multiplies the alpha of every colour but the background).
//
// Each pointer event of a gesture becomes one message to the patcher: the
// "patcher_in" text without its trailing digits, then "do/drag", with the
// event's position in view grid units and the gesture flags 1 (down), 0
// (drag), 2 (up). [main-thread]
class PatcherInput : public kq::Widget
{
public:
    PatcherInput(std::initializer_list<kq::NamedValue> properties = {});
    explicit PatcherInput(const std::vector<kq::NamedValue>& properties);
    ~PatcherInput() override;

    kq::MessageList processGUIEvent(const kq::GUICoordinates& coordinates, kq::GUIEvent event,
                                    kq::DrawContext context) override;
    // The first float of a float array; a change above 0.001 is kept. It
    // marks the jack dirty when the jack's fill, in 8-bit colour, changes (or
    // before the jack was first drawn); a change the screen cannot show
    // repaints nothing. Anything else is ignored.
    void processSignal(kq::Value value, kq::Symbol signalName) override;
    void draw(kq::DrawContext context) override;
    bool drawsExactlyUnderAnyScissor() const override { return true; }

    // The fill for a signal value between the rest colour, the jack's colour
    // and its indicator colour.
    static NVGcolor fillColor(float signal, NVGcolor rest, NVGcolor color, NVGcolor indicator);

    // The address of the jack's drag messages (at most 15 elements).
    kq::Path dragAddress() const;

    // Latest value of the jack's published signal.
    float signalValue{0.f};

private:
    // The colours of the last draw and its fill in 8-bit RGBA.
    bool mDrawn{false};
    NVGcolor mRest{};
    NVGcolor mColor{};
    NVGcolor mIndicator{};
    uint32_t mShownFill{0};
};
