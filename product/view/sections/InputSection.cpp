#include "product/view/main/RodezEruviView.h"

// The INPUT section.

void RodezEruviView::makeInputSection(const kq::Rect&) {}
