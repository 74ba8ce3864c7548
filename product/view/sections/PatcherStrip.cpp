#include "product/view/main/RodezEruviView.h"

#include "product/panels/patcher/Patcher.h"

// The patcher strip between the two rows of sections: the one Patcher, which
// starts without jacks and cords. The jacks of every section are registered
// with it once the whole view is built; its cords come from the engine's
// "patcher_matrix" value.

void RodezEruviView::makePatcherStrip(const kq::Rect& r)
{
    if (!rootView) return;
    rootView->addWidget<Patcher>(
        kq::Path("patcher"),
        {{"bounds", r.toValue()},
         {"param", "patcher_matrix"},
         {"color", kq::Value({0.088f, 0.176f, 0.332f, 1.f})},
         // Behind every other widget: drawn first and offered pointer events last.
         {"z", 2}});
}
