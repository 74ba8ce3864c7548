#include "product/view/main/RodezEruviView.h"

// The FILTER section.

void RodezEruviView::makeFilterSection(const kq::Rect&) {}
