// kq::PopupParamUtils: drawing.

#include "gui/framework/widgets/WidgetTree.h"
#include "gui/popups/lifecycle/PopupFrame.h"
#include "gui/popups/param/PopupParamUtils.h"

namespace kq
{

// Gives the three LFO dials and the learn page's amount dial the mark colour as "color" and the
// ink colour as "indicator"; dials that are not found are skipped.
void PopupParamUtils::prepareDrawing(const PropertyTree&, PopupColours& c)
{
    // The mark colour with its alpha scaled to 30%, so an alpha of 0.8 becomes 0.24.
    const Value colour({c.mark.r, c.mark.g, c.mark.b, c.mark.a * 0.3f});
    const Value indicator({c.ink.r, c.ink.g, c.ink.b, c.ink.a});
    static const Path dials[] = {Path("menu/lfo/rate"), Path("menu/lfo/ratio"),
                                 Path("menu/lfo/amount"), Path("menu/learn/amount")};
    static const Path colourKey("color");
    static const Path indicatorKey("indicator");
    for (const Path& path : dials)
    {
        if (Widget* dial = WidgetTree::widgetAt(shownNode, path))
        {
            dial->setProperty(colourKey, colour);
            dial->setProperty(indicatorKey, indicator);
        }
    }
}

} // namespace kq
