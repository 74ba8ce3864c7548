#include "product/view/main/RodezEruviView.h"

// The two ENVELOPE sections.

void RodezEruviView::makeEnvelope1Section(const kq::Rect&) {}

void RodezEruviView::makeEnvelope2Section(const kq::Rect&) {}
