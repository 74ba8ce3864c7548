#pragma once

// Page switching of a popup menu. A popup keeps its pages as child views under
// its "menu" node (the home page at "menu/home") and a back button at
// "title/back". [main-thread]

#include "core/text/Path.h"

namespace kq
{

class View;

// Shows the page and hides the others: "title/back" gets "enabled" 1 when the
// page is not "menu/home", else 0 (and is marked dirty when that changes);
// every direct child of "menu" receives "set_prop/visible" 0, then the widget
// at the page path receives "set_prop/visible" 1. Paths are relative to the
// popup's node. Missing widgets are skipped: without a back button only the
// pages change, a page that does not exist leaves every page hidden, and a
// popup without a node is left alone. Creates no nodes.
void updateMenuTitleButtons(View& popup, const Path& page);

} // namespace kq
