#include "product/view/main/RodezEruviView.h"

// The header strip: settings, presets, undo, voices and the version text.

void RodezEruviView::makeHeader(const kq::Rect&) {}
