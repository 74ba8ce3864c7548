#pragma once

// Closed-form damped springs for popup motion (opening, tilting, bouncing).
// Time in seconds, angular frequency omega in radians per second, damping
// ratio zeta. The damping ratio is limited to 0 … 0.999, so every curve is an
// underdamped oscillation and stays finite for damping of 1 or more.

#include "core/values/Geometry.h"

namespace kq
{

// The damping ratio the curves use: zeta limited to 0 … 0.999 (NaN gives 0.999).
float springDamping(float zeta);

// Displacement of an underdamped spring released at offset x with velocity u:
// e^(-z w t) × (x cos(wd t) + (z w x + u) / wd × sin(wd t)), wd = w sqrt(1 - z²),
// z = springDamping(zeta). With wd = 0 (w = 0) the limit x + u t.
float springOffset(float x, float u, float t, float omega, float zeta);
// springOffset per component (x and y).
Vec2 springOffset2(Vec2 offset, Vec2 velocity, float t, float omega, float zeta);
// The envelope e^(-z w t).
float springDecay(float t, float omega, float zeta);
// The fraction of the start offset by which the spring overshoots its rest:
// e^(-pi z / sqrt(1 - z²)).
float springOvershoot(float zeta);

} // namespace kq
