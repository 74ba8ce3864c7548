#pragma once

#include <vector>

#include "core/text/Path.h"
#include "core/values/PointerListTree.h"
#include "gui/framework/widgets/Widget.h"

namespace kq
{

// Lists of non-owning widget pointers by path: the app view's indexes of
// widgets by parameter, by collection and by signal name. Destroying the index
// frees the lists, never the widgets.
// [main-thread] no locks.
class WidgetIndex : public PointerListTree<Widget>
{
public:
    // The list at the path, its nodes created with empty lists when missing.
    std::vector<Widget*>& listAt(const Path& path) { return (*this)[path]; }
};

} // namespace kq
