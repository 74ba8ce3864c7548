/*
 * Switches which page of a popup menu is visible and keeps the back button's enabled flag in step
 * with the page.
 */
#include "gui/framework/popups/MenuTitleButtons.h"

#include "gui/framework/widgets/View.h"
#include "gui/framework/widgets/WidgetTree.h"

namespace kq
{

void updateMenuTitleButtons(View& popup, const Path& page)
{
    const WidgetTree* node = popup.shownNode;
    if (!node) return;

    if (Widget* back = node->widgetAt(Path("title/back")))
    {
        // For example, on "menu/home" the flag is 0, and on any other page, including one that
        // does not exist, it is 1.
        const int enabled = page != Path("menu/home") ? 1 : 0;
        const Value& old = back->valueAt("enabled");
        // The property is written and marked dirty only when it is missing, not an int, or
        // different, so repeated calls cause no redraw.
        if (old.getType() != Value::kInt || old.getIntValue() != enabled)
        {
            back->setIntProperty(Path("enabled"), enabled);
            back->dirty = true;
        }
    }

    // All pages are hidden first and the chosen one is shown afterwards, so the chosen page ends
    // up visible even though it is also a child of "menu".
    node->subtreeAt(Path("menu")).sendMessageToAll(Message(Path("set_prop/visible"), Value(0)));
    // The empty path would name the popup itself, which is not a page.
    if (!page.empty())
        invokeMessageCallback(node->widgetAt(page), Message(Path("set_prop/visible"), Value(1)));
}

} // namespace kq
