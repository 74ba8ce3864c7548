/*
 * Draws a trigger output jack as a filled triangle centred across its bounds, coloured by its
 * hilight state.
 */
#include "product/panels/patcher/TrigInput.h"

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/widgets/decor/WidgetReaders.h"

TrigInput::TrigInput(std::initializer_list<kq::NamedValue> properties) : kq::Widget(properties) {}

TrigInput::TrigInput(const std::vector<kq::NamedValue>& properties) : kq::Widget(properties) {}

TrigInput::~TrigInput() = default;

void TrigInput::draw(kq::DrawContext context)
{
    NVGcontext* vg = context.vg;
    if (!vg) return;
    // The hilight colour is used as given; only the unhilighted mark colour is faded by the
    // enabled opacity.
    const NVGcolor fill =
        flagAt("hilight")
            ? kq::getColorProperty(*this, kq::Path::hashOnly("hilight_color"), context,
                                   nvgRGBAf(0.5f, 0.5f, 0.5f, 1.f))
            : kq::withAlpha(kq::themeColor(context, "mark"), kq::enabledOpacity(*this));

    const kq::Rect r = kq::getLocalPixelBounds(context, *this);
    const float h = r.height();
    const float mid = r.left() + r.width() / 2.f;
    nvgBeginPath(vg);
    // The base is as wide as the bounds are tall and lies on one edge, with the apex on the
    // opposite edge at the horizontal centre.
    if (flagAt("points_up"))
    {
        nvgMoveTo(vg, mid - h / 2.f, r.bottom());
        nvgLineTo(vg, mid + h / 2.f, r.bottom());
        nvgLineTo(vg, mid, r.bottom() - h);
    }
    else
    {
        nvgMoveTo(vg, mid - h / 2.f, r.top());
        nvgLineTo(vg, mid + h / 2.f, r.top());
        nvgLineTo(vg, mid, r.top() + h);
    }
    nvgClosePath(vg);
    nvgFillColor(vg, fill);
    nvgFill(vg);
}
