/*
 * Holds the 73-row table of continuously modulated parameters and looks rows up by parameter path.
 * The paths are parsed into kq::Path values once, on the first lookup, and kept in an array whose
 * slot i matches table row i. meterParamIndex scans that array, and meterChannelsForParam reads
 * the channel count of the row it finds. Each lookup is a linear scan over every row, so its cost
 * grows with the row count.
 */
#include "synth/params/MeterParamTable.h"

#include <array>

// Row order must never change: rows are parameter-row numbers of the voices and
// the order of the per-parameter LFO and learn entries of the parameter list.
const std::array<MeterParamInfo, kNumMeterParams> MeterParamTable{{
    {0, "seq/value0", "seq/value0/meter", 0},
    {1, "seq/value1", "seq/value1/meter", 0},
    {2, "seq/value2", "seq/value2/meter", 0},
    {3, "seq/value3", "seq/value3/meter", 0},
    {4, "seq/value4", "seq/value4/meter", 0},
    {5, "seq/value5", "seq/value5/meter", 0},
    {6, "seq/value6", "seq/value6/meter", 0},
    {7, "seq/value7", "seq/value7/meter", 0},
    {8, "seq/value8", "seq/value8/meter", 0},
    {9, "seq/value9", "seq/value9/meter", 0},
    {10, "seq/value10", "seq/value10/meter", 0},
    {11, "seq/value11", "seq/value11/meter", 0},
    {12, "seq/value12", "seq/value12/meter", 0},
    {13, "seq/value13", "seq/value13/meter", 0},
    {14, "seq/value14", "seq/value14/meter", 0},
    {15, "seq/value15", "seq/value15/meter", 0},
    {16, "seq/rate", "seq/rate/meter", 8},
    {17, "seq/ratio", "seq/ratio/meter", 8},
    {18, "seq/steps", "seq/steps/meter", 8},
    {19, "seq/offset", "seq/offset/meter", 8},
    {20, "lfo/level", "lfo/level/meter", 8},
    {21, "lfo/freq", "lfo/freq/meter", 8},
    {22, "env1/attack", "env1/attack/meter", 8},
    {23, "env1/decay", "env1/decay/meter", 8},
    {24, "env1/sustain", "env1/sustain/meter", 8},
    {25, "env1/release", "env1/release/meter", 8},
    {26, "env1/level", "env1/level/meter", 8},
    {27, "env2/repeat", "env2/repeat/meter", 8},
    {28, "env2/delay", "env2/delay/meter", 8},
    {29, "env2/attack", "env2/attack/meter", 8},
    {30, "env2/decay", "env2/decay/meter", 8},
    {31, "env2/sustain", "env2/sustain/meter", 8},
    {32, "env2/release", "env2/release/meter", 8},
    {33, "env2/level", "env2/level/meter", 8},
    {34, "osc/noise", "osc/noise/meter", 8},
    {35, "osc/ratio", "osc/ratio/meter", 8},
    {36, "osc/offset", "osc/offset/meter", 8},
    {37, "osc/index", "osc/index/meter", 8},
    {38, "osc/timbre", "osc/timbre/meter", 8},
    {39, "osc/pitch", "osc/pitch/meter", 8},
    {40, "osc/pitch_lin", "osc/pitch_lin/meter", 8},
    {41, "osc/waveshape", "osc/waveshape/meter", 8},
    {42, "gate/level", "gate/level/meter", 8},
    {43, "gate/q", "gate/q/meter", 8},
    {44, "delay/input", "delay/input/meter", 8},
    {45, "delay/peakfreq", "delay/peakfreq/meter", 8},
    {46, "delay/drive", "delay/drive/meter", 8},
    {47, "delay/peakres", "delay/peakres/meter", 8},
    {48, "delay/feedback", "delay/feedback/meter", 8},
    {49, "delay/frequency", "delay/frequency/meter", 8},
    {50, "filter/mix", "filter/mix/meter", 8},
    {51, "filter/cutoff", "filter/cutoff/meter", 8},
    {52, "filter/q", "filter/q/meter", 8},
    {53, "out/reverb", "out/reverb/meter", 8},
    {54, "out/reverb_size", "out/reverb_size/meter", 8},
    {55, "out/pan_x", "out/pan_x/meter", 8},
    {56, "out/pan_y", "out/pan_y/meter", 8},
    {57, "out/gain", "out/gain/meter", 8},
    {58, "seq/pw", "seq/pw/meter", 1},
    {59, "seq/pulse_delay", "seq/pulse_delay/meter", 1},
    {60, "seq/value_delay", "seq/value_delay/meter", 1},
    {61, "seq/glide", "seq/glide/meter", 1},
    {62, "seq/accent", "seq/accent/meter", 1},
    {63, "seq/range", "seq/range/meter", 1},
    {64, "lfo/noise", "lfo/noise/meter", 1},
    {65, "env1/delay", "env1/delay/meter", 8},
    {66, "env1/repeat", "env1/repeat/meter", 8},
    {67, "gate/decay", "gate/decay/meter", 1},
    {68, "osc/carrier_out", "osc/carrier_out/meter", 1},
    {69, "osc/mod_out", "osc/mod_out/meter", 1},
    {70, "delay/wet_out", "delay/wet_out/meter", 1},
    {71, "delay/dry_out", "delay/dry_out/meter", 1},
    {72, "filter/out", "filter/out/meter", 8},
}};

namespace
{

// The table's parameter paths, parsed once (registers their symbols).
const std::array<kq::Path, kNumMeterParams>& meterParamPaths()
{
    // A function-local static, so the parsing runs on the first call only, and C++ runs that
    // initialisation once even when two threads arrive together; every later call returns the same
    // array.
    static const std::array<kq::Path, kNumMeterParams> paths = []
    {
        std::array<kq::Path, kNumMeterParams> p;
        // Slot i holds the path of row i, so an index found in this array is also a row index into
        // MeterParamTable.
        for (int i = 0; i < kNumMeterParams; ++i)
            p[i] = kq::Path(MeterParamTable[i].paramPath);
        return p;
    }();
    return paths;
}

} // namespace

int meterParamIndex(const kq::Path& paramPath)
{
    const auto& paths = meterParamPaths();
    // The first equal path wins: "osc/index" stops the scan at 37 and "seq/value3" at 3.
    for (int i = 0; i < kNumMeterParams; ++i)
        if (paths[i] == paramPath) return i;
    // Whole paths are compared, so "osc/index/lfo/rate", which only begins with a row's path, also
    // ends here.
    return -1;
}

int meterChannelsForParam(const kq::Path& paramPath)
{
    const int i = meterParamIndex(paramPath);
    // A path with no row gives 0, the same count as rows 0 to 15 ("seq/value0".."seq/value15"), so
    // a 0 does not tell an unknown path from a step value; "seq/pw" gives 1 and "filter/out" gives
    // 8.
    return i < 0 ? 0 : MeterParamTable[i].channels;
}
