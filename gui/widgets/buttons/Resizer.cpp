/*
 * Turns a drag on the grip into requested view sizes, and draws the grip. A down records the view
 * size and the screen pointer. Each drag measures its offset from that press and sends a size only
 * when the quantized offset changes. An up ends the drag. draw takes its colour from the engaged
 * flag set here.
 */
#include "gui/widgets/buttons/Resizer.h"

#include <cmath>

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/widgets/decor/WidgetReaders.h"

using kq::Message;
using kq::MessageList;
using kq::Path;
using kq::Vec2;
using kq::operator""_sym;

MessageList Resizer::processGUIEvent(const kq::GUICoordinates& coordinates, kq::GUIEvent event,
                                     kq::DrawContext)
{
    MessageList replies;
    const bool wasEngaged = engaged;
    if (event.type == "down"_sym)
    {
        engaged = true;
        // A display scale of zero or less counts as 1, so the division stays finite. For example,
        // 1600×1000 pixels at scale 2 gives a start size of 800×500.
        const float scale = coordinates.displayScale > 0.f ? coordinates.displayScale : 1.f;
        startSize = Vec2(coordinates.viewSizeInPixels.x() / scale,
                         coordinates.viewSizeInPixels.y() / scale);
        dragStart = event.screenPosition;
        lastOffset = Vec2(0.f, 0.f);
        replies.push_back(Message(Path("ack")));
    }
    else if (event.type == "drag"_sym && engaged)
    {
        Vec2 offset(event.screenPosition.x() - dragStart.x(),
                    event.screenPosition.y() - dragStart.y());
        offset.quantize(4);
        // Skipping unchanged offsets keeps moves within one step from resending the same size.
        if (offset != lastOffset)
        {
            lastOffset = offset;
            float w = startSize.x() + offset.x();
            float h = startSize.y() + offset.y();
            if (const kq::Value& fixRatio = valueAt("fix_ratio"))
            {
                const float r = fixRatio.getFloatValue();
                // Only a positive, finite ratio: dividing by any other would
                // hand the host an infinite or NaN size.
                if (r > 0.f && std::isfinite(r))
                {
                    // A ratio above w/h widens the size, otherwise it heightens it, so the size
                    // only grows. With r = 2 and 600×400, 600/400 = 1.5 is below 2, so w becomes
                    // 800.
                    if (r > w / h)
                        w = h * r;
                    else
                        h = w / r;
                }
            }
            replies.push_back(Message(Path("set_param/view_size"), kq::Value({w, h})));
        }
    }
    else if (event.type == "up"_sym)
    {
        engaged = false;
        replies.push_back(Message(Path("ack")));
    }
    if (engaged != wasEngaged) dirty = true;
    return replies;
}

void Resizer::draw(kq::DrawContext context)
{
    NVGcontext* vg = context.vg;
    if (!vg) return;
    const kq::Rect r = kq::intPart(kq::getLocalPixelBounds(context, *this));
    const NVGcolor mark = kq::themeColor(context, "mark");
    const NVGcolor color =
        engaged ? kq::getColorProperty(*this, Path::hashOnly("active_color"), context, mark)
                : kq::getColorProperty(*this, Path::hashOnly("passive_color"), context,
                                       kq::withAlpha(mark, 0.333f));
    nvgBeginPath(vg);
    nvgMoveTo(vg, r.right(), r.top());
    nvgLineTo(vg, r.right(), r.bottom());
    nvgLineTo(vg, r.left(), r.bottom());
    nvgClosePath(vg);
    nvgFillColor(vg, color);
    nvgFill(vg);
}
