/*
 * Converts an old patch, a tree of flat underscore names plus a float-array patcher matrix, into
 * the current layout of slash paths and a byte-blob matrix. upgradeOldPatch drives it in order:
 * reject empty or non-finite input, copy renamed values, convert settings, turn the matrix floats
 * into 64-bit connection words, add trigger connections, rescale envelope modulation amounts using
 * those words, then store the words. Failure of any kind yields an empty tree. takeOldPatchName
 * and isOldJSONPatch answer which names and trees belong to this old format.
 */
#include "synth/patches/OldPatchUpgrade.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/Path.h"
#include "core/text/Symbol.h"
#include "core/text/SymbolRegistry.h"

namespace
{

// One entry of the rename table; path is parsed by kq::Path, so each '/' separates an element.
struct Rename
{
    const char* oldName;
    const char* path;
};

// Old names and the current parameter path of each.
constexpr Rename kRenames[] = {
    {"osc_waveshape", "osc/waveshape"},
    {"osc_timbre", "osc/timbre"},
    {"osc_noise", "osc/noise"},
    {"osc_noise_p", "osc/noise_p"},
    {"osc_ratio", "osc/ratio"},
    {"osc_ratio_p", "osc/ratio_p"},
    {"osc_offset", "osc/offset"},
    {"osc_offset_p", "osc/offset_p"},
    {"osc_index", "osc/index"},
    {"osc_index_p", "osc/index_p"},
    {"osc_timbre_p", "osc/timbre_p"},
    {"osc_pitch_exp_p", "osc/pitch_exp_p"},
    {"osc_pitch_lin_p", "osc/pitch_lin_p"},
    {"osc_waveshape_p", "osc/waveshape_p"},
    {"osc_pitch", "osc/pitch"},
    {"osc_carrier_out", "osc/carrier_out"},
    {"osc_mod_out", "osc/mod_out"},
    {"env1_attack", "env1/attack"},
    {"env1_decay", "env1/decay"},
    {"env1_sustain", "env1/sustain"},
    {"env1_release", "env1/release"},
    {"env1_attack_p", "env1/attack_p"},
    {"env1_decay_p", "env1/decay_p"},
    {"env1_release_p", "env1/release_p"},
    {"env1_trig_select", "env1/trig_select"},
    {"env1_level", "env1/level"},
    {"env1_xvel", "env1/xvel"},
    {"env2_attack", "env2/attack"},
    {"env2_sustain", "env2/sustain"},
    {"env2_release", "env2/release"},
    {"env2_repeat_p", "env2/repeat_p"},
    {"env2_delay_p", "env2/delay_p"},
    {"env2_attack_p", "env2/attack_p"},
    {"env2_repeat", "env2/repeat"},
    {"env2_delay", "env2/delay"},
    {"env2_trig_select", "env2/trig_select"},
    {"env2_xenv1", "env2/xenv1"},
    {"env2_xvel", "env2/xvel"},
    {"seq_rate", "seq/rate"},
    {"seq_rate_p", "seq/rate_p"},
    {"seq_steps", "seq/steps"},
    {"seq_steps_p", "seq/steps_p"},
    {"seq_offset", "seq/offset"},
    {"seq_offset_p", "seq/offset_p"},
    {"seq_range", "seq/range"},
    {"seq_glide", "seq/glide"},
    {"seq_pw", "seq/pw"},
    {"seq_ratio", "seq/ratio"},
    {"seq_loop", "seq/loop"},
    {"seq_trig", "seq/trig"},
    {"seq_quantize", "seq/quantize"},
    {"seq_value_delay", "seq/value_delay"},
    {"seq_pulse_delay", "seq/pulse_delay"},
    {"seq_host", "seq/host"},
    {"lfo_freq", "lfo/freq"},
    {"lfo_level", "lfo/level"},
    {"lfo_level_p", "lfo/level_p"},
    {"lfo_freq_p", "lfo/freq_p"},
    {"lfo_noise", "lfo/noise"},
    {"gate_level", "gate/level"},
    {"gate_level_p", "gate/level_p"},
    {"gate_mode", "gate/mode"},
    {"gate_decay", "gate/decay"},
    {"filter_cutoff", "filter/cutoff"},
    {"filter_q", "filter/q"},
    {"filter_mix", "filter/mix"},
    {"filter_cutoff_p", "filter/cutoff_p"},
    {"filter_mix_p", "filter/mix_p"},
    {"filter_q_p", "filter/q_p"},
    {"delay_feedback", "delay/feedback"},
    {"delay_feedback_p", "delay/feedback_p"},
    {"delay_drive", "delay/drive"},
    {"delay_drive_p", "delay/drive_p"},
    {"delay_peakfreq", "delay/peakfreq"},
    {"delay_peakfreq_p", "delay/peakfreq_p"},
    {"delay_peakres", "delay/peakres"},
    {"delay_peakres_p", "delay/peakres_p"},
    {"delay_input", "delay/input"},
    {"delay_input_p", "delay/input_p"},
    {"master_tune", "master/tune"},
    {"delay_freq", "delay/frequency"},
    {"delay_freq_p", "delay/frequency_p"},
    {"delay_output_wet", "delay/wet_out"},
    {"delay_output_dry", "delay/dry_out"},
    {"output_input_gain", "filter/out"},
    {"output_pan", "out/pan_x"},
    {"output_pan_p", "out/pan_x_p"},
    {"output_reverb", "out/reverb"},
    {"output_reverb_p", "out/reverb_p"},
    {"key_glide", "input/glide"},
    {"key_unison", "input/unison"},
    {"key_bend", "input/bend"},
    {"key_voices", "input/voices"},
    {"key_mod", "input/mod"},
};
// kRenameHashes and the lookup are sized from this table, so adding or removing a rename means
// updating this count.
static_assert(std::size(kRenames) == 94);

// Both bounds clamp envelope times in convertSettings and in convertEnvelopeModAmount, so the two
// stay consistent.
constexpr float kMinEnvelopeTime = 0.0002f; // s
constexpr float kMaxEnvelopeTime = 60.f;    // s
// Old repeat rates at or below this (the float 0x3EDC3853) meant "no repeat".
constexpr float kRepeatThreshold = 0.43011722f;

// Patcher inputs of the envelope triggers and the sequencer trigger.
constexpr int kSeqTriggerInput = 0;
// Input numbers are bit positions inside a connection word, shifted as uint64_t{1} << input.
constexpr int kEnv1TriggerInput = 6;
constexpr int kEnv2TriggerInput = 14;
// Source words: the gate, and the sequencer pulse sources that drive the triggers.
constexpr int kGateWord = 1;
// Source numbers are indices into PatcherMatrixWords.
constexpr int kEnv1PulseWord = 8;
constexpr int kEnv2PulseWord = 9;

// Evaluated at compile time, so symbolHash must be usable in a constant expression; entry i is the
// hash of kRenames[i].oldName.
constexpr auto kRenameHashes = []
{
    std::array<uint64_t, std::size(kRenames)> hashes{};
    for (size_t i = 0; i < hashes.size(); ++i)
        hashes[i] = kq::symbolHash(kRenames[i].oldName);
    return hashes;
}();

// Linear scan over the 94 hashes that compares hashes only, never text; the first equal hash wins
// and nullptr means no rename.
const Rename* findRename(kq::Symbol key)
{
    for (size_t i = 0; i < kRenameHashes.size(); ++i)
        if (kRenameHashes[i] == key.getHash()) return &kRenames[i];
    return nullptr;
}

bool isFloat(const kq::Value& v)
{
    return v.getType() == kq::Value::kFloat;
}

// The float of a value when it holds one, else the fallback.
float floatOr(const kq::Value& v, float fallback)
{
    return isFloat(v) ? v.getFloatValue() : fallback;
}

// Absent or non-float values count as not above, so a missing old selector always takes the "off"
// branch.
bool floatAbove(const kq::Value& v, float threshold)
{
    return isFloat(v) && v.getFloatValue() > threshold;
}

// Every float of the names and of the matrix is finite.
bool allFinite(const kq::PropertyTree& oldPatch)
{
    // Only direct children are checked here; one NaN or infinity anywhere rejects the whole patch,
    // so the later log and clamp arithmetic never sees one.
    for (const auto& [key, child] : oldPatch.children())
        if (isFloat(child.getValue()) && !std::isfinite(child.getValue().getFloatValue()))
            return false;
    const kq::Value& matrix = oldPatch.valueAt("patcher_matrix/data");
    const float* values = matrix.getFloatArrayPtr();
    for (size_t i = 0; i < matrix.getFloatArraySize(); ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

void setFloat(kq::PropertyTree& tree, const char* path, float value)
{
    tree.setProperty(kq::Path(path), kq::Value(value));
}

// Keeps whatever the copy step already placed and writes the default only when the existing value
// tests false.
void setDefault(kq::PropertyTree& tree, const char* path, float value)
{
    if (!tree.valueAt(path)) setFloat(tree, path, value);
}

// "seq_value..." and "seq_pulse...": step settings, one element below "seq" today.
bool isStepName(std::string_view name)
{
    // The length check makes substr(0, 9) the whole prefix, so "seq_pulse_tie2" and
    // "seq_pulse_accent0" match too, as do "seq_value_delay" and "seq_pulse_delay".
    return name.size() >= 9 && (name.substr(0, 9) == "seq_value" || name.substr(0, 9) == "seq_pulse");
}

// Copies the values of known old names to their current paths.
void copyRenamedValues(const kq::PropertyTree& oldPatch, kq::PropertyTree& out)
{
    // Built once; keys are compared as symbols, without looking up any registered text.
    static const kq::Symbol kKeyScale = kq::Symbol::hashOnly("key_scale");
    static const kq::Symbol kSeqLocal = kq::Symbol::hashOnly("seq_local");
    for (const auto& [key, child] : oldPatch.children())
    {
        // Children without a value, such as the matrix subtree, are never copied.
        if (!child.hasValue()) continue;
        const kq::Value& value = child.getValue();
        if (key == kKeyScale)
        {
            // key_scale is the only old name whose value is rewritten on the way; see
            // oldScaleFileName.
            out.setTextProperty(kq::Path("scale_file"), oldScaleFileName(value.getTextValue()));
            continue;
        }
        // Dropped here because convertSettings reads seq_local straight from the old patch.
        if (key == kSeqLocal) continue;
        // Renames are tried before step names, so "seq_value_delay" goes to "seq/value_delay"
        // instead of through the step branch.
        if (const Rename* r = findRename(key))
        {
            out.setProperty(kq::Path(r->path), value);
            continue;
        }
        const std::string_view name = key.getText().view();
        if (isStepName(name))
        {
            // "seq_value3" -> "seq/value3": one element below "seq" (names never hold '/').
            const std::string_view rest = name.substr(4);
            // Building the path from two symbols keeps rest a single element, e.g.
            // "seq_pulse_tie2" becomes seq then pulse_tie2.
            out.setProperty(kq::Path("seq") + kq::Path(kq::Symbol(rest.data(), rest.size())),
                            value);
        }
    }
}

// Envelopes, voices, pitch modulation and the settings old versions lacked.
void convertSettings(const kq::PropertyTree& oldPatch, kq::PropertyTree& out)
{
    // A copied seq_host wins; otherwise seq_local is inverted, so seq_local 1 gives seq/host 0 and
    // seq_local 0 gives 1.
    if (!out.valueAt("seq/host") && isFloat(oldPatch.valueAt("seq_local")))
        setFloat(out, "seq/host", oldPatch.valueAt("seq_local").getFloatValue() > 0.5f ? 0.f : 1.f);

    // std::round halves away from zero, so 2.5 voices become 3.
    if (const kq::Value& voices = out.valueAt("input/voices"); isFloat(voices))
        setFloat(out, "input/voices", std::round(voices.getFloatValue())); // halves away from zero

    // Defaults go in before the conversions below, which read these paths unconditionally.
    setDefault(out, "env1/attack", 0.001f);
    setDefault(out, "env1/release", 0.5f);
    setDefault(out, "env2/attack", 0.001f);
    setDefault(out, "env2/release", 0.01f);
    setDefault(out, "env2/repeat", 0.f);
    setDefault(out, "env2/repeat_p", 1.f);

    // The old second envelope's sustain was a switch, its release also its decay.
    const float sustain = out.valueAt("env2/sustain").getFloatValue();
    // The sustain switch becomes exactly 0 or 1 with a 0.5 cut.
    setFloat(out, "env2/sustain", sustain > 0.5f ? 1.f : 0.f);
    // Decay takes release's value, including a defaulted 0.01.
    out.setProperty(kq::Path("env2/decay"), kq::Value(out.valueAt("env2/release")));

    // A sustaining envelope never repeats, whatever its old repeat rate.
    const bool repeats =
        !(sustain > 0.5f) && out.valueAt("env2/repeat").getFloatValue() > kRepeatThreshold;
    if (!repeats) setFloat(out, "env2/repeat", 0.f);

    // Lower clamp for all six times, e.g. a release of 0 becomes 0.0002 s; paths that hold no
    // float, often env1/decay, are left alone.
    for (const char* path :
         {"env1/attack", "env1/decay", "env1/release", "env2/attack", "env2/decay", "env2/release"})
        if (const kq::Value& v = out.valueAt(path); isFloat(v))
            setFloat(out, path, std::max(v.getFloatValue(), kMinEnvelopeTime));
    // Only the releases get the 60 s ceiling.
    for (const char* path : {"env1/release", "env2/release"})
        if (const kq::Value& v = out.valueAt(path); isFloat(v))
            setFloat(out, path, std::min(v.getFloatValue(), kMaxEnvelopeTime));

    // The repeat-rate modulation scaled by 1 / log2(880); nothing without a repeat.
    const float repeatMod = out.valueAt("env2/repeat_p").getFloatValue() / std::log2(880.f);
    // log2(880) is about 9.781, so the default repeat_p of 1 becomes about 0.102, and 20 would
    // give 2.045 and clamp to 1.
    setFloat(out, "env2/repeat_p", repeats ? std::clamp(repeatMod, -1.f, 1.f) : 0.f);

    // Amounts below 5, negatives included, are dropped to 0.
    if (const kq::Value& v = out.valueAt("osc/pitch_lin_p"); isFloat(v) && v.getFloatValue() < 5.f)
        setFloat(out, "osc/pitch_lin_p", 0.f);

    // Absent or at most 1.5 gives 0.
    setFloat(out, "env2/xenv1", floatAbove(out.valueAt("env2/xenv1"), 1.5f) ? 1.f : 0.f);

    // These three are written whatever the old patch held.
    setFloat(out, "delay/rovov1_compat", 1.f);
    setFloat(out, "out/reverb_size", 0.5f);
    setFloat(out, "out/gain", -6.f);

    if (const kq::Value& v = out.valueAt("lfo/level_p"); isFloat(v))
        setFloat(out, "lfo/level_p", std::clamp(v.getFloatValue(), -1.f, 1.f));
}

// The old trigger selections become connections of the trigger inputs.
void convertTriggers(const kq::PropertyTree& oldPatch, kq::PropertyTree& out,
                     PatcherMatrixWords& words)
{
    // Read from the old names rather than the copied env1/trig_select, so the selection is taken
    // from the old patch.
    const bool env1Pulse = floatAbove(oldPatch.valueAt("env1_trig_select"), 1.5f);
    const bool env2Pulse = floatAbove(oldPatch.valueAt("env2_trig_select"), 1.5f);
    // E.g. env1_trig_select 2 sets bit 6 of word 8; otherwise bit 6 of the gate word 1 is set.
    words[env1Pulse ? kEnv1PulseWord : kGateWord] |= uint64_t{1} << kEnv1TriggerInput;
    words[env2Pulse ? kEnv2PulseWord : kGateWord] |= uint64_t{1} << kEnv2TriggerInput;
    const bool seqTrigger = floatAbove(oldPatch.valueAt("seq_trig"), 0.5f);
    setFloat(out, "seq/trig", seqTrigger ? 1.f : 0.f);
    // The sequencer trigger is only ever connected from the gate.
    if (seqTrigger) words[kGateWord] |= uint64_t{1} << kSeqTriggerInput;
    // A pulse-triggered envelope ignored velocity.
    if (env1Pulse) setFloat(out, "env1/xvel", 0.f);
    if (env2Pulse) setFloat(out, "env2/xvel", 0.f);
}

// The envelope-time modulation amounts in their current meaning.
void convertEnvelopeModAmounts(kq::PropertyTree& out, const PatcherMatrixWords& words)
{
    // Pairs a time path, its modulation amount path and the patcher input that carries that
    // modulation.
    struct EnvelopeMod
    {
        const char* time;
        const char* amount;
        int input;
    };
    static constexpr EnvelopeMod kMods[] = {
        {"env1/attack", "env1/attack_p", 9},
        {"env1/decay", "env1/decay_p", 10},
        {"env1/release", "env1/release_p", 12},
        {"env2/attack", "env2/attack_p", 17},
    };
    for (const EnvelopeMod& mod : kMods)
    {
        const kq::Value& amount = out.valueAt(mod.amount);
        // Absent or zero amounts stay as they are, so no amount is created here.
        if (!isFloat(amount) || amount.getFloatValue() == 0.f) continue;
        // A missing time counts as 1 s.
        const float time = floatOr(out.valueAt(mod.time), 1.f);
        setFloat(out, mod.amount,
                 convertEnvelopeModAmount(amount.getFloatValue(), time,
                                          patcherInputDepth(mod.input, words)));
    }
}

// Byte b of word w lands at w * 8 + b, least significant byte first, whatever the host's byte
// order.
kq::Value matrixBlob(const PatcherMatrixWords& words)
{
    uint8_t bytes[kPatcherMatrixWords * 8];
    for (size_t w = 0; w < words.size(); ++w)
        for (size_t b = 0; b < 8; ++b)
            bytes[w * 8 + b] = static_cast<uint8_t>(words[w] >> (8 * b));
    return kq::Value(bytes, sizeof bytes);
}

} // namespace

// Row r of the old matrix maps to this input bit; the order is not sorted (16 before 15, 39 before
// 38), so entries must not be reordered.
const std::array<int, kOldPatcherRows> kOldPatcherRowInputs = {
    1,  2,  3,  4,  5,  9,  10, 12, 16, 15, 17, 22, 23, 24, 25, 26,
    27, 28, 29, 30, 32, 33, 34, 35, 36, 37, 39, 38, 40, 41, 43};

// Used column c sets bits in this word; words 7 and 13 are never reached from the old matrix.
const std::array<int, kOldPatcherUsedColumns> kOldPatcherColumnWords = {0, 1, 2,  3,  4,  5,  6,
                                                                        8, 9, 10, 11, 12, 14, 15};

// The table is built once on first call from the 94 rename names, three extra names and every step
// name, then sorted for binary search. Lookup is by hash only, and only names that match get their
// text registered.
bool takeOldPatchName(std::string_view name)
{
    static const std::vector<uint64_t> kNames = []
    {
        std::vector<uint64_t> hashes;
        for (const Rename& r : kRenames)
            hashes.push_back(kq::symbolHash(r.oldName));
        for (const char* name : {"key_scale", "seq_local", "app_version"})
            hashes.push_back(kq::symbolHash(name));
        // The sequencer's step settings, each copied below "seq" as it is.
        for (const char* setting : {"seq_value", "seq_pulse", "seq_pulse_tie", "seq_pulse_accent"})
            for (int step = 0; step < kOldSeqSteps; ++step)
            {
                // E.g. "seq_value" and step 0 give "seq_value0"; steps run from 0 to kOldSeqSteps
                // - 1.
                const std::string stepName = setting + std::to_string(step);
                hashes.push_back(kq::symbolHash(stepName.data(), stepName.size()));
            }
        std::sort(hashes.begin(), hashes.end());
        return hashes;
    }();
    const bool known = std::binary_search(kNames.begin(), kNames.end(),
                                          kq::symbolHash(name.data(), name.size()));
    if (known) kq::SymbolRegistry::instance().registerText(name.data(), name.size());
    return known;
}

// Both checks must pass: a float app_version and a float-array matrix.
bool isOldJSONPatch(const kq::PropertyTree& tree)
{
    return tree.valueAt("app_version").getType() == kq::Value::kFloat &&
           tree.valueAt("patcher_matrix/data").getType() == kq::Value::kFloatArray;
}

kq::PropertyTree upgradeOldPatch(const kq::PropertyTree& oldPatch)
{
    // Checked before the try; callers see failure only as an empty tree.
    if (oldPatch.begin() == oldPatch.end() || !allFinite(oldPatch)) return {};
    try
    {
        kq::PropertyTree out;
        // The copy must come first, because convertSettings and the later steps read the new
        // paths, including the clamped envelope times used for the mod amounts.
        copyRenamedValues(oldPatch, out);
        convertSettings(oldPatch, out);

        // Zero-initialised, so every later |= only adds connections.
        PatcherMatrixWords words{};
        const kq::Value& matrix = oldPatch.valueAt("patcher_matrix/data");
        oldPatcherMatrixToMasks(matrix.getFloatArrayPtr(), matrix.getFloatArraySize(), words);
        convertTriggers(oldPatch, out, words);
        convertEnvelopeModAmounts(out, words);
        // The old matrix subtree was never copied, so this blob is the only patcher_matrix in the
        // output.
        out.setProperty(kq::Path("patcher_matrix"), matrixBlob(words));
        return out;
    }
    catch (const std::exception&) // exhausted memory, a symbol-hash collision in a name
    {
        // Any partial output is discarded.
        return {};
    }
}

// Empty becomes "12-equal.scl", a name already ending in ".scl" is kept, and others get the
// suffix, so "just" gives "just.scl"; the test is case-sensitive, so "a.SCL" gives "a.SCL.scl".
kq::Text oldScaleFileName(const kq::Text& name)
{
    const std::string_view text = name.view();
    if (text.empty()) return kq::Text("12-equal.scl");
    if (text.size() >= 4 && text.substr(text.size() - 4) == ".scl") return name;
    return kq::concat2(name, kq::Text(".scl"));
}

// A null array changes nothing; entries past count are skipped, so a short matrix sets only the
// connections it holds.
void oldPatcherMatrixToMasks(const float* values, size_t count, PatcherMatrixWords& words)
{
    if (!values) return;
    for (int r = 0; r < kOldPatcherRows; ++r)
        for (int c = 0; c < kOldPatcherUsedColumns; ++c)
        {
            // Rows are kOldPatcherColumns wide, but only the first kOldPatcherUsedColumns of each
            // row are read; an entry above 0.5 sets the bit, e.g. row 0, column 1 at 1.0 sets bit
            // 1 of word 1.
            const auto index = static_cast<size_t>(r * kOldPatcherColumns + c);
            if (index < count && values[index] > 0.5f)
                words[static_cast<size_t>(kOldPatcherColumnWords[static_cast<size_t>(c)])] |=
                    uint64_t{1} << kOldPatcherRowInputs[static_cast<size_t>(r)];
        }
}

int patcherInputDepth(int input, const PatcherMatrixWords& words)
{
    // An input outside a 64-bit word reads as depth 1.
    if (input < 0 || input >= 64) return 1;
    const uint64_t bit = uint64_t{1} << input;
    // Depth 2 when word 14 or word 15 connects the input, else 1.
    return ((words[14] | words[15]) & bit) ? 2 : 1;
}

float convertEnvelopeModAmount(float amount, float time, int depth)
{
    const float t = std::clamp(time, kMinEnvelopeTime, kMaxEnvelopeTime);
    const float d = static_cast<float>(depth);
    const float x = std::clamp(d * amount + t, kMinEnvelopeTime, kMaxEnvelopeTime);
    return std::clamp(std::log(x / t) / (std::log(300000.f) * d), -1.f, 1.f);
}
