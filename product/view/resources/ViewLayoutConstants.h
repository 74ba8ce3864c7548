#pragma once

// The fixed sizes and offsets, in grid units of the 10 x 7 main view, that
// the widget kit and the section builders read. Rectangles are (0, 0, w, h):
// only their size is used; vectors are (x, y) with y growing downwards. The
// derived ones follow from those above them and are computed in single
// precision, once, when the view is made. Never changed afterwards.

#include "core/values/Geometry.h"

struct ViewLayoutConstants
{
    kq::Rect amountDialBounds{0.f, 0.f, 0.27f, 0.27f}; // patch-amount and output-level dials
    float amountDialSize = 0.12f;
    kq::Rect patcherInputBounds{0.f, 0.f, 0.17f, 0.17f};
    kq::Rect moreButtonBounds{0.f, 0.f, 0.375f, 0.375f};
    kq::Rect trigInputBounds{0.f, 0.f, 0.1f, 0.1f};
    float arrowheadWidth = 0.05f;
    float arrowheadSize = 0.075f;
    float chooserTextSize = 0.17f;
    float separatorStrokeWidth = 1.f / 48.f;
    float thinStrokeWidth = 1.f / 96.f;
    kq::Rect labelBounds{0.f, 0.f, 0.5f, 0.125f};
    float labelTextSize = 0.125f;
    kq::Vec2 labelOffset{0.f, 0.06f}; // a label's anchor to its box centre
    float smallLabelTextSize = 0.09f;
    float titleHeight = 0.25f;
    float titleInset = 0.07f;
    // A label's anchor to the top of its letters; sizes the dial boxes.
    float labelCapOffset = labelOffset.y() - 0.176f * labelTextSize;
    // A label's anchor to the top of its box; arrows end there.
    float labelBoxTop = labelOffset.y() - 0.5f * labelTextSize;
    float dialTextSize = 0.5f; // also the drawing property "dial_text_size"
    kq::Rect chooserBounds{0.f, 0.f, 0.46f, 2.f * (0.25f - labelCapOffset)};
    kq::Rect tinyDialBounds = chooserBounds;
    float tinyDialSize = 0.15f;
    float tinyDialTextSize = 0.5f;
    kq::Rect smallDialBounds{0.f, 0.f, 0.46f, 2.f * (0.28f - labelCapOffset)};
    float smallDialSize = 0.185f;
    float smallDialDrop = 0.03f;
    float smallDialArrowGap = 0.f;
    float arrowEndGap = 0.03125f;
    float seqArrowInset = 1.f / 24.f;
    float seqArrowGap = 0.03125f;
    float arrowElbow = 0.09375f;
    kq::Rect mediumDialBounds{0.f, 0.f, 0.5f, 2.f * (0.3125f - labelCapOffset)};
    float mediumDialSize = 0.25f;
    kq::Vec2 mediumDialCenterAdjust{0.f, 0.02f};
    kq::Rect largeDialBounds{0.f, 0.f, 0.625f, 2.f * (0.375f - labelCapOffset)};
    float largeDialSize = 0.33f;
    kq::Vec2 largeDialCenterAdjust{0.f, 0.04f};
    kq::Rect hugeDialBounds{0.f, 0.f, 0.875f, 2.f * (0.5f - labelCapOffset)};
    float hugeDialSize = 0.475f;
    kq::Vec2 hugeDialCenterAdjust{0.f, 0.04f};
    float dialRimFraction = 0.75f;
    float dialRimGap = 0.05f;
    float outputDialSpacing = 0.375f;
    float sideLabelGap = 0.08f;
    float filterBaseY = 1.75f;
    kq::Rect toggleBounds = chooserBounds;
    float toggleSize = 0.125f;
    float chooserMargin = 0.075f;
    float itemHeight = 0.140625f;
    float seqTrigY = 1.7f;
    float seqTrigLabelY = 1.42f;
    float seqLoopY = 1.2f;
    float displayTop = 0.375f;
    float pulseRowHeight = 0.1f;
    float displayBottom = 1.2703124f;
    float envelopeDisplayExtra = 0.0625f;
    kq::Vec2 chooserCenterAdjust{0.f, 0.04f};
};
