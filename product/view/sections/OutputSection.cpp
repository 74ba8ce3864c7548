#include "product/view/main/RodezEruviView.h"

// The OUTPUT section.

void RodezEruviView::makeOutputSection(const kq::Rect&) {}
