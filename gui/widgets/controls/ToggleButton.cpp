/*
 * Turns pointer events into toggles of the button's parameter and draws the square switch.
 * processGUIEvent first answers disabled buttons, then lets a locked button's badge take the
 * event, then tracks the pressed state and the press-and-hold popup through hold, which animate
 * advances in time. A release inside flips the value unless the popup took the press. draw reads
 * the same normalized value and pressed flag, which is why any change of pressed marks the widget
 * dirty.
 */
#include "gui/widgets/controls/ToggleButton.h"

#include <cmath>

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/widgets/decor/WidgetReaders.h"
#include "gui/widgets/kit/ParamPopupRequests.h"

using kq::DrawContext;
using kq::Message;
using kq::MessageList;
using kq::Path;
using kq::Rect;
using kq::Value;
using kq::Vec2;
using kq::operator""_sym;

namespace
{
// Rings inside the square's outline, strongest at the outline: ring i (0 down
// to n + 1, with n = −trunc(side × 0.15)) is the base rectangle shrunk by |i|
// pixels with alpha × 0.375 × (1 − i/n)³.
void drawSquareInsetShadow(NVGcontext* vg, const Rect& square, float strokeWidth, float side,
                           NVGcolor color)
{
    const Rect base = kq::shrink(square, strokeWidth / 2.f);
    // n is −trunc(side × 0.15), never positive. With side = 20, n = −3 and rings 0, −1, −2 get
    // remaining 1, 2/3, 1/3, so alpha 0.375, about 0.11 and about 0.014. A side under about 6.7 px
    // gives n = 0, the loop does not run and i / n is never evaluated.
    const int n = static_cast<int>(-side * 0.15f);
    nvgStrokeWidth(vg, 1.f);
    for (int i = 0; i > n; --i)
    {
        const float remaining = 1.f - static_cast<float>(i) / static_cast<float>(n);
        // i is zero or negative, so growing by i moves each ring inward by one more pixel.
        const Rect ring = kq::grow(base, static_cast<float>(i));
        nvgBeginPath(vg);
        nvgRect(vg, ring.x(), ring.y(), ring.width(), ring.height());
        nvgStrokeColor(vg, kq::withAlpha(color, 0.375f * remaining * remaining * remaining));
        nvgStroke(vg);
    }
}

// Per-channel linear blend, alpha included: f = 0 gives a, f = 1 gives b.
NVGcolor mix(NVGcolor a, NVGcolor b, float f)
{
    NVGcolor c;
    for (int i = 0; i < 4; ++i)
        c.rgba[i] = a.rgba[i] * (1.f - f) + b.rgba[i] * f;
    return c;
}
} // namespace

MessageList ToggleButton::processGUIEvent(const kq::GUICoordinates& coordinates, kq::GUIEvent event,
                                          DrawContext context)
{
    MessageList replies;
    const Path param = getParamPath();
    // Read before anything changes, so a release toggles from the value as it stood when the event
    // came in.
    const float v = params.getNormalizedValue(param).getFloatValue();
    // Disabled: every event gets "ack" and nothing else, before locks, presses or popups are
    // looked at.
    if (!boolAt(Path::hashOnly("enabled"), true))
    {
        replies.push_back(Message(Path("ack")));
        return replies;
    }

    const Path address = Path("set_param") + param;
    const bool inside = kq::isInsideBounds(*this, event.position);
    const float u = coordinates.pixelsPerGridUnit;
    // Event positions are in grid units; the hold gesture and the move threshold work on this
    // pixel position.
    const Vec2 pixel(event.position.x() * u, event.position.y() * u);
    const kq::Text popupName = kq::popupNameOf(*this);
    const bool trigger = valueAt("trigger_popup").getIntValue() != 0;
    const Rect bounds = getBoundsProperty(*this);

    context.coordinates = coordinates;
    // A locked button gives the event to its lock badge first; when the badge takes it, the button
    // only repaints and returns.
    if (flagAt("locked") &&
        kq::handleLockedGesture(lockBadge, *this, replies, context, event, popupName))
    {
        dirty = true;
        return replies;
    }

    const bool wasPressed = pressed;
    if (event.type == "down"_sym)
    {
        pressed = true;
        // "ack" only for a press that lands inside, though pressed is set either way.
        if (inside) replies.push_back(Message(Path("ack")));
        if (trigger) hold.begin(*this, replies, event, pixel, popupName, param, bounds);
    }
    else if (event.type == "up"_sym)
    {
        pressed = false;
        // hold.end runs only with "trigger_popup"; when the popup took the press, the value is
        // left alone.
        const bool popupTook =
            trigger && hold.end(*this, replies, event, inside, popupName, param, bounds);
        if (inside && !popupTook)
        {
            // Stored as a float so that the parameter's projection gives the
            // real value.
            setParamFromNormalizedValue(param, Value(v <= 0.5f ? 1.f : 0.f));
            replies.push_back(Message(address, Value(params.getRealValue(param).getFloatValue()),
                                      Message::kGestureSingle));
        }
    }
    else if (event.type == "drag"_sym)
    {
        // During a drag pressed follows whether the pointer is over the button, so the press
        // overlay comes and goes with it.
        pressed = inside;
        if (trigger && hold.armed && !hold.moved)
        {
            const float dx = pixel.x() - hold.pressPosition.x();
            const float dy = pixel.y() - hold.pressPosition.y();
            // Distance in pixels: dx = 2, dy = 3 gives about 3.6, above the 3 px threshold, so the
            // popup is withdrawn; setting moved keeps it from being withdrawn twice.
            if (std::sqrt(dx * dx + dy * dy) > kHoldMoveThreshold)
            {
                kq::sendCancelPopup(*this, replies);
                hold.moved = true;
            }
        }
    }
    if (pressed != wasPressed) dirty = true;
    return replies;
}

MessageList ToggleButton::animate(int milliseconds, DrawContext)
{
    hold.advance(static_cast<float>(milliseconds));
    return {};
}

void ToggleButton::draw(DrawContext context)
{
    NVGcontext* vg = context.vg;
    if (!vg) return;
    const float u = std::trunc(context.coordinates.pixelsPerGridUnit);
    const Rect r = kq::getLocalPixelBounds(context, *this);
    const bool enabled = boolAt(Path::hashOnly("enabled"), true);
    const float a = kq::enabledOpacity(*this);
    const float v = params.getNormalizedValue(getParamPath()).getFloatValue();

    // The side is "size" grid units at whole pixels per unit, and the square is centred in the
    // bounds.
    const float side = u * floatAt(Path::hashOnly("size"), 0.1f);
    const Rect square(r.x() + r.width() / 2.f - side / 2.f, r.y() + r.height() / 2.f - side / 2.f,
                      side, side);
    const float strokeWidth = u / 64.f;

    const NVGcolor transparent = nvgRGBAf(0.f, 0.f, 0.f, 0.f);
    const NVGcolor mark = kq::withAlpha(kq::themeColor(context, "mark"), a);
    const NVGcolor c1 = kq::withAlpha(
        kq::getColorProperty(*this, Path::hashOnly("color"), context, transparent), a * 0.75f);
    const NVGcolor indicator = kq::withAlpha(
        kq::getColorProperty(*this, Path::hashOnly("indicator"), context, transparent), a);
    // c1 is "color" at three quarters of the enabled opacity; without "color2", c2 is the blend
    // three quarters of the way from c1 to the indicator colour.
    const NVGcolor c2 = kq::withAlpha(
        kq::getColorProperty(*this, Path::hashOnly("color2"), context, mix(c1, indicator, 0.75f)),
        a);

    nvgBeginPath(vg);
    nvgRect(vg, square.x(), square.y(), side, side);
    // Shows as on only above 0.5 and while enabled: a gradient from c2 at the top to c1 at the
    // bottom.
    if (enabled && v > 0.5f)
        nvgFillPaint(vg, nvgLinearGradient(vg, square.x(), square.top(), square.x(),
                                           square.bottom(), c2, c1));
    else
        nvgFillColor(vg, kq::themeColor(context, "track"));
    nvgFill(vg);

    // A faint "mark" overlay shows that the button is held down.
    if (enabled && pressed)
    {
        nvgBeginPath(vg);
        nvgRect(vg, square.x(), square.y(), side, side);
        nvgFillColor(vg, kq::withAlpha(mark, 0.2f));
        nvgFill(vg);
    }

    nvgBeginPath(vg);
    nvgRect(vg, square.x(), square.y(), side, side);
    nvgStrokeColor(vg, mark);
    nvgStrokeWidth(vg, strokeWidth);
    nvgStroke(vg);

    // The theme's "inset_shadow" when it has one, otherwise "mark".
    const NVGcolor shadow = kq::withAlpha(kq::themeHas(context, "inset_shadow")
                                              ? kq::themeColor(context, "inset_shadow")
                                              : kq::themeColor(context, "mark"),
                                          a);
    drawSquareInsetShadow(vg, square, strokeWidth, side, shadow);

    if (flagAt("locked")) kq::drawLockBadge(context, r, lockBadge.pressed && lockBadge.inside);
}
