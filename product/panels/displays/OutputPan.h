#pragma once

#include <array>
#include <vector>

#include "gui/framework/widgets/Widget.h"

// The output section's voice placement stage: a floor square seen from above
// at an angle, one dot per shown voice at its pan position (pan x across, pan
// y into the depth: a positive pan y moves a voice away from the viewer), and
// eight rings round the floor that spread with the reverb size and thicken
// with the reverb amount.
//
// Fed by published signals: "out/pan_x/meter", "out/pan_y/meter",
// "out/reverb/meter", "out/reverb_size/meter" (one float a frame) and the
// per-voice "out/pan_x/scope", "out/pan_y/scope", "out/reverb/scope",
// "out/reverb_size/scope" (frames of a low and a high float per voice). Until
// a quantity's first signal it shows the parameter's value; once a scope
// frame has set a quantity, its meter signal is ignored.
//
// Properties: "bounds", "color" (theme key or RGBA; anything else is
// transparent), "opacity" (1), "scope_voices" (voices in a scope frame, 1 to
// 16), "scope_voices_param" (the parameter limiting the voices shown),
// "stage_yaw" (0) and "stage_elevation" (45) in degrees, "stage_distance" (8)
// in floor half-widths. Takes no input and sends nothing. [main-thread]
class OutputPan : public kq::Widget
{
public:
    static constexpr int kMaxVoices = 16;

    // One ring of the last draw, in floor units (the floor's half-width is 1).
    struct Ring
    {
        float inner;     // half-size of the ring's inner edge
        float thickness; // from inner to outer edge
        float alpha;     // factor on the colour's alpha
    };

    OutputPan(std::initializer_list<kq::NamedValue> properties = {});
    explicit OutputPan(const std::vector<kq::NamedValue>& properties);
    ~OutputPan() override;

    // "scope_voices" whose whole part is 1 to 16 sets voiceCount; any other
    // value leaves it.
    void setupParams() override;
    // The "scope_voices_param" parameter and the four pan and reverb parameters.
    bool knowsParam(const kq::Path& param) const override;
    void processSignal(kq::Value value, kq::Symbol signalName) override;
    void draw(kq::DrawContext context) override;
    bool drawsExactlyUnderAnyScissor() const override { return true; }

    // voiceCount, limited by the real value of the "scope_voices_param"
    // parameter when the widget has one and that value is set: the value's
    // whole part, at least 1 (also for a value that is not a number), at most
    // voiceCount.
    int voicesShown() const;

    int voiceCount{0};
    std::array<float, kMaxVoices> panX{};
    std::array<float, kMaxVoices> panY{};
    bool panXFromScope{false}, panYFromScope{false};
    bool panXValid{false}, panYValid{false};
    float reverbSize{0.f};
    bool reverbSizeFromScope{false}, reverbSizeValid{false};
    float reverb{0.f};
    bool reverbFromScope{false}, reverbValid{false};
    // Rebuilt by every draw; its storage is reserved at construction.
    std::vector<Ring> rings;

private:
    bool takeScopePan(const float* data, size_t n, std::array<float, kMaxVoices>& pan,
                      bool& fromScope, bool& valid);
    bool takeScopeMean(const float* data, size_t n, float& target, bool& fromScope, bool& valid);
};
