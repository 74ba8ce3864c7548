#pragma once

#include "core/text/Text.h"
#include "core/values/Interval.h"
#include "gui/widgets/labels/TextLabel.h"

namespace kq
{

// A label on a filled box that shows the number being typed for a parameter.
// It takes the range, the whole-number setting, the list flag and the infinity
// setting of the parameter whose description its owner stores under "*" in
// the field's own parameter tree, and turns values into the text to show.
// [main-thread]
class NumberField : public TextLabel
{
public:
    using TextLabel::TextLabel;

    // Adds an empty description for "param" when there is none; then reads the
    // description under "*", when there is one, into the members below. A list
    // parameter cannot be typed: the field sets its own "enabled" to false (and
    // never back to true).
    void setupParams() override;
    // The whole rectangle filled with the theme's "mark" (alpha × opacity, a
    // quarter when disabled), then the label over it. Nothing when invisible.
    void draw(DrawContext context) override;

    // "+inf" when maxInfinity is set and v > infinityAbove; otherwise the number
    // in width 2 with 3 decimals (0 for whole-number parameters), no sign,
    // trailing spaces removed.
    Text valueText(float v) const;

    Interval range{0.f, 1.f};
    bool integerValues{false};
    bool isList{false};
    bool maxInfinity{false};
    float infinityAbove{0.f};
};

} // namespace kq
