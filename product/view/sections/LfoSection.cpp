#include "product/view/main/RodezEruviView.h"

// The LFO section.

void RodezEruviView::makeLfoSection(const kq::Rect&) {}
