#include "product/view/main/RodezEruviView.h"

// The GATE section.

void RodezEruviView::makeGateSection(const kq::Rect&) {}
