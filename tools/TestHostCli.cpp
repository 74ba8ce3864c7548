/*
 * Runs the command-line test host for a CLAP plug-in. It parses the arguments into Options, then
 * either hands everything to window mode or loads the plug-in, creates and initialises the first
 * plug-in from its factory, looks up the parameters to move, opens the WAV file, activates and
 * starts processing. It then builds a Phrase (the demo phrase or a MIDI file, plus one sweep per
 * automated parameter) and renders it block by block straight into the file. While rendering it
 * tracks the peak, the sum of squares and a run of silent frames, and prints a summary at the end.
 * Usage errors return kExitUsage, and every other failure returns kExitFailed.
 */
#include "tools/TestHostCli.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/MidiFile.h"
#include "tools/TestHost.h"
#include "tools/TestHostWindow.h"
#include "tools/WavWriter.h"

namespace testhost
{

namespace
{

// Prefixes every message written to err.
constexpr const char* kProgram = "rovov-testhost";
constexpr double kDemoRate = 48000.;
// Upper bound for --block; it also becomes the activation's maximum frame count.
constexpr uint32_t kMaxBlock = 65536;
// Caps --length, and a MIDI file's own length when no --length is given.
constexpr double kMaxSeconds = 3600.;    // longest rendering
// After a MIDI file's end the rendering stops at minimum plus this long even if never silent;
// sweeps are also laid out over this extra span.
constexpr double kMaxTailSeconds = 30.;  // longest wait for silence after a MIDI file
// At 48000 Hz this is 12000 consecutive frames whose loudest channel stays below kSilence.
constexpr double kSilentSeconds = 0.25;  // this long below kSilence ends the tail
constexpr double kSilence = 3.1623e-5;   // -90 dBFS
// pluginLog quotes only entries at or above this severity.
constexpr int kLogWarning = 2;           // clap.log severities: warning, error, fatal, ...

// The defaults are what a bare invocation uses; parse overwrites only the fields whose options
// appear.
struct Options
{
    // Evaluated when Options is constructed; a positional argument replaces it.
    std::string plugin = builtPluginPath();
    std::string out = "demo.wav";
    std::string midi;          // empty: the demo phrase
    // Above 0 it fixes the frame count exactly, overriding both the demo length and the MIDI
    // silence tail.
    double length = 0.;        // seconds; 0: the default length
    uint32_t block = 256;
    double rate = kDemoRate;
    std::vector<std::string> automate; // each swept; none: the demo phrase's own sweep (demo only)
    // False also turns off the demo phrase's own sweep, since demoSweep requires it.
    bool automation = true;
    // Only 2 or 4 pass parse; this is both the WAV channel count and how many output planes feed
    // peak and RMS.
    int channels = 2;
    WavSampleFormat format = WavSampleFormat::Float32;
    bool verbose = false;
    bool listParams = false;
    bool help = false;
    bool window = false;       // the editor in a window instead of a WAV file
    std::string screenshot;    // window mode: PNG of the window
    // With --screenshot and no --frames, runTestHost turns 0 into 30.
    int frames = 0;            // window mode: frame periods before the screenshot; 0: until closed
    double scale = 0.;         // window mode: the editor's scale; 0: the plug-in's own
};

// The four printf arguments fill, in order, the %s, %.0f, %.0f and %u in the text, so the help
// follows the constants.
void printHelp(std::FILE* out)
{
    std::fprintf(
        out,
        "usage: rovov-testhost [PLUGIN.clap] [options]\n"
        "\n"
        "Renders the demo phrase, or a Standard MIDI File, through a CLAP plug-in into a WAV\n"
        "file, and prints where it went with its peak and RMS level.\n"
        "\n"
        "  PLUGIN.clap         the plug-in to load (default: %s)\n"
        "  --out FILE          the WAV file to write (default: demo.wav)\n"
        "  --midi FILE         render this Standard MIDI File (format 0 or 1: notes, controllers,\n"
        "                      pitch bend, program changes, tempo changes) instead of the demo\n"
        "                      phrase (default: the demo phrase); notes still held at its end\n"
        "                      are released there\n"
        "  --length SECONDS    render exactly this long, at most %.0f (default: the demo phrase\n"
        "                      and 1.5 s; a MIDI file until the last release has died away below\n"
        "                      -90 dBFS, waiting at most %.0f s after its end)\n"
        "  --rate HZ           sample rate in whole hertz, such as 48000, 44100 or 44.1k\n"
        "                      (default: 48000)\n"
        "  --block FRAMES      frames per host block, 1 to %u (default: 256)\n"
        "  --channels 2|4      the main stereo output, or both stereo outputs (default: 2)\n"
        "  --format F          samples: float (32-bit float), 24 or 16 (bit integer)\n"
        "                      (default: float)\n"
        "  --automate NAME     move the parameter NAME (see --list-params) from its minimum to\n"
        "                      its maximum and back every 4 s; give it again to move several\n"
        "                      parameters at once (default: the demo phrase moves osc/index\n"
        "                      between 0 and 3; a MIDI file is rendered without)\n"
        "  --no-automation     move no parameter (default: off)\n"
        "  --list-params       print the plug-in's parameters (id, path, range, default) and\n"
        "                      render nothing (default: off)\n"
        "  --verbose           echo the plug-in's log messages (default: off)\n"
        "  --window            open the plug-in's editor in an X11 window instead of writing a\n"
        "                      WAV file: keys Z S X D C V ... and Q 2 W 3 E ... play notes, a\n"
        "                      --midi file plays from the start, the audio is rendered in real\n"
        "                      time and discarded (default: off)\n"
        "  --screenshot FILE   window mode: write a PNG of the window after --frames frames and\n"
        "                      exit (implies --window) (default: none)\n"
        "  --frames N          window mode: frames of 15 ms before the screenshot and exit, 1 to\n"
        "                      100000 (default: 30 with --screenshot, else run until closed)\n"
        "  --scale X           window mode: the editor's display scale, 0.5 to 4 (default: the\n"
        "                      display's)\n"
        "  --help              print this and exit\n"
        "\n"
        "Exit status: 0 on success, 1 when the plug-in, the MIDI file or the output fails,\n"
        "2 for an unknown option or an unusable value.\n",
        builtPluginPath().c_str(), kMaxSeconds, kMaxTailSeconds, kMaxBlock);
}

// "48000", "44100.0", "44.1k": whole hertz, or false.
bool parseRate(const std::string& text, double* rate)
{
    // Requiring a leading digit keeps strtod from accepting a sign, spaces, "inf" or "nan".
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])))) return false;
    std::string number = text;
    double scale = 1.;
    // Only a trailing k or K scales; "44.1k" becomes 44.1 times 1000.
    if (number.back() == 'k' || number.back() == 'K')
    {
        number.pop_back();
        scale = 1000.;
    }
    char* end = nullptr;
    // Reset so that a nonzero errno afterwards can only be this call's ERANGE.
    errno = 0;
    const double v = std::strtod(number.c_str(), &end);
    // *end catches trailing text such as "48000Hz"; end == start catches a number with no digits
    // strtod can use.
    if (errno != 0 || end == number.c_str() || *end != '\0' || !std::isfinite(v)) return false;
    const double hz = v * scale;
    const double whole = std::round(hz);
    // The tolerance absorbs binary rounding: 44.1 times 1000 may land a hair off 44100 and still
    // passes. "44.1005k" gives 44100.5, off by 0.5, far above 0.0441, so it fails.
    if (whole < 1. || whole > 1e7 || std::fabs(hz - whole) > 1e-6 * whole) return false;
    *rate = whole;
    return true;
}

bool parseSeconds(const std::string& text, double* seconds)
{
    // A leading '.' is allowed for ".5". A lone "." is still refused: strtod then stops at the
    // '.', so *end is not the terminator.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.'))
        return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // Must be strictly above 0 and at most kMaxSeconds.
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v <= 0. || v > kMaxSeconds) return false;
    *seconds = v;
    return true;
}

bool parseWhole(const std::string& text, unsigned long min, unsigned long max, unsigned long* value)
{
    // The digit check matters because strtoul would otherwise accept "-1" and wrap it to a huge
    // value.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text.c_str(), &end, 10);
    // min and max are inclusive.
    if (errno != 0 || *end != '\0' || v < min || v > max) return false;
    *value = v;
    return true;
}

// Fills o; false with the message in error.
bool parse(int argc, const char* const* argv, Options& o, std::string& error)
{
    // Tells a default plug-in path apart from one given, so the first positional replaces the
    // default and a second is refused.
    bool pluginGiven = false;
    for (int i = 1; i < argc; ++i)
    {
        // A null entry becomes "" and ends up as an unknown option.
        const std::string a = argv[i] ? argv[i] : "";
        // Consumes the next argument by advancing the loop's own i, so the loop does not see the
        // value again.
        auto value = [&](std::string& v) -> bool
        {
            // Another option in its place means the value was left out.
            if (i + 1 >= argc || !argv[i + 1] || std::strncmp(argv[i + 1], "--", 2) == 0)
            {
                error = a == "--automate" ? "--automate needs a parameter name (see --list-params)"
                                          : a + " needs a value (see --help)";
                return false;
            }
            v = argv[++i];
            return true;
        };
        std::string v;
        // Flags may repeat harmlessly; a repeated valued option replaces the earlier value, except
        // --automate, which accumulates.
        if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--list-params")
            o.listParams = true;
        else if (a == "--no-automation")
            o.automation = false;
        else if (a == "--verbose")
            o.verbose = true;
        else if (a == "--window")
            o.window = true;
        else if (a == "--screenshot" || a == "--frames" || a == "--scale")
        {
            if (!value(v)) return false;
            unsigned long n = 0;
            if (a == "--screenshot")
            {
                o.screenshot = v;
                // A screenshot only exists in window mode, so asking for one switches it on.
                o.window = true;
            }
            else if (a == "--frames")
            {
                if (!parseWhole(v, 1, 100000, &n))
                {
                    error = "--frames: \"" + v + "\" is not a number of frames from 1 to 100000";
                    return false;
                }
                o.frames = static_cast<int>(n);
            }
            else
            {
                char* end = nullptr;
                const double x = std::strtod(v.c_str(), &end);
                // The negated range test also rejects NaN, whose comparisons are all false; "4.5"
                // and "0.25" fail here.
                if (end == v.c_str() || *end != '\0' || !(x >= 0.5 && x <= 4.))
                {
                    error = "--scale: \"" + v + "\" is not a scale from 0.5 to 4";
                    return false;
                }
                o.scale = x;
            }
        }
        else if (a == "--out" || a == "--midi" || a == "--automate" || a == "--rate" ||
                 a == "--block" || a == "--channels" || a == "--format" || a == "--length")
        {
            if (!value(v)) return false;
            unsigned long n = 0;
            if (a == "--out")
                o.out = v;
            else if (a == "--midi")
                o.midi = v;
            else if (a == "--automate")
            {
                // A repeated name would append two sweeps for the same parameter, so it is
                // refused.
                if (std::find(o.automate.begin(), o.automate.end(), v) != o.automate.end())
                {
                    error = "--automate: \"" + v + "\" is given twice";
                    return false;
                }
                o.automate.push_back(v);
            }
            else if (a == "--rate")
            {
                if (!parseRate(v, &o.rate))
                {
                    error = "--rate: \"" + v +
                            "\" is not a sample rate in whole hertz (such as 48000 or 44.1k)";
                    return false;
                }
            }
            else if (a == "--block")
            {
                if (!parseWhole(v, 1, kMaxBlock, &n))
                {
                    error = "--block: \"" + v + "\" is not a block size from 1 to " +
                            std::to_string(kMaxBlock) + " frames";
                    return false;
                }
                o.block = static_cast<uint32_t>(n);
            }
            else if (a == "--channels")
            {
                // parseWhole admits 2 to 4, and 3 is then excluded by hand.
                if (!parseWhole(v, 2, 4, &n) || n == 3)
                {
                    error = "--channels: \"" + v + "\" is neither 2 nor 4";
                    return false;
                }
                o.channels = static_cast<int>(n);
            }
            else if (a == "--format")
            {
                // "32f" is accepted as a synonym for float.
                if (v == "float" || v == "32f")
                    o.format = WavSampleFormat::Float32;
                else if (v == "24")
                    o.format = WavSampleFormat::Int24;
                else if (v == "16")
                    o.format = WavSampleFormat::Int16;
                else
                {
                    error = "--format: \"" + v + "\" is not float, 24 or 16";
                    return false;
                }
            }
            else if (!parseSeconds(v, &o.length))
            {
                char limit[32];
                // Gives "3600" for the message, without decimals.
                std::snprintf(limit, sizeof limit, "%.0f", kMaxSeconds);
                error = "--length: \"" + v + "\" is not a number of seconds above 0, at most " +
                        limit;
                return false;
            }
        }
        else if (!a.empty() && a[0] != '-')
        {
            if (pluginGiven)
            {
                error = "two plug-ins given: " + o.plugin + " and " + a;
                return false;
            }
            o.plugin = a;
            pluginGiven = true;
        }
        else
        {
            error = "unknown option \"" + a + "\" (see --help)";
            return false;
        }
    }
    return true;
}

// Joins the warning-or-worse log entries with "; " into a suffix that starts with a space. It
// returns "" when there are none, so callers can always append it.
std::string pluginLog(TestHost& host)
{
    std::string text;
    for (const LogEntry& e : host.logEntries())
        if (e.severity >= kLogWarning)
        {
            if (!text.empty()) text += "; ";
            text += e.text;
        }
    return text.empty() ? "" : " (the plug-in logged: " + text + ")";
}

// Why activation failed: tries the rate and the block size apart against
// settings the plug-in accepts, and reports the one it refused.
std::string activationRefusal(PluginInstance& instance, const Options& o)
{
    char what[160];
    std::snprintf(what, sizeof what, "the plug-in refused to activate at %.0f Hz with blocks of up to %u frames",
                  o.rate, o.block);
    std::string reason = what;
    // A successful probe is deactivated straight away, so the instance is left inactive
    // afterwards.
    auto accepts = [&](double rate, uint32_t block)
    {
        if (!instance.activate(rate, 1, block)) return false;
        instance.deactivate();
        return true;
    };
    // The rate is tested first. With --rate 96000 and the default block, the block test is skipped
    // because o.block is already 256, and only 96000 is blamed if 48000 activates. If neither
    // probe succeeds, only the general sentence is returned.
    if (o.rate != kDemoRate && accepts(kDemoRate, o.block))
    {
        std::snprintf(what, sizeof what, ": it refused the sample rate of %.0f Hz (%.0f Hz works)",
                      o.rate, kDemoRate);
        reason += what;
    }
    else if (o.block != 256 && accepts(o.rate, 256))
    {
        std::snprintf(what, sizeof what, ": it refused the block size of %u frames (256 works)",
                      o.block);
        reason += what;
    }
    return reason + pluginLog(instance.host());
}

// Prints a tab-separated table in the plug-in's index order. Indices whose get_info fails are
// skipped silently.
int listParams(PluginInstance& instance, std::FILE* out, std::FILE* err, const std::string& plugin)
{
    const clap_plugin_params_t* params = instance.params();
    if (!params)
    {
        std::fprintf(err, "%s: %s: the plug-in has no parameters extension\n", kProgram,
                     plugin.c_str());
        return kExitFailed;
    }
    std::fprintf(out, "# id\tpath\tmin\tmax\tdefault\n");
    const uint32_t n = params->count(instance.plugin());
    for (uint32_t i = 0; i < n; ++i)
    {
        clap_param_info_t info{};
        if (!params->get_info(instance.plugin(), i, &info)) continue;
        // Forces termination in case the plug-in filled the whole name buffer.
        info.name[sizeof info.name - 1] = '\0';
        // Stepped parameters get an extra sixth column.
        std::fprintf(out, "%u\t%s\t%g\t%g\t%g%s\n", info.id, info.name, info.min_value,
                     info.max_value, info.default_value,
                     (info.flags & CLAP_PARAM_IS_STEPPED) ? "\tstepped" : "");
    }
    return kExitOk;
}

// A linear search for the first parameter whose name matches exactly. Comparing at most the
// buffer's size keeps an unterminated name from being read past its array. Without a params
// extension nothing is found.
bool findParam(PluginInstance& instance, const std::string& name, clap_param_info_t* found)
{
    const clap_plugin_params_t* params = instance.params();
    if (!params) return false;
    const uint32_t n = params->count(instance.plugin());
    for (uint32_t i = 0; i < n; ++i)
    {
        clap_param_info_t info{};
        if (params->get_info(instance.plugin(), i, &info) &&
            std::strncmp(info.name, name.c_str(), sizeof info.name) == 0)
        {
            *found = info;
            return true;
        }
    }
    return false;
}

} // namespace

int runTestHost(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    Options o;
    std::string error;
    if (!parse(argc, argv, o, error))
    {
        std::fprintf(err, "%s: %s\n", kProgram, error.c_str());
        return kExitUsage;
    }
    // Checked only after the whole command line parsed, so a bad option next to --help still gives
    // a usage error.
    if (o.help)
    {
        printHelp(out);
        return kExitOk;
    }

    // The MIDI file first: it is the quickest to check.
    MidiFile midi;
    if (!o.midi.empty())
    {
        if (!midi.load(o.midi, &error))
        {
            std::fprintf(err, "%s: %s\n", kProgram, error.c_str());
            return kExitFailed;
        }
        // The file's length in seconds at its last tick, following its tempo changes through
        // midi.seconds.
        const double seconds = midi.seconds(midi.endTick());
        // The negated test also catches a NaN length. An explicit --length lifts the limit, since
        // rendering then stops at that length.
        if (!(seconds <= kMaxSeconds) && o.length == 0.)
        {
            std::fprintf(err, "%s: %s: lasts %.0f s, longer than the %.0f s this host renders "
                              "(choose a --length)\n",
                         kProgram, o.midi.c_str(), seconds, kMaxSeconds);
            return kExitFailed;
        }
    }

    // A name without a slash would make dlopen search the library path.
    const std::string loadPath =
        o.plugin.find('/') == std::string::npos ? "./" + o.plugin : o.plugin;

    // Window mode never reaches the module load below, and --out, --format, --channels, --length,
    // --automate and --list-params do not reach it.
    if (o.window)
    {
        WindowModeOptions w;
        w.plugin = loadPath;
        w.screenshot = o.screenshot;
        w.frames = o.frames == 0 && !o.screenshot.empty() ? 30 : o.frames;
        w.scale = o.scale;
        w.rate = o.rate;
        w.block = o.block;
        w.verbose = o.verbose;
        Phrase phrase;
        if (!o.midi.empty())
        {
            phrase = makeMidiPhrase(midi, o.rate);
            // phrase lives in this block until runWindowMode returns, so the pointer stays valid
            // for the whole run.
            w.phrase = &phrase;
        }
        return runWindowMode(w, out, err) == 0 ? kExitOk : kExitFailed;
    }
    const auto module = ClapModule::load(loadPath, &error);
    if (!module)
    {
        std::fprintf(err, "%s: cannot load the plug-in %s: %s\n", kProgram, o.plugin.c_str(),
                     error.c_str());
        return kExitFailed;
    }
    const clap_plugin_factory_t* factory = module->factory();
    // Only the factory's first plug-in, index 0, is ever used.
    if (!factory || factory->get_plugin_count(factory) == 0)
    {
        std::fprintf(err, "%s: %s: the binary has no plug-in factory with a plug-in\n", kProgram,
                     o.plugin.c_str());
        return kExitFailed;
    }
    const clap_plugin_descriptor_t* descriptor = factory->get_plugin_descriptor(factory, 0);
    HostOptions hostOptions;
    hostOptions.echoLog = o.verbose;
    // A missing descriptor or id is passed as ""; valid() then decides whether creation worked.
    PluginInstance instance(*module, hostOptions, descriptor && descriptor->id ? descriptor->id : "");
    if (!instance.valid())
    {
        std::fprintf(err, "%s: %s: the factory refused to create the plug-in %s\n", kProgram,
                     o.plugin.c_str(), descriptor && descriptor->id ? descriptor->id : "(no id)");
        return kExitFailed;
    }
    if (!instance.init())
    {
        std::fprintf(err, "%s: %s: the plug-in's init failed%s\n", kProgram, o.plugin.c_str(),
                     pluginLog(instance.host()).c_str());
        return kExitFailed;
    }
    // Listing happens after init but before the WAV file is opened or the plug-in activated.
    if (o.listParams) return listParams(instance, out, err, o.plugin);

    // The parameters to move, each across its own range.
    std::vector<clap_param_info_t> automated;
    // With --no-automation the list is empty. Otherwise every name is resolved before any file
    // exists, so a misspelt name leaves nothing behind.
    for (const std::string& name : o.automation ? o.automate : std::vector<std::string>())
    {
        clap_param_info_t info{};
        if (!findParam(instance, name, &info))
        {
            std::fprintf(err,
                         "%s: %s: the plug-in has no parameter named \"%s\" (see --list-params)\n",
                         kProgram, o.plugin.c_str(), name.c_str());
            return kExitUsage;
        }
        automated.push_back(info);
    }

    // The output is opened before rendering, so a place that cannot be written
    // is reported before any work.
    WavWriter wav;
    // parseRate guarantees a whole number of hertz, so the cast loses nothing.
    if (!wav.open(o.out, o.channels, static_cast<uint32_t>(o.rate), o.format, &error))
    {
        std::fprintf(err, "%s: cannot write %s\n", kProgram, error.c_str());
        return kExitFailed;
    }

    // Minimum 1 frame and maximum o.block per process call, matching the block sizes the renderer
    // is given.
    if (!instance.activate(o.rate, 1, o.block))
    {
        std::fprintf(err, "%s: %s: %s\n", kProgram, o.plugin.c_str(),
                     activationRefusal(instance, o).c_str());
        // Every failure after the successful open calls discard instead of close.
        wav.discard();
        return kExitFailed;
    }
    if (!instance.startProcessing())
    {
        std::fprintf(err, "%s: %s: the plug-in refused to start processing%s\n", kProgram,
                     o.plugin.c_str(), pluginLog(instance.host()).c_str());
        wav.discard();
        return kExitFailed;
    }

    // The phrase and how long to render it.
    Phrase phrase;
    uint64_t frames = 0;   // exactly this many, or
    uint64_t minimum = 0;  // at least this many, then until silent
    // Rounds to the nearest frame: 1.5 s at 44100 Hz gives 66150.
    const auto toFrames = [&](double s) { return static_cast<uint64_t>(std::llround(s * o.rate)); };
    if (o.midi.empty())
    {
        const bool demoSweep = o.automation && o.automate.empty();
        // The demo's built-in sweep of osc/index applies only when automation is on and no
        // --automate was given.
        const clap_id demoId = demoSweep ? instance.paramId("osc/index") : CLAP_INVALID_ID;
        phrase = makeDemoPhrase(o.rate, demoId, instance.paramId("out/gain"));
        // At 48000 Hz the phrase is followed by 72000 further frames.
        frames = phrase.length() + static_cast<uint64_t>(1.5 * o.rate);
    }
    else
    {
        phrase = makeMidiPhrase(midi, o.rate);
        // Whichever is later: the phrase's last event or the file's end tick converted to frames.
        minimum = std::max(phrase.length(), toFrames(midi.seconds(midi.endTick())));
    }
    // A given length makes frames nonzero, which also disables the stop on silence below.
    if (o.length > 0.) frames = toFrames(o.length);
    for (const clap_param_info_t& info : automated)
    {
        Phrase sweep;
        // Sweeps cover the longest possible run. With a minimum of 480000 frames at 48000 Hz the
        // span is 10 s plus 30 s, so 40 s.
        const double span = frames ? static_cast<double>(frames) / o.rate
                                   : static_cast<double>(minimum) / o.rate + kMaxTailSeconds;
        addParamSweep(sweep, info.id, info.min_value, info.max_value,
                      (info.flags & CLAP_PARAM_IS_STEPPED) != 0, o.rate, span);
        phrase.append(sweep);
    }
    // In MIDI mode without --length, 480000 frames at 48000 Hz gives a limit of 480000 + 1440000 =
    // 1920000.
    const uint64_t limit = frames ? frames : minimum + toFrames(kMaxTailSeconds);
    // The floor of 1 matters only at very low rates: at 1 Hz, 0.25 s rounds to 0 frames.
    const uint64_t silentFrames = std::max<uint64_t>(toFrames(kSilentSeconds), 1);

    // Render block by block straight into the file.
    PhraseRenderer renderer(instance, phrase, o.block);
    double peak = 0.;
    double sum = 0.;
    uint64_t silentRun = 0;
    while (renderer.position() < limit)
    {
        // Tested only at block boundaries and only in MIDI mode without --length. The run may have
        // begun before minimum, so the rendering can end at the first boundary at or past minimum.
        if (!frames && renderer.position() >= minimum && silentRun >= silentFrames) break;
        const uint32_t n =
            static_cast<uint32_t>(std::min<uint64_t>(o.block, limit - renderer.position()));
        if (renderer.renderBlock(n) == CLAP_PROCESS_ERROR)
        {
            std::fprintf(err, "%s: %s: the plug-in reported an error processing at %.3f s%s\n",
                         kProgram, o.plugin.c_str(),
                         static_cast<double>(renderer.position()) / o.rate,
                         pluginLog(instance.host()).c_str());
            wav.discard();
            return kExitFailed;
        }
        // All four planes are gathered, but only the first o.channels are read in the loop below.
        const float* planes[4] = {instance.outputs[0].data(), instance.outputs[1].data(),
                                  instance.outputs[2].data(), instance.outputs[3].data()};
        for (uint32_t i = 0; i < n; ++i)
        {
            double framePeak = 0.;
            for (int c = 0; c < o.channels; ++c)
            {
                const double x = planes[c][i];
                framePeak = std::fmax(framePeak, std::fabs(x));
                // fmax ignores NaN, so NaN and infinities are forced to INFINITY here.
                if (!std::isfinite(x)) framePeak = INFINITY;
                sum += x * x;
            }
            // Once INFINITY, peak stays INFINITY, because fmax cannot lower it.
            peak = std::isfinite(framePeak) ? std::fmax(peak, framePeak) : INFINITY;
            // Counts consecutive frames below kSilence; any louder or non-finite frame resets the
            // run to 0.
            silentRun = framePeak < kSilence ? silentRun + 1 : 0;
        }
        if (!wav.write(planes, n, &error))
        {
            std::fprintf(err, "%s: cannot write %s\n", kProgram, error.c_str());
            wav.discard();
            return kExitFailed;
        }
    }
    const uint64_t rendered = renderer.position();
    if (!wav.close(&error))
    {
        std::fprintf(err, "%s: cannot write %s\n", kProgram, error.c_str());
        wav.discard();
        return kExitFailed;
    }

    // RMS over every sample of every written channel; with no frames rendered it is 0 instead of a
    // division by zero.
    const double rms =
        rendered ? std::sqrt(sum / static_cast<double>(rendered * static_cast<uint64_t>(o.channels)))
                 : 0.;
    std::error_code ec;
    // If absolute fails, the path is printed as it was given.
    const std::filesystem::path where = std::filesystem::absolute(o.out, ec);
    std::fprintf(out, "Rendered %.1f s of %s (%s) in blocks of %u frames at %.0f Hz\n",
                 static_cast<double>(rendered) / o.rate,
                 descriptor && descriptor->name ? descriptor->name : "?", o.plugin.c_str(), o.block,
                 o.rate);
    // The summary is printed even when peak is infinite, before the check below.
    std::fprintf(out, "Wrote %s: %d channels, peak %.1f dBFS, RMS %.1f dBFS\n",
                 (ec ? o.out : where.string()).c_str(), o.channels, toDecibels(peak),
                 toDecibels(rms));
    // The file is already closed and kept; only the exit status reports the non-finite samples.
    if (!std::isfinite(peak))
    {
        std::fprintf(err, "%s: %s: the output holds samples that are not finite\n", kProgram,
                     o.out.c_str());
        return kExitFailed;
    }
    // Only when every sample was exactly zero.
    if (peak == 0.) std::fprintf(out, "The rendering is silent.\n");
    // Integer samples cannot hold what lies beyond full scale.
    if (const uint64_t clipped = wav.samplesClipped())
    {
        // Flushed first so the summary comes out ahead of this warning when both streams share a
        // terminal. Clipping does not change the exit status.
        std::fflush(out);
        std::fprintf(err, "%s: %s: %llu sample%s over full scale %s clipped to it\n", kProgram,
                     o.out.c_str(), static_cast<unsigned long long>(clipped),
                     clipped == 1 ? "" : "s", clipped == 1 ? "was" : "were");
    }
    return kExitOk;
}

} // namespace testhost
