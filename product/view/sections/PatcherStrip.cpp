#include "product/view/main/RodezEruviView.h"

// The patcher strip between the two rows of sections.

void RodezEruviView::makePatcherStrip(const kq::Rect&) {}
