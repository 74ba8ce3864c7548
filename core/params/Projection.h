#pragma once

#include <functional>

#include "core/values/Interval.h"

namespace kq
{

// A float-to-float function with value semantics. Projections are immutable
// once made; every operation below returns a new one and captures its inputs
// by value. Calling an empty projection throws std::bad_function_call.
using Projection = std::function<float(float)>;

// The projection that ignores its input and returns c. Held without allocation.
Projection makeConstantProjection(float c);

// The linear map sending in.first to out.first and in.second to out.second:
// y = (o2 - o1) / (i2 - i1) * (x - i1) + o1. An input interval of exactly zero
// width gives the constant out.first. Held without allocation.
Projection makeIntervalMap(Interval in, Interval out);

// The inner projection, taken as a shape [0, 1] -> [0, 1], stretched to run from
// in to out: y = inner((x - i1) / (i2 - i1)) * (o2 - o1) + o1. The input interval
// must have non-zero width (otherwise inner sees a non-finite argument).
Projection makeIntervalMappedProjection(Interval in, Interval out, Projection inner);

// x -> f(g(x)); g is applied first. An empty f or g throws when called.
Projection compose(Projection f, Projection g);

} // namespace kq
