#pragma once

#include <array>

#include "core/text/Path.h"

// One continuously modulated parameter: smoothed every vector, may carry its own
// LFO and MIDI-learn assignment, published as a meter signal and handed to the
// voices as a parameter row.
struct MeterParamInfo
{
    int index;             // equals the row number
    const char* paramPath; // e.g. "osc/index"
    const char* meterPath; // the parameter path followed by "meter"
    int channels;          // editor display: 0 no scope, 1 one value, 8 one value per voice
};

inline constexpr int kNumMeterParams = 73;

// The 73 rows, by index. Row 40 "osc/pitch_lin" names no parameter of the
// parameter list but keeps its place and its row.
extern const std::array<MeterParamInfo, kNumMeterParams> MeterParamTable;

// Row index of the parameter path, -1 when no row has it.
int meterParamIndex(const kq::Path& paramPath);

// Channel count of the row whose parameter path equals the argument, 0 when none.
int meterChannelsForParam(const kq::Path& paramPath);
