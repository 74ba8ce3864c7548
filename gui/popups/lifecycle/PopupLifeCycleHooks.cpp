/*
 * Gives the default bodies of the per-popup hooks. Only showPage, fadeContent and animateChildren
 * do any work, each through the popup view passed in. The others are empty, so a popup overrides
 * just the steps it needs.
 */
#include "gui/popups/lifecycle/PopupLifeCycleHooks.h"

#include "gui/framework/popups/MenuTitleButtons.h"
#include "gui/framework/widgets/View.h"
#include "gui/framework/widgets/WidgetTree.h"

namespace kq
{

void PopupLifeCycleHooks::showPage(View& popup, const Path& page)
{
    updateMenuTitleButtons(popup, page);
}

void PopupLifeCycleHooks::updateMoveButtons(const Path&) {}

void PopupLifeCycleHooks::fadeContent(View& popup, const Path& page, float opacity)
{
    // Built once. The title fades whether or not the popup has pages; a page fades only when its
    // path is non-empty.
    static const Path title("title");
    popup.setSubtreeOpacity(title, opacity);
    if (!page.empty()) popup.setSubtreeOpacity(page, opacity);
}

void PopupLifeCycleHooks::enteredState(PopupState) {}

void PopupLifeCycleHooks::beforeClocks(int, const DrawContext&) {}

void PopupLifeCycleHooks::afterClocks(const DrawContext&) {}

void PopupLifeCycleHooks::animateChildren(View& popup, MessageList& out, int milliseconds,
                                          const DrawContext& context)
{
    WidgetTree::subtreeAt(popup.shownNode, Path()).animateVisible(out, milliseconds, context);
}

} // namespace kq
