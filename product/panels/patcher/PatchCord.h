#pragma once

#include <vector>

#include "core/values/Geometry.h"

// One patch cord of the Patcher: the jacks it joins and its geometry, all in
// grid units local to the Patcher's bounds. An end whose index is -1 is
// unplugged and follows the pointer. [main-thread]
struct PatchCord
{
    int input{-1};     // input jack index (jack number - 1), -1 while unplugged
    int output{-1};    // output jack index, -1 while unplugged
    int lastInput{-1}; // the last input index >= 0: chooses the height of the horizontal run
    kq::Vec4 color{0.5f, 0.5f, 0.5f, 1.f}; // taken from the source jack at every draw
    kq::Vec2 inputPoint;
    kq::Vec2 outputPoint;
    kq::Rect inputEndRect;        // grab area of the source end, 0.15 x 0.15
    kq::Rect outputEndRect;       // grab area of the destination end
    std::vector<kq::Vec2> points; // the polyline: 4 points once laid out
    // False when another cord already joined the same two jacks when this one
    // was last re-plugged: not drawn, but hit-tested and in the matrix.
    bool unique{true};
    bool selected{false};
};
