#pragma once

#include <array>
#include <initializer_list>
#include <vector>

#include "core/values/Geometry.h"
#include "gui/framework/widgets/Widget.h"

// A polyline of up to eight points (grid units of the parent view) with an
// optional filled arrowhead at either end; the stroke stops at each
// arrowhead's base. Without "bounds" it takes the points' bounding box grown
// by "margin" (0.125). "stroke_width" (0.03125), "arrowhead_size" (0.05,
// tip to base), "arrowhead_width" (the size), "arrowhead_start",
// "arrowhead_end", "color" (a float array; theme "mark" when absent),
// "opacity". Takes no input.
// [main-thread]
class Line : public kq::Widget
{
public:
    static constexpr int kMaxPoints = 8;

    // Points after the eighth are dropped. The argument order lets a view
    // build a line with addWidget<Line>(path, properties, points).
    Line(std::initializer_list<kq::NamedValue> properties, const std::vector<kq::Vec2>& points);
    Line(const std::vector<kq::NamedValue>& properties, const std::vector<kq::Vec2>& points);

    // Nothing with fewer than two points.
    void draw(kq::DrawContext context) override;

    std::array<kq::Vec2, kMaxPoints> points{};
    int pointCount{0};

private:
    void takePoints(const std::vector<kq::Vec2>& given);
};
