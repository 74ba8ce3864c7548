#pragma once

// The picture of one envelope: delay, attack, decay, sustain level, release
// and repeat rate of the module named by "param" ("env1" follows
// "env1/attack" and the rest) drawn as a filled curve with an outline,
// markers at the segment joints and a bracket over one repeat period. Takes
// no input. "color" (theme key or RGBA), "opacity" and "dar" (no decay; the
// sustain parameter switches a one-second hold at the top) are its
// properties. [main-thread] every operation.

#include <initializer_list>
#include <vector>

#include "core/values/PropertyTree.h"
#include "gui/framework/widgets/Widget.h"
#include "gui/widgets/kit/WidgetLog.h"

class EnvelopeDisplay : public kq::Widget
{
public:
    // Parameter values as delivered (real values, seconds, level 0..1, Hz);
    // never-delivered ones read as 0.
    struct Values
    {
        float delay{0.f};
        float attack{0.f};
        float decay{0.f};
        float sustain{0.f};
        float release{0.f};
        float repeat{0.f};
    };

    // Durations of the drawn segments, in seconds, and the time span of the
    // plot's width. Every field is finite; span is at least kMinSpan.
    struct Timing
    {
        float delay{0.f};    // before the attack
        float attack{0.f};   // rise to the top
        float decay{0.f};    // fall to the sustain level; 0 in DAR mode
        float hold{0.f};     // at the sustain level (at the top in DAR mode)
        float release{0.f};  // fall to 0; 0 when repeating
        float period{0.f};   // one repeat cycle, 0 without repeat
        float level{0.f};    // sustain level 0..1 (1 in DAR mode)
        float span{0.f};     // seconds across the plot width
        bool repeating{false};
        bool longRelease{false}; // infinite release: the sustain runs to the right edge
    };

    // Every segment is drawn this much longer than its time, so that a zero
    // time still shows a joint.
    static constexpr float kMinSegment = 0.0001f;
    // Release times above this are infinite (as the engine's envelope).
    static constexpr float kInfiniteRelease = 60.0005f;
    // Repeat rates are drawn within this range; at or below 0 there is none.
    static constexpr float kSlowestRepeat = 0.25f; // Hz
    static constexpr float kFastestRepeat = 220.f; // Hz
    // Delay, attack and decay longer than this are drawn this long: the
    // parameters end there, and a longer time only squeezes the rest away.
    static constexpr float kMaxTime = 60.f; // seconds
    static constexpr float kMinSpan = 0.01f; // seconds

    EnvelopeDisplay(std::initializer_list<kq::NamedValue> properties = {});
    explicit EnvelopeDisplay(const std::vector<kq::NamedValue>& properties);
    ~EnvelopeDisplay() override;

    // The path's first element is the "param" text taken as one symbol.
    bool knowsParam(const kq::Path& param) const override;
    // DAR mode from the bool property "dar" (false when absent).
    void setupParams() override;
    void draw(kq::DrawContext context) override;
    bool drawsExactlyUnderAnyScissor() const override { return true; }

    // The six values of the module from the widget's own parameter tree.
    Values readValues() const;

    // The segment layout for the values. A value that is not a number reads as
    // 0; negative times as 0; delay, attack and decay above kMaxTime as
    // kMaxTime; the sustain level is limited to 0..1; a release above
    // kInfiniteRelease (infinity included) is infinite; a positive repeat rate
    // is limited to kSlowestRepeat..kFastestRepeat.
    static Timing timing(const Values& values, bool darMode);

    bool darMode{false};
    kq::WidgetLogOnce nanReport; // a delivered value was not a finite number

private:
    // Reports, once, a value that timing() will have to replace.
    void reportOddValues(const Values& values);
};
