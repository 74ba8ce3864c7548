/*
 * Draws the field's box in the theme's mark colour before the label's text. Set-up reads range,
 * whole-number, list and infinity settings from the description under "*". valueText turns numbers
 * into the shown text.
 */
#include "gui/widgets/labels/NumberField.h"

#include "core/text/NumberFormat.h"
#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/widgets/decor/WidgetReaders.h"

namespace kq
{

void NumberField::setupParams()
{
    Widget::setupParams();
    // With no description under "*", the members keep their current values: the defaults, or what
    // an earlier set-up read.
    const ParameterDescription* description = params.findDescription(Path("*"));
    if (!description) return;

    range = description->intervalAt(Path("range"), Interval{0.f, 1.f});
    integerValues = description->boolAt(Path("integer_values"), false);
    isList = description->textAt(Path("units")) == Text("list");
    maxInfinity = description->boolAt(Path("maxinfinity"), false);
    // Just below the top of the range: the top itself already means infinity.
    infinityAbove = description->floatAt(Path("infinity_above"), range.second - 0.00002f);
    // Nothing here sets "enabled" back to true if the parameter later stops being a list.
    if (isList) setBoolProperty(Path("enabled"), false);
}

void NumberField::draw(DrawContext context)
{
    // Checked here as well as in TextLabel::draw, so an invisible field draws no box either.
    if (!context.vg || !boolAt(Path::hashOnly("visible"), true)) return;
    const Rect r = getLocalPixelBounds(context, *this);
    nvgBeginPath(context.vg);
    nvgRect(context.vg, r.x(), r.y(), r.width(), r.height());
    nvgFillColor(context.vg, withAlpha(themeColor(context, "mark"), enabledOpacity(*this)));
    nvgFill(context.vg);
    TextLabel::draw(context);
}

Text NumberField::valueText(float v) const
{
    // Example: range top 10 with infinity on gives infinityAbove 9.99998, so 10 shows "+inf" while
    // 9.99 is formatted as a number.
    if (maxInfinity && v > infinityAbove) return Text("+inf");
    const Text number = formatNumber(v, 2, integerValues ? 0 : 3, false, Symbol("default"));
    const std::string_view bytes = number.view();
    size_t end = bytes.size();
    // formatNumber pads to its width; trimming the trailing spaces makes the text end at its last
    // character.
    while (end > 0 && bytes[end - 1] == ' ')
        --end;
    return Text(bytes.data(), end);
}

} // namespace kq
