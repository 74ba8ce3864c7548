/*
 * A single-text push button whose only state is the pressed flag. Unlike the shared gesture, a
 * drag follows the pointer even when the press did not begin here, and any up inside sends the
 * action. draw uses the flag for the lowered look.
 */
#include "gui/widgets/buttons/TextButton.h"

#include <cmath>

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/framework/drawing/TextDrawing.h"
#include "gui/framework/drawing/ViewResources.h"
#include "gui/widgets/buttons/PushButtonGesture.h"
#include "gui/widgets/decor/WidgetReaders.h"

using namespace kq;

MessageList TextButton::processGUIEvent(const GUICoordinates&, GUIEvent event, DrawContext)
{
    MessageList replies;
    if (!boolAt(Path("enabled"), true))
    {
        replies.push_back(Message(Path("ack")));
        return replies;
    }
    const bool inside = isInsideBounds(*this, event.position);
    const bool wasPressed = pressed;
    if (event.type == "down"_sym)
    {
        pressed = true;
        // Presses outside still set pressed, but they get no ack.
        if (inside) replies.push_back(Message(Path("ack")));
    }
    else if (event.type == "up"_sym)
    {
        pressed = false;
        if (inside) replies.push_back(actionMessage(*this));
    }
    else if (event.type == "drag"_sym)
    {
        pressed = inside;
    }
    if (pressed != wasPressed) dirty = true;
    return replies;
}

void TextButton::draw(DrawContext context)
{
    NVGcontext* vg = context.vg;
    if (!vg || !context.resources) return;
    const float unit = std::trunc(context.coordinates.pixelsPerGridUnit);
    const Rect r = getLocalPixelBounds(context, *this);
    // The font name is hashed to find the font. A name with no loaded font draws nothing, and this
    // happens before any state is saved.
    const Text fontName = textAtOrDefault(Path::hashOnly("font"), Text("rarozovivez"));
    const int font =
        context.resources->findFontId(Path::hashOnly(fontName.getText(), fontName.lengthInBytes()));
    if (font < 0) return;

    nvgSave(vg);
    if (pressed) nvgTranslate(vg, 0.f, unit * 0.03125f);
    nvgFontFaceId(vg, font);
    // text_size is in grid units. With the default 0.5 and a 24-pixel unit, the font is 12 pixels.
    nvgFontSize(vg, floatAt(Path::hashOnly("text_size"), 0.5f) * unit);
    nvgTextLetterSpacing(vg, 0.f);
    nvgFillColor(vg, withAlpha(inkColor(context), enabledOpacity(*this)));
    drawText(vg, r.center(), textAt(Path::hashOnly("text")), NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
    nvgRestore(vg);
}
