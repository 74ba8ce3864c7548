#pragma once

namespace kq
{

// The frame timer's period in milliseconds for a frame rate: round(1000 /
// (rate × 1.1)), the product in single precision, the quotient in double,
// rounded half away from zero (60 → 15, 30 → 30). Ticking 10 % faster than
// the rate keeps a frame per display refresh when timers run late. A rate of 0
// or less counts as 30, the window's rate before its creator sets one.
// [thread-safe]
int frameTimerIntervalMs(int frameRate);

} // namespace kq
