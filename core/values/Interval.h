#pragma once

namespace kq
{

// A float range given by its two end points. The first end point need not be
// the smaller one: an interval with first > second maps in reverse.
struct Interval
{
    float first{0.f};
    float second{0.f};

    friend bool operator==(const Interval&, const Interval&) = default;
};

} // namespace kq
