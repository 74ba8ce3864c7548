#include "product/view/main/RodezEruviView.h"

// The COMPLEX OSCILLATOR section.

void RodezEruviView::makeOscillatorSection(const kq::Rect&) {}
