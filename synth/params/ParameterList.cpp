/*
 * Builds the ordered list of parameter descriptions, each a property tree made from name/value
 * pairs through ListBuilder. The module groups come first, and then the entries of MeterParamTable
 * rows are flagged "lfoable" and "learnable". Each row then gets five LFO entries and, in a second
 * pass, three learn entries, in row order, followed by the settings. Last comes one "<name>/lock"
 * switch for each description the lock rule accepts. That pass reads the list as it stands, so an
 * entry added after it gets no lock switch.
 */
#include "synth/params/ParameterList.h"

#include <string>
#include <utility>

#include "core/text/Path.h"
#include "core/text/Text.h"
#include "synth/params/MeterParamTable.h"

namespace
{

using kq::NamedValue;

// Default patcher matrix: 64 little-endian 64-bit words (word s = source s, bit k =
// input k), all zero except word 0 = 1 << 27 (pitch -> "osc/pitch_exp_p"),
// word 1 = (1 << 6) | (1 << 14) (gate triggers both envelopes) and
// word 14 = 1 << 30 (envelope 1 -> "gate/level_p").
constexpr const char* kDefaultPatcherMatrix =
    "!BLOB!AAAACAAAAABAQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAE"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

// Appends one description per call, so the list order is the call order; it keeps a reference to
// the list and must not outlive it.
class ListBuilder
{
public:
    explicit ListBuilder(ParameterDescriptionList& list) : mList(list) {}
    void operator()(std::initializer_list<NamedValue> values)
    {
        mList.push_back(makeDescriptionTree(values));
    }

private:
    ParameterDescriptionList& mList;
};

void addInputAndSequencer(ListBuilder& add)
{
    // Log-scaled glide time whose default sits at the bottom of its range.
    add({{"name", "input/glide"},
         {"range", {0.005f, 5.f}},
         {"real_default", 0.005f},
         {"units", "s"},
         {"log", 1},
         {"zero_thresh", 1}});
    add({{"name", "input/unison"}, {"range", {0.f, 1.f}}, {"real_default", 0.f}});
    add({{"name", "input/mod"}, {"range", {1.f, 127.f}}, {"real_default", 1.f}});
    // A text default with no range; it has no "lockable", "persistent" or "view_param" key, so the
    // lock pass gives it a switch.
    add({{"name", "scale_file"}, {"default", "12-equal.scl"}, {"automatable", 0}});
    add({{"name", "input/bend"}, {"range", {0.f, 48.f}}, {"real_default", 7.f}, {"units", "semi"}});
    add({{"name", "input/voices"},
         {"real_default", 4},
         {"units", "list"},
         {"listitems", "1/2/3/4/5/6/7/8"},
         {"use_list_values_as_int", 1}});
    add({{"name", "input/drift"}, {"range", {0.f, 1.f}}, {"real_default", 0.f}});
    // The view parameters from here to "input/bend_units" fail the lock rule, so none of them gets
    // a lock switch.
    add({{"name", "input/protocol"},
         {"default", 0},
         {"units", "list"},
         {"listitems", "MIDI/MPE"},
         {"view_param", 1},
         {"automatable", 0}});
    add({{"name", "input/mpe_bend_range"},
         {"real_default", 24},
         {"units", "list"},
         {"listitems", "0/12/24/48/96"},
         {"use_list_values_as_int", 1},
         {"view_param", 1},
         {"automatable", 0}});
    add({{"name", "input/mts_esp"},
         {"default", 0},
         {"units", "list"},
         {"listitems", "off/on"},
         {"view_param", 1},
         {"automatable", 0}});
    add({{"name", "input/bend_units"},
         {"default", 1},
         {"units", "list"},
         {"listitems", "semi/scale"},
         {"view_param", 1},
         {"automatable", 0}});

    // Each entry carrying "zero_thresh", except "input/glide", has a real default of 0 below the
    // low end of its log range; here 0 lies under 0.0078125.
    add({{"name", "seq/rate"},
         {"range", {0.0078125f, 8.f}},
         {"real_default", 0.f},
         {"units", "Hz"},
         {"log", 1},
         {"zero_thresh", 1}});
    // The "_p" entries throughout carry "lockable" 0, so the lock pass adds no switch for them.
    add({{"name", "seq/rate_p"}, {"range", {-4.f, 4.f}}, {"real_default", 0.f}, {"lockable", 0}});
    add({{"name", "seq/steps"},
         {"range", {0.f, 16.f}},
         {"real_default", 16.f},
         {"integer_values", 1}});
    add({{"name", "seq/steps_p"},
         {"range", {-15.f, 15.f}},
         {"real_default", 0.f},
         {"lockable", 0}});
    add({{"name", "seq/offset"}, {"range", {0.f, 15.f}}, {"real_default", 0.f}});
    add({{"name", "seq/offset_p"},
         {"range", {-15.f, 15.f}},
         {"real_default", 0.f},
         {"lockable", 0}});
    add({{"name", "seq/range"}, {"range", {-48.f, 48.f}}, {"real_default", 12.f}});
    add({{"name", "seq/glide"}, {"range", {0.f, 1.f}}, {"real_default", 0.f}});
    add({{"name", "seq/pw"}, {"range", {0.f, 100.f}}, {"real_default", 50.f}});
    add({{"name", "seq/host"}, {"range", {0.f, 1.f}}, {"real_default", 0.f}});
    // Row 17 of MeterParamTable, like "seq/rate", "seq/steps" and "seq/offset" at 16, 18 and 19,
    // so the marking loop later flags it lfoable and learnable.
    add({{"name", "seq/ratio"}, {"range", {0.125f, 8.f}}, {"real_default", 1.f}, {"log", 1}});
    add({{"name", "seq/loop"}, {"range", {0.f, 1.f}}, {"real_default", 1.f}});
    add({{"name", "seq/trig"},
         {"real_default", 0},
         {"units", "list"},
         {"listitems", "none/start/step"}});
    add({{"name", "seq/quantize"}, {"range", {0.f, 1.f}}, {"real_default", 0.f}});
    add({{"name", "seq/value_delay"}, {"range", {0.f, 8.f}}, {"real_default", 0.f}});
    add({{"name", "seq/pulse_delay"}, {"range", {0.f, 8.f}}, {"real_default", 0.f}});
    add({{"name", "seq/accent"}, {"range", {0.f, 1.f}}, {"real_default", 0.f}});
}

// Step values and step flags: "seq/value0".."seq/value15", then "seq/pulse",
// "seq/pulse_accent" and "seq/pulse_tie" each with the step numbers 0..15.
void addSequencerSteps(ListBuilder& add)
{
    // Every step entry is lockable 0 and automatable 1; the 16 values are MeterParamTable rows 0
    // to 15, while the 48 flags are no rows.
    auto addStep = [&add](const std::string& name)
    {
        add({{"name", kq::Text(name.c_str())},
             {"range", {0.f, 1.f}},
             {"real_default", 0.f},
             {"automatable", 1},
             {"lockable", 0}});
    };
    for (int step = 0; step < 16; ++step)
        addStep("seq/value" + std::to_string(step));
    // The prefix and number are joined with no separator, so "seq/pulse_accent" and 3 give
    // "seq/pulse_accent3"; 16 values plus 3 × 16 flags make 64 entries.
    for (const char* flag : {"seq/pulse", "seq/pulse_accent", "seq/pulse_tie"})
        for (int step = 0; step < 16; ++step)
            addStep(flag + std::to_string(step));
}

void addLfoAndEnvelopes(ListBuilder& add)
{
    // Rows 21 and 20 are "lfo/freq" and "lfo/level"; their per-parameter entries get paths such as
    // "lfo/freq/lfo/rate", which lockBasePath folds back to "lfo/freq".
    add({{"name", "lfo/freq"},
         {"range", {0.001f, 220.f}},
         {"real_default", 1.f},
         {"units", "Hz"},
         {"log", 1}});
    add({{"name", "lfo/level"}, {"range", {0.f, 1.f}}, {"real_default", 0.f}});
    add({{"name", "lfo/level_p"}, {"range", {-2.f, 2.f}}, {"real_default", 0.f}, {"lockable", 0}});
    add({{"name", "lfo/freq_p"}, {"range", {-4.f, 4.f}}, {"real_default", 1.f}, {"lockable", 0}});
    add({{"name", "lfo/noise"}, {"range", {0.f, 1.f}}, {"real_default", 0.f}});
    // The LFO module's own shape list has four items; the per-parameter LFO shape list further
    // down has five.
    add({{"name", "lfo/shape"},
         {"real_default", 0},
         {"units", "list"},
         {"listitems", "sine/saw/square/tri"}});

    add({{"name", "env1/attack"},
         {"range", {0.0002f, 60.f}},
         {"real_default", 0.0002f},
         {"units", "s"},
         {"log", 1}});
    add({{"name", "env1/decay"},
         {"range", {0.0002f, 60.f}},
         {"real_default", 1.f},
         {"units", "s"},
         {"log", 1}});
    add({{"name", "env1/sustain"}, {"range", {0.f, 1.f}}, {"real_default", 0.5f}});
    // The range's upper end 60.01 lies above the "infinity_above" value 60.0005, so the top of the
    // range falls in that zone; "env2/release" has the same pair.
    add({{"name", "env1/release"},
         {"range", {0.0002f, 60.01f}},
         {"real_default", 1.f},
         {"units", "s"},
         {"log", 1},
         {"maxinfinity", 1},
         {"infinity_above", 60.0005f}});
    add({{"name", "env1/attack_p"},
         {"range", {-1.f, 1.f}},
         {"real_default", 0.f},
         {"lockable", 0}});
    add({{"name", "env1/decay_p"}, {"range", {-1.f, 1.f}}, {"real_default", 0.f}, {"lockable", 0}});
    add({{"name", "env1/release_p"},
         {"range", {-1.f, 1.f}},
         {"real_default", 0.f},
         {"lockable", 0}});
    add({{"name", "env1/trig_select"}, {"range", {1.f, 2.f}}, {"real_default", 1.f}});
    add({{"name", "env1/level"}, {"range", {0.f, 2.f}}, {"real_default", 1.f}});
    add({{"name", "env1/xvel"}, {"range", {0.f, 1.f}}, {"real_default", 1.f}});
    // Rows 65 and 66, placed apart from the other env1 rows of the table, are still flagged
    // lfoable because the marking loop matches by path.
    add({{"name", "env1/delay"}, {"range", {0.f, 1.f}}, {"real_default", 0.f}, {"units", "s"}});
    add({{"name", "env1/repeat"},
         {"range", {0.25f, 220.f}},
         {"real_default", 0.f},
         {"units", "Hz"},
         {"log", 1},
         {"zero_thresh", 1}});
    add({{"name", "env1/delay_p"}, {"range", {-1.f, 1.f}}, {"real_default", 0.f}, {"lockable", 0}});
    add({{"name", "env1/repeat_p"},
         {"range", {-1.f, 1.f}},
         {"real_default", 0.f},
         {"lockable", 0}});
    add({{"name", "env1/sustain_p"},
         {"range", {-1.f, 1.f}},
         {"real_default", 0.f},
         {"lockable", 0}});
    add({{"name", "env1/level_p"}, {"range", {-2.f, 2.f}}, {"real_default", 0.f}, {"lockable", 0}});

    // Defaults to 0.001 s, where "env1/attack" defaults to its range minimum of 0.0002 s.
    add({{"name", "env2/attack"},
         {"range", {0.0002f, 60.f}},
         {"real_default", 0.001f},
         {"units", "s"},
         {"log", 1}});
    add({{"name", "env2/decay"},
         {"range", {0.0002f, 60.f}},
         {"real_default", 1.f},
         {"units", "s"},
         {"log", 1}});
    add({{"name", "env2/sustain"}, {"range", {0.f, 1.f}}, {"real_default", 0.5f}});
    add({{"name", "env2/release"},
         {"range", {0.0002f, 60.01f}},
         {"real_default", 1.f},
         {"units", "s"},
         {"log", 1},
         {"maxinfinity", 1},
         {"infinity_above", 60.0005f}});
    add({{"name", "env2/repeat_p"},
         {"range", {-1.f, 1.f}},
         {"real_default", 0.f},
         {"lockable", 0}});
    add({{"name", "env2/delay_p"}, {"range", {-1.f, 1.f}}, {"real_default", 0.f}, {"lockable", 0}});
    add({{"name", "env2/attack_p"},
         {"range", {-1.f, 1.f}},
         {"real_default", 0.f},
         {"lockable", 0}});
    add({{"name", "env2/decay_p"}, {"range", {-1.f, 1.f}}, {"real_default", 0.f}, {"lockable", 0}});
    add({{"name", "env2/release_p"},
         {"range", {-1.f, 1.f}},
         {"real_default", 0.f},
         {"lockable", 0}});
    add({{"name", "env2/repeat"},
         {"range", {0.25f, 220.f}},
         {"real_default", 0.f},
         {"units", "Hz"},
         {"log", 1},
         {"zero_thresh", 1}});
    add({{"name", "env2/delay"}, {"range", {0.f, 1.f}}, {"real_default", 0.f}, {"units", "s"}});
    add({{"name", "env2/trig_select"}, {"range", {1.f, 2.f}}, {"real_default", 1.f}});
    add({{"name", "env2/xenv1"}, {"range", {0.f, 1.f}}, {"real_default", 0.f}});
    add({{"name", "env2/xvel"}, {"range", {0.f, 1.f}}, {"real_default", 0.f}});
    add({{"name", "env2/level"}, {"range", {0.f, 2.f}}, {"real_default", 1.f}});
    add({{"name", "env2/sustain_p"},
         {"range", {-1.f, 1.f}},
         {"real_default", 0.f},
         {"lockable", 0}});
    add({{"name", "env2/level_p"}, {"range", {-2.f, 2.f}}, {"real_default", 0.f}, {"lockable", 0}});
}

void addOscillatorGateDelay(ListBuilder& add)
{
    add({{"name", "osc/waveshape"}, {"range", {-0.9f, 0.9f}}, {"real_default", 0.f}});
    add({{"name", "osc/timbre"}, {"range", {0.f, 1.f}}, {"real_default", 0.f}});
    add({{"name", "osc/noise"}, {"range", {0.f, 1.f}}, {"real_default", 0.f}});
    add({{"name", "osc/noise_p"}, {"range", {-1.f, 1.f}}, {"real_default", 0.f}, {"lockable", 0}});
    add({{"name", "osc/ratio"}, {"range", {0.f, 16.f}}, {"real_default", 1.f}});
    add({{"name", "osc/ratio_p"}, {"range", {-8.f, 8.f}}, {"real_default", 0.f}, {"lockable", 0}});
    add({{"name", "osc/offset"},
         {"range", {-200.f, 200.f}},
         {"real_default", 0.f},
         {"units", "Hz"}});
    add({{"name", "osc/offset_p"},
         {"range", {-200.f, 200.f}},
         {"real_default", 0.f},
         {"units", "Hz"},
         {"lockable", 0}});
    add({{"name", "osc/index"}, {"range", {0.f, 11.f}}, {"real_default", 0.f}});
    add({{"name", "osc/index_p"},
         {"range", {-10.f, 10.f}},
         {"real_default", 0.f},
         {"lockable", 0}});
    add({{"name", "osc/timbre_p"}, {"range", {-1.f, 1.f}}, {"real_default", 0.f}, {"lockable", 0}});
    add({{"name", "osc/pitch_exp_p"},
         {"range", {-4.f, 4.f}},
         {"real_default", 1.f},
         {"units", "oct"},
         {"lockable", 0}});
    // The list's only "osc/pitch_lin" name is this "_p" input, so row 40 "osc/pitch_lin" flags no
    // description, yet the row loops still add its LFO and learn entries.
    add({{"name", "osc/pitch_lin_p"},
         {"range", {5.f, 20000.f}},
         {"real_default", 0.f},
         {"units", "Hz"},
         {"log", 1},
         {"zero_thresh", 1},
         {"lockable", 0}});
    add({{"name", "osc/waveshape_p"},
         {"range", {-2.f, 2.f}},
         {"real_default", 0.f},
         {"lockable", 0}});
    add({{"name", "osc/pitch"},
         {"range", {27.5f, 3520.f}},
         {"real_default", 220.f},
         {"units", "Hz"},
         {"log", 1}});
    // Rows 68 and 69 with one meter channel each, so the editor shows one value rather than one
    // per voice.
    add({{"name", "osc/carrier_out"}, {"range", {0.f, 1.f}}, {"real_default", 0.5f}});
    add({{"name", "osc/mod_out"}, {"range", {0.f, 1.f}}, {"real_default", 0.f}});

    add({{"name", "gate/level"}, {"range", {0.f, 1.f}}, {"real_default", 0.f}});
    add({{"name", "gate/level_p"}, {"range", {0.f, 1.f}}, {"real_default", 1.f}, {"lockable", 0}});
    add({{"name", "gate/mode"},
         {"real_default", 1},
         {"units", "list"},
         {"listitems", "gain/lopass/both"}});
    add({{"name", "gate/decay"}, {"range", {0.f, 2.f}}, {"real_default", 1.f}});
    add({{"name", "gate/q"}, {"range", {0.f, 1.f}}, {"real_default", 0.5f}});
    add({{"name", "gate/q_p"}, {"range", {-1.f, 1.f}}, {"real_default", 0.f}, {"lockable", 0}});

    add({{"name", "delay/frequency"},
         {"range", {0.859375f, 3520.f}},
         {"real_default", 110.f},
         {"units", "Hz"},
         {"log", 1}});
    add({{"name", "delay/feedback"}, {"range", {0.f, 1.05f}}, {"real_default", 0.f}});
    add({{"name", "delay/drive"}, {"range", {0.f, 1.f}}, {"real_default", 0.5f}});
    add({{"name", "delay/peakfreq"},
         {"range", {100.f, 10000.f}},
         {"real_default", 1000.f},
         {"units", "Hz"},
         {"log", 1}});
    add({{"name", "delay/peakres"},
         {"range", {-6.f, 6.f}},
         {"real_default", 0.f},
         {"units", "dB"}});
    add({{"name", "delay/input"}, {"range", {0.f, 1.f}}, {"real_default", 0.f}});
    add({{"name", "delay/wet_out"}, {"range", {0.f, 4.f}}, {"real_default", 2.f}});
    add({{"name", "delay/dry_out"}, {"range", {0.f, 2.f}}, {"real_default", 1.f}});
    add({{"name", "delay/input_p"},
         {"range", {-1.f, 1.f}},
         {"real_default", 0.5f},
         {"lockable", 0}});
    add({{"name", "delay/peakfreq_p"},
         {"range", {-8.f, 8.f}},
         {"real_default", 1.f},
         {"lockable", 0}});
    add({{"name", "delay/drive_p"},
         {"range", {-1.f, 1.f}},
         {"real_default", 0.f},
         {"lockable", 0}});
    add({{"name", "delay/peakres_p"},
         {"range", {-8.f, 8.f}},
         {"real_default", 0.f},
         {"lockable", 0}});
    add({{"name", "delay/feedback_p"},
         {"range", {-1.f, 1.f}},
         {"real_default", 0.f},
         {"lockable", 0}});
    add({{"name", "delay/frequency_p"},
         {"range", {-4.f, 4.f}},
         {"real_default", 1.f},
         {"lockable", 0}});
    add({{"name", "delay/rovov1_compat"}, {"range", {0.f, 1.f}}, {"real_default", 1.f}});
}

void addFilterOutputAndState(ListBuilder& add)
{
    add({{"name", "filter/cutoff"},
         {"range", {20.f, 20000.f}},
         {"real_default", 20000.f},
         {"units", "Hz"},
         {"log", 1}});
    add({{"name", "filter/q"}, {"range", {0.f, 1.f}}, {"real_default", 0.f}});
    add({{"name", "filter/mix"}, {"range", {-1.f, 1.f}}, {"real_default", -1.f}});
    add({{"name", "filter/out"}, {"range", {0.f, 2.f}}, {"real_default", 1.f}});
    add({{"name", "filter/cutoff_p"},
         {"range", {-8.f, 8.f}},
         {"real_default", 1.f},
         {"lockable", 0}});
    add({{"name", "filter/cutoff2_p"},
         {"range", {-8.f, 8.f}},
         {"real_default", 1.f},
         {"lockable", 0}});
    add({{"name", "filter/mix_p"}, {"range", {-2.f, 2.f}}, {"real_default", 0.f}, {"lockable", 0}});
    add({{"name", "filter/q_p"}, {"range", {-1.f, 1.f}}, {"real_default", 0.f}, {"lockable", 0}});
    add({{"name", "filter/out_p"},
         {"range", {-0.5f, 0.5f}},
         {"real_default", 0.f},
         {"lockable", 0}});

    add({{"name", "out/gain"}, {"range", {-60.f, 0.f}}, {"real_default", -6.f}, {"units", "dB"}});
    add({{"name", "out/positions"},
         {"real_default", 0},
         {"units", "list"},
         {"listitems", "center/circle/corners/edges"}});
    add({{"name", "out/positions_scale"}, {"range", {0.f, 1.f}}, {"real_default", 1.f}});
    add({{"name", "out/pan_x"}, {"range", {-1.f, 1.f}}, {"real_default", 0.f}});
    add({{"name", "out/pan_x_p"}, {"range", {-1.f, 1.f}}, {"real_default", 0.f}, {"lockable", 0}});
    add({{"name", "out/pan_y"}, {"range", {-1.f, 1.f}}, {"real_default", 0.f}});
    add({{"name", "out/pan_y_p"}, {"range", {-1.f, 1.f}}, {"real_default", 0.f}, {"lockable", 0}});
    add({{"name", "out/reverb"}, {"range", {0.f, 1.f}}, {"real_default", 0.f}});
    add({{"name", "out/reverb_p"}, {"range", {-1.f, 1.f}}, {"real_default", 0.f}, {"lockable", 0}});
    add({{"name", "out/reverb_size"}, {"range", {0.f, 1.f}}, {"real_default", 0.5f}});
    add({{"name", "out/reverb_size_p"},
         {"range", {-1.f, 1.f}},
         {"real_default", 0.f},
         {"lockable", 0}});
    add({{"name", "out/gain_p"}, {"range", {-1.f, 1.f}}, {"real_default", 0.f}, {"lockable", 0}});
    add({{"name", "master/tune"},
         {"range", {430.f, 450.f}},
         {"real_default", 440.f},
         {"units", "Hz"}});

    // The patcher matrix is kept out of locks by "lockable" 0 and out of automation by
    // "automatable" 0.
    add({{"name", "patcher_matrix"},
         {"default", kDefaultPatcherMatrix},
         {"automatable", 0},
         {"lockable", 0}});
    // Both this and "current_patch" are view parameters, so neither gets a lock switch; this one
    // takes a two-number default.
    add({{"name", "view_size"}, {"default", {800.f, 560.f}}, {"view_param", 1}});
    add({{"name", "current_patch"},
         {"default", "Rovov default.kqpreset"},
         {"view_param", 1},
         {"automatable", 0}});
}

void addSettings(ListBuilder& add)
{
    // Each setting is a view parameter that cannot be automated, so the lock pass skips them all.
    add({{"name", "gui/numbers"},
         {"default", 1},
         {"units", "list"},
         {"listitems", "off/on"},
         {"view_param", 1},
         {"automatable", 0}});
    add({{"name", "gui/scroll"},
         {"default", 0},
         {"units", "list"},
         {"listitems", "normal/reverse"},
         {"view_param", 1},
         {"automatable", 0}});
    add({{"name", "gui/animation"},
         {"default", 3},
         {"units", "list"},
         {"listitems", "off/LFOs/signals/all"},
         {"view_param", 1},
         {"automatable", 0}});
    add({{"name", "gui/theme"},
         {"default", 0},
         {"units", "list"},
         {"listitems", "classic/dark"},
         {"view_param", 1},
         {"automatable", 0}});
    add({{"name", "system/voice_sleep"},
         {"default", 1},
         {"units", "list"},
         {"listitems", "off/on"},
         {"view_param", 1},
         {"automatable", 0}});
}

kq::Text nameOf(const kq::PropertyTree& description)
{
    return description.textAt(kq::Path("name"));
}

// Lock rule: "lockable" (absent: set) and "persistent" (absent: set) and not "view_param".
bool isLockableDescription(const kq::PropertyTree& description)
{
    // Same three keys and defaults as isLockableParam in ParamLocks, read from the description
    // trees while the list is still being built; keeping the two alike keeps the switches made
    // here in step with what that function accepts.
    return description.boolAt(kq::Path("lockable"), true) &&
           description.boolAt(kq::Path("persistent"), true) &&
           !description.boolAt(kq::Path("view_param"), false);
}

} // namespace

// Wraps the tree built from the pairs in a unique_ptr, the element type the builders append.
std::unique_ptr<kq::PropertyTree> makeDescriptionTree(std::initializer_list<kq::NamedValue> values)
{
    return std::make_unique<kq::PropertyTree>(kq::makeValueTree(values));
}

ParameterDescriptionList makeParameterDescriptions()
{
    ParameterDescriptionList list;
    list.reserve(kNumParameterDescriptions);
    ListBuilder add(list);

    // These calls run in this order, which is the order their descriptions take in the list.
    addInputAndSequencer(add);
    addSequencerSteps(add);
    addLfoAndEnvelopes(add);
    addOscillatorGateDelay(add);
    addFilterOutputAndState(add);

    // The described meter parameters carry a per-parameter LFO and a learn assignment.
    for (auto& description : list)
    {
        // Sees only the module entries added so far, before any LFO or learn entry exists; of the
        // 73 rows, only "osc/pitch_lin" matches none of them.
        if (meterParamIndex(kq::Path(nameOf(*description))) >= 0)
        {
            description->setIntProperty(kq::Path("lfoable"), 1);
            description->setIntProperty(kq::Path("learnable"), 1);
        }
    }

    // Per-parameter LFO entries, listed by the host under "<module>/lfos".
    for (const MeterParamInfo& row : MeterParamTable)
    {
        const std::string param = row.paramPath;
        // The host group is the text before the first '/' plus "/lfos": "env1/attack" gives
        // "env1/lfos".
        const kq::Text hostGroup((param.substr(0, param.find('/')) + "/lfos").c_str());
        auto path = [&param](const char* suffix) { return kq::Text((param + suffix).c_str()); };
        // The five items index the shapes of ParamModulator::shapeValue: 0 sine, 1 saw (ramp), 2
        // square, 3 triangle, 4 noise (glided random steps).
        add({{"name", path("/lfo/shape")},
             {"lockable", 0},
             {"host_group", hostGroup},
             {"real_default", 0},
             {"units", "list"},
             {"listitems", "sine/saw/square/tri/noise"}});
        // Item 1 reads above 0.5 in ParamModulator, which then takes the host-locked phase and
        // cycle count.
        add({{"name", path("/lfo/sync")},
             {"lockable", 0},
             {"host_group", hostGroup},
             {"real_default", 0},
             {"units", "list"},
             {"listitems", "free/sync"}});
        add({{"name", path("/lfo/rate")},
             {"lockable", 0},
             {"host_group", hostGroup},
             {"range", {0.015625f, 64.f}},
             {"log", 1},
             {"real_default", 1.f},
             {"units", "Hz"}});
        add({{"name", path("/lfo/ratio")},
             {"lockable", 0},
             {"host_group", hostGroup},
             {"range", {0.125f, 8.f}},
             {"log", 1}});
        // ParamModulator multiplies the shape value, which lies in [0, 1], by this amount and adds
        // it to the normalized setting before clamping.
        add({{"name", path("/lfo/amount")},
             {"lockable", 0},
             {"host_group", hostGroup},
             {"range", {-1.f, 1.f}}});
    }

    // MIDI-learn entries; "learn/input" is the learned controller's live value.
    for (const MeterParamInfo& row : MeterParamTable)
    {
        // Three learn entries per row, added after all LFO entries; with five LFO entries each,
        // the 73 rows add 584 entries across the two loops.
        const std::string param = row.paramPath;
        auto path = [&param](const char* suffix) { return kq::Text((param + suffix).c_str()); };
        // Source and amount are view parameters and input is non-persistent, so all three fail the
        // lock rule.
        add({{"name", path("/learn/source")}, {"real_default", 0.f}, {"view_param", 1}});
        add({{"name", path("/learn/amount")}, {"range", {-1.f, 1.f}}, {"view_param", 1}});
        // ParamModulator multiplies this input by "learn/amount" and adds the product to the
        // normalized value before ramping.
        add({{"name", path("/learn/input")},
             {"real_default", 0.f},
             {"num_items", 0},
             {"persistent", 0}});
    }

    // Settings follow the per-parameter entries and, being view parameters, get no lock switches.
    addSettings(add);

    // One lock switch per lockable parameter, in list order.
    std::vector<std::string> lockable;
    // Names are gathered first because appending inside a range-for over the same list would
    // change the list while it is walked.
    for (const auto& description : list)
        if (isLockableDescription(*description))
            lockable.emplace_back(nameOf(*description).getText());
    // Each switch sits at "<name>/lock", the path lockPathOf gives for that parameter, such as
    // "filter/cutoff/lock"; the switches are view parameters, so none gets a switch of its own.
    for (const std::string& name : lockable)
        add({{"name", kq::Text((name + "/lock").c_str())},
             {"real_default", 0.f},
             {"view_param", 1},
             {"units", "list"},
             {"listitems", "off/on"}});

    return list;
}
