#pragma once

#include "core/params/Projection.h"
#include "core/values/PropertyTree.h"
#include "core/params/ShapingCurves.h"

namespace kq
{

// One parameter's description: top-level keys such as "units", "range", "log",
// "zero_thresh", "bisquare", "offset", "listitems", "default", "real_default",
// "use_list_values_as_int", "integer_values", "name" and the group flags.
// A flag counts as set when present and non-zero read as an int.
using ParameterDescription = PropertyTree;

// The pair of projections between a parameter's normalized value (nominally
// 0..1, what hosts automate and controls move) and its real value (own units).
// Neither direction clamps. The default pair is (identity, identity).
struct ParameterProjection
{
    Projection normalizedToReal{identityCurve};
    Projection realToNormalized{identityCurve};
};

// The projection pair of a description; the first matching kind decides:
// - list ("units" "list"), n non-empty '/'-separated "listitems": n >= 2 gives
//   x * (n - 1) and y / (n - 1) (the real value is the item index); otherwise both 0.
//   Without "listitems", n is "num_items" read as an int (a list whose items a
//   widget fills in at run time);
// - "log" over "range" (lo, hi): lo * (hi / lo)^x + offset and its inverse; with
//   "zero_thresh" values below lo * 1.001 snap to 0 (real) and to 0 (normalized);
// - "bisquare": signedSquare(lo + (hi - lo) x) and (signedSqrt(y) - lo) / (hi - lo);
// - linear: lo + (hi - lo) x and (y - lo) / (hi - lo).
// "range" absent reads (0, 1); "range" of a type other than a float array reads (0, 0).
ParameterProjection makeParameterProjection(const ParameterDescription& description);

} // namespace kq
