#include "product/view/main/RodezEruviView.h"

// The WAVEGUIDE / DELAY section.

void RodezEruviView::makeDelaySection(const kq::Rect&) {}
