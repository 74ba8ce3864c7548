/*
 * Reads the attributes of one old start tag into a tree under old names, for upgradeOldPatch to
 * convert. readOldXMLPatch checks the opening with isOldXMLPatch, hands the text after the
 * six-character element name to readXmlStartTagAttributes, and readAttributes builds the tree.
 * That build runs in a fixed order: pluginVersion first, since it chooses the patcher index maps;
 * then the defaults and the 32 step values; then every attribute, overriding or adding. Each
 * "patcher_input_N" attribute is a string of characters, where '1' marks a connection, spread into
 * the 31-by-16 float matrix. Any exception while reading gives an empty tree.
 */
#include "synth/patches/OldXmlPatchReader.h"

#include <charconv>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/text/Path.h"
#include "core/values/Value.h"
#include "synth/patches/OldPatchUpgrade.h"
#include "synth/patches/XmlStartTag.h"

namespace
{

// One setting written before the attributes are read, so a patch that leaves it out keeps this
// value; the name is in old-name form.
struct OldDefault
{
    const char* name;
    float value;
};

// The value of every setting an old patch may leave out.
constexpr OldDefault kOldXmlDefaults[] = {
    {"key_voices", 1.0f},        {"key_mod", 1.0f},          {"key_bend", 7.0f},
    {"key_unison", 0.0f},        {"key_glide", 0.01f},       {"seq_rate_quantize", 0.0f},
    {"seq_local", 1.0f},         {"seq_host", 0.0f},         {"seq_loop", 1.0f},
    {"seq_trig", 0.0f},          {"seq_rate", 0.25f},        {"seq_ratio", 1.0f},
    {"seq_rate_p", 0.0f},        {"seq_steps", 16.0f},       {"seq_steps_p", 0.0f},
    {"seq_offset", 0.0f},        {"seq_offset_p", 0.0f},     {"seq_range", 12.0f},
    {"seq_quantize", 0.0f},      {"seq_glide", 0.0f},        {"seq_pw", 50.0f},
    {"seq_value_delay", 0.0f},   {"seq_pulse_delay", 0.0f},  {"lfo_freq", 1.0f},
    {"lfo_noise", 0.0f},         {"lfo_level", 0.0f},        {"lfo_level_p", 0.0f},
    {"lfo_freq_p", 0.0f},        {"env1_attack", 0.001f},    {"env1_decay", 1.0f},
    {"env1_sustain", 0.5f},      {"env1_release", 0.5f},     {"env1_level", 1.0f},
    {"env1_xvel", 1.0f},         {"env1_trig_select", 1.0f}, {"env1_attack_p", 0.0f},
    {"env1_decay_p", 0.0f},      {"env1_release_p", 0.0f},   {"env2_repeat", 0.4296875f},
    {"env2_delay", 0.0f},        {"env2_attack", 0.001f},    {"env2_sustain", 0.0f},
    {"env2_release", 0.01f},     {"env2_xvel", 0.0f},        {"env2_trig_select", 1.0f},
    {"env2_xenv1", 1.0f},        {"env2_delay_p", 0.0f},     {"env2_attack_p", 0.0f},
    {"env2_repeat_p", 1.0f},     {"osc_noise", 0.0f},        {"osc_ratio", 1.0f},
    {"osc_offset", 0.0f},        {"osc_index", 0.0f},        {"osc_timbre", 0.0f},
    {"osc_pitch", 220.0f},       {"osc_waveshape", 0.0f},    {"osc_noise_p", 0.0f},
    {"osc_ratio_p", 0.0f},       {"osc_offset_p", 0.0f},     {"osc_index_p", 0.0f},
    {"osc_timbre_p", 0.0f},      {"osc_pitch_exp_p", 1.0f},  {"osc_pitch_lin_p", 4.0f},
    {"osc_waveshape_p", 0.0f},   {"osc_carrier_out", 0.5f},  {"osc_mod_out", 0.0f},
    {"gate_level", 0.0f},        {"gate_mode", 0.0f},        {"gate_decay", 1.0f},
    {"gate_level_p", 1.0f},      {"delay_input", 0.0f},      {"delay_peakfreq", 1000.0f},
    {"delay_drive", 0.5f},       {"delay_peakres", 0.0f},    {"delay_feedback", 0.0f},
    {"delay_freq", 110.0f},      {"delay_input_p", 0.5f},    {"delay_peakfreq_p", 1.0f},
    {"delay_drive_p", 0.0f},     {"delay_peakres_p", 0.0f},  {"delay_feedback_p", 0.0f},
    {"delay_freq_p", 1.0f},      {"delay_output_wet", 2.0f}, {"delay_output_dry", 1.0f},
    {"filter_cutoff", 20000.0f}, {"filter_q", 0.0f},         {"filter_mix", -1.0f},
    {"filter_cutoff_p", 1.0f},   {"filter_q_p", 0.0f},       {"filter_mix_p", 0.0f},
    {"output_input_gain", 1.0f}, {"output_reverb", 0.0f},    {"output_pan", 0.0f},
    {"output_reverb_p", 0.0f},   {"output_pan_p", 0.0f},     {"master_tune", 440.0f},
    {"key_mod_mpe_x", 1.0f},     {"key_bend_mpe", 48.0f},
};
// Guards the table's length: adding or removing an entry must change this count too.
static_assert(std::size(kOldXmlDefaults) == 98);

// The six white-space characters of isspace in the C locale, wider than the four XML allows inside
// the tag; used before the tag and before numbers.
bool isLeadingSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

const char* skipLeadingSpace(const char* text)
{
    while (isLeadingSpace(*text))
        ++text;
    return text;
}

// "pluginVersion": leading decimal digits after optional white space and sign;
// 0 without digits. False for a version that does not fit 32 bits or is negative.
bool parseVersion(std::string_view s, uint32_t& version)
{
    size_t i = 0;
    while (i < s.size() && isLeadingSpace(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    uint64_t v = 0;
    for (; i < s.size() && isDigit(s[i]); ++i)
    {
        v = v * 10 + static_cast<uint64_t>(s[i] - '0');
        // Checked after each digit, so v is at most UINT32_MAX before the next multiply and the
        // 64-bit product cannot overflow; "4294967296" fails here.
        if (v > UINT32_MAX) return false;
    }
    // A minus sign with no digits or only zeros ("-", "-0") still passes, as version 0.
    if (negative && v != 0) return false;
    version = static_cast<uint32_t>(v);
    return true;
}

enum class ParsedValue
{
    kFloat,
    kText,
    kOutOfRange,
};

// A value that is completely a decimal number (after optional leading white
// space: sign, digits with an optional point, optional exponent) is a float;
// one that does not fit a float is out of range; anything else is text.
ParsedValue parseValue(std::string_view s, float& out)
{
    size_t i = 0;
    while (i < s.size() && isLeadingSpace(s[i]))
        ++i;
    bool negative = false;
    // from_chars takes no '+', so the sign is read here, the number is parsed from numberStart and
    // the sign is applied at the end.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const size_t numberStart = i;
    size_t mantissaDigits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++mantissaDigits;
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && isDigit(s[i]); ++i)
            ++mantissaDigits;
    // A value with no mantissa digits, such as "inf", "nan", "." or "", stays text.
    if (mantissaDigits == 0) return ParsedValue::kText;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exponentDigits = 0;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++exponentDigits;
        // An exponent mark needs digits: "1e" and "1e+" are text.
        if (exponentDigits == 0) return ParsedValue::kText;
    }
    // Trailing characters make text: "1.5 " and "2x" keep their text.
    if (i != s.size()) return ParsedValue::kText;
    // from_chars reads without the locale, so a decimal comma setting cannot change it.
    const char* last = s.data() + s.size();
    float value = 0.f;
    const auto [end, error] =
        std::from_chars(s.data() + numberStart, last, value, std::chars_format::general);
    // For example "1e39"; readAttributes then refuses the whole patch.
    if (error == std::errc::result_out_of_range) return ParsedValue::kOutOfRange;
    if (error != std::errc() || end != last) return ParsedValue::kText;
    out = negative ? -value : value;
    return ParsedValue::kFloat;
}

// The number after "patcher_input_": its leading digits, 0 without any; large
// numbers stop counting at 1000 (all outside 1 to 14).
int patcherInputNumber(std::string_view digits)
{
    int n = 0;
    // n < 1000 is tested before each digit, so n stays below 10000 and cannot overflow: "99999"
    // gives 9999, which the range test in readAttributes then drops.
    for (size_t i = 0; i < digits.size() && isDigit(digits[i]) && n < 1000; ++i)
        n = n * 10 + (digits[i] - '0');
    return n;
}

bool isIgnoredName(std::string_view name)
{
    // These never enter the tree; the version goes in separately as "app_version".
    return name == "pluginVersion" || name == "presetName" || name == "presetDir" ||
           name == "scaleDir" || startsWith(name, "editor_");
}

std::string_view currentOldName(std::string_view name)
{
    // The two old names whose value is kept under another old name; every other name passes
    // through unchanged.
    if (name == "scaleName") return "key_scale";
    if (name == "seq_retrig") return "seq_trig";
    return name;
}

kq::Path namePath(std::string_view name)
{
    // Names hold only XML name characters, never '/': one path element.
    return kq::Path(kq::Symbol(name.data(), name.size()));
}

// An attribute's name, read from the file: registered only when the upgrade knows it, so that
// a patch of made-up names leaves the symbol registry as it was.
kq::Path attributePath(std::string_view name)
{
    return takeOldPatchName(name) ? namePath(name) : kq::Path::findOnly(name.data(), name.size());
}

kq::PropertyTree readAttributes(const std::vector<kq::XmlAttribute>& attributes)
{
    constexpr std::string_view kPatcherInput = "patcher_input_";

    // The version is read before anything else, even when it is the last attribute, because the
    // index maps depend on it. Any unreadable pluginVersion refuses the patch; with several valid
    // ones, the last wins.
    uint32_t version = 0;
    for (const kq::XmlAttribute& a : attributes)
        if (a.name == "pluginVersion" && !parseVersion(a.value, version)) return {};
    const OldPatcherIndexMaps maps = oldPatcherIndexMaps(version);

    kq::PropertyTree tree;
    // Defaults come first so that attributes found later overwrite them.
    for (const OldDefault& d : kOldXmlDefaults)
        tree.setFloatProperty(kq::Path(d.name), d.value);
    // Steps 0 to 15 get "seq_value" and "seq_pulse" at 0; the other step settings
    // ("seq_pulse_tie", "seq_pulse_accent") get no default.
    for (int step = 0; step < kOldSeqSteps; ++step)
    {
        const std::string number = std::to_string(step);
        tree.setFloatProperty(namePath("seq_value" + number), 0.f);
        tree.setFloatProperty(namePath("seq_pulse" + number), 0.f);
    }

    std::vector<float> matrix(kOldPatcherValues, 0.f);
    bool matrixUsed = false;
    for (const kq::XmlAttribute& a : attributes)
    {
        const std::string_view name = a.name;
        if (startsWith(name, kPatcherInput))
        {
            const int n = patcherInputNumber(name.substr(kPatcherInput.size()));
            if (n < 1 || n > 14) continue;
            const int column = maps.columnOfInput[static_cast<size_t>(n)];
            // Before kOldPatcherLayoutVersion, N 13 and 14 map to columns 14 and 15 and are
            // dropped here.
            if (column >= kOldPatcherUsedColumns) continue;
            // Set even when the value holds no '1', so an accepted column alone is enough to write
            // the matrix.
            matrixUsed = true;
            // Only the first 31 characters count. A later attribute for the same column can add
            // connections but never clears one, since characters other than '1' write nothing.
            for (size_t i = 0; i < a.value.size() && i < static_cast<size_t>(kOldPatcherRows); ++i)
            {
                const int row = maps.rowOfCharacter[i];
                // Before kOldPatcherLayoutVersion, character 26 maps to row 30 and characters 27
                // to 30 map to rows 31 to 34, which fall off the matrix.
                if (a.value[i] == '1' && row < kOldPatcherRows)
                    matrix[static_cast<size_t>(row * kOldPatcherColumns + column)] = 1.f;
            }
            continue;
        }
        if (isIgnoredName(name)) continue;

        const std::string_view oldName = currentOldName(name);
        float number = 0.f;
        // A scale name stays text even when it looks like a number ("19" names 19.scl).
        const ParsedValue parsed =
            oldName == "key_scale" ? ParsedValue::kText : parseValue(a.value, number);
        // One number that does not fit a float refuses the whole patch.
        if (parsed == ParsedValue::kOutOfRange) return {};
        // A repeated name, or both "seq_retrig" and "seq_trig", leaves the last value read. A
        // value that is not a number is stored as its text.
        tree.setProperty(attributePath(oldName), parsed == ParsedValue::kFloat
                                                ? kq::Value(number)
                                                : kq::Value(kq::Text(a.value)));
    }

    // Stored as a float: 66304 is exact, and versions above 2^24 round to the nearest float.
    tree.setFloatProperty(kq::Path("app_version"), static_cast<float>(version));
    // A patch with neither a patcher column nor a version gets no matrix.
    if (matrixUsed || version != 0)
        tree.setProperty(kq::Path("patcher_matrix/data"), kq::Value(matrix));
    return tree;
}

} // namespace

bool isOldXMLPatch(const char* text)
{
    if (!text) return false;
    text = skipLeadingSpace(text);
    // strncmp stops at the first differing byte, so a text shorter than six characters fails here,
    // and text[6] is read only after six matching characters.
    if (std::strncmp(text, "<Rovov", 6) != 0) return false;
    const char c = text[6];
    // The name must end here, so "<Rovovx" is refused. Vertical tab and form feed do not count
    // here, unlike before the tag.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>';
}

kq::PropertyTree readOldXMLPatch(const char* text)
{
    if (!isOldXMLPatch(text)) return {};
    try
    {
        std::vector<kq::XmlAttribute> attributes;
        // The + 6 skips "<Rovov"; the scan begins at the character that isOldXMLPatch has just
        // checked.
        if (!kq::readXmlStartTagAttributes(skipLeadingSpace(text) + 6, attributes)) return {};
        return readAttributes(attributes);
    }
    catch (const std::exception&) // exhausted memory, a symbol-hash collision in a name
    {
        return {};
    }
}

OldPatcherIndexMaps oldPatcherIndexMaps(uint32_t version)
{
    OldPatcherIndexMaps maps;
    // From this version on, N maps to column N - 1 and character i to row i.
    if (version >= kOldPatcherLayoutVersion)
    {
        for (int n = 1; n <= 14; ++n)
            maps.columnOfInput[static_cast<size_t>(n)] = n - 1;
        for (int i = 0; i < kOldPatcherRows; ++i)
            maps.rowOfCharacter[static_cast<size_t>(i)] = i;
        return maps;
    }
    // Earlier versions had no sources 5 and 6 and no destinations 1, 3, 9 and 10.
    constexpr int kColumns[14] = {0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // Example: N 1 to 5 give columns 0 to 4, and N 6 to 14 give columns 7 to 15.
    for (int n = 1; n <= 14; ++n)
        maps.columnOfInput[static_cast<size_t>(n)] = kColumns[n - 1];
    for (int i = 0; i < kOldPatcherRows; ++i)
        maps.rowOfCharacter[static_cast<size_t>(i)] = i == 0   ? 0
                                                      : i == 1 ? 2
                                                      : i <= 6 ? i + 2
                                                               : i + 4;
    return maps;
}
