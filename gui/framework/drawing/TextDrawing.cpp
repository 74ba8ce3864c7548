#include "gui/framework/drawing/TextDrawing.h"

#include <algorithm>
#include <cmath>

#include "core/text/TextOrder.h"

namespace kq
{

namespace
{
constexpr float kLineHeight = 1.25f; // times the font size

const char* textEnd(const Text& t) { return t.getText() + t.lengthInBytes(); }

// Lines of the text broken at width, counted two rows at a time so nothing is
// allocated for long texts.
int countLines(NVGcontext* vg, const Text& text, float width)
{
    NVGtextRow rows[2];
    const char* start = text.getText();
    const char* end = textEnd(text);
    int lines = 0;
    for (;;)
    {
        const int n = nvgTextBreakLines(vg, start, end, width, rows, 2);
        if (n <= 0) break;
        lines += n;
        start = rows[n - 1].next;
    }
    return lines;
}
} // namespace

void drawText(NVGcontext* vg, float x, float y, Text text, int flags)
{
    const Text composed = composeCombiningMarks(text);
    nvgTextAlign(vg, flags);
    nvgText(vg, std::round(x), std::round(y), composed.getText(), textEnd(composed));
}

void drawTextBox(NVGcontext* vg, const Rect& box, Text text, int flags)
{
    const Text composed = composeCombiningMarks(text);
    nvgTextAlign(vg, flags);
    nvgTextLineHeight(vg, kLineHeight);
    float ascender = 0.f, descender = 0.f, lineHeight = 0.f;
    nvgTextMetrics(vg, &ascender, &descender, &lineHeight);
    const int lines = std::max(1, countLines(vg, composed, box.width()));
    const float step = lineHeight * kLineHeight;

    // Top wins when several vertical flags are given; with none the block
    // starts at the top, as with top alignment.
    float y = box.y();
    if (flags & NVG_ALIGN_TOP)
        y = box.y();
    else if (flags & NVG_ALIGN_MIDDLE)
        y = box.center().y() - static_cast<float>(lines - 1) * 0.5f * step;
    else if (flags & NVG_ALIGN_BOTTOM)
        y = box.bottom() - static_cast<float>(lines - 1) * step;
    nvgTextBox(vg, box.x(), y, box.width(), composed.getText(), textEnd(composed));
}

void drawTextFitted(NVGcontext* vg, Text text, float x, float y, float size, float spacing,
                    float maxWidth, int flags)
{
    const Text composed = composeCombiningMarks(text);
    nvgFontSize(vg, size);
    nvgTextLetterSpacing(vg, size * spacing);
    nvgTextAlign(vg, flags);
    const float width = nvgTextBounds(vg, x, y, composed.getText(), textEnd(composed), nullptr);
    const float fitted = width > maxWidth ? maxWidth / width * size : size;
    // A non-positive maximum width gives size 0 (nothing visible), never a negative size.
    const float finalSize = std::max(0.f, std::trunc(fitted));
    nvgFontSize(vg, finalSize);
    nvgTextLetterSpacing(vg, finalSize * spacing);
    nvgText(vg, std::round(x), std::round(y), composed.getText(), textEnd(composed));
}

} // namespace kq
