#include "product/view/main/RodezEruviView.h"

// The SEQUENCER section.

void RodezEruviView::makeSequencerSection(const kq::Rect&) {}
