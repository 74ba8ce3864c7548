// The test host's command line, run in-process against the built plug-in:
// its options, its renders of MIDI files read back through libsndfile, and its
// failures, each with its message and exit code.

#include "tools/TestHostCli.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "tests/support/ScratchFolder.h"
#include "tests/tools/SmfBuilder.h"
#include "tools/TestHost.h"

namespace testhost
{
namespace
{

using smf::Track;

// What one in-process run of the command gives back: its exit code and all the text it wrote to
// its output and error streams.
struct Result
{
    int code;
    std::string out;
    std::string err;
};

// Rewinds first, since the run leaves the position at the end of what it wrote. Closes f
// afterwards, so the caller must not use it again.
std::string readAll(std::FILE* f)
{
    std::string text;
    std::rewind(f);
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    return text;
}

// Passes args after a program name, as a shell would; the c_str pointers stay valid because args
// outlives the call. Both streams are temporary files, read back and closed by readAll.
Result run(const std::vector<std::string>& args)
{
    std::vector<const char*> argv = {"rovov-testhost"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int code = runTestHost(static_cast<int>(argv.size()), argv.data(), out, err);
    return {code, readAll(out), readAll(err)};
}

// Root mean square of x between from and to seconds, converted to sample indices, with the end
// clamped to x's size; an empty or reversed range gives 0. At 24000 Hz, 1.1 to 1.24 s covers
// samples from about 26400 up to 29760.
double rms(const std::vector<float>& x, double rate, double from, double to)
{
    const size_t a = static_cast<size_t>(from * rate);
    const size_t b = std::min(x.size(), static_cast<size_t>(to * rate));
    double sum = 0.;
    for (size_t i = a; i < b; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0.;
}

class TestHostCliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A folder of its own, so runs of this test in other build trees never share it.
        dir = scratch.str();
        plugin = builtPluginPath();
        out = dir + "/out.wav";

        // Format 0: a note with a controller, pitch bend and program change.
        Track t;
        // At division 96, a delta of 48 is half a quarter: the note starts at tick 0, the
        // controller and bend come at tick 48, and the note ends at tick 96.
        t.event(0, {0xC0, 2})
            .event(0, {0x90, 57, 100})
            .event(48, {0xB0, 1, 100})
            .event(0, {0xE0, 0, 0x60})
            .event(48, {0x80, 57, 0})
            .end();
        // An ASSERT failing in SetUp stops the test before its body runs on a missing file.
        ASSERT_TRUE(smf::save(song0 = dir + "/song0.mid", smf::file(0, 96, {t})));

        // Format 1: 60 bpm, then 240 bpm from beat 1. A short note at 0 s, and
        // a note at beat 2, which the tempo change puts at 1.25 s (not 1 s).
        Track tempo;
        // With 480 ticks a quarter, 1000000 microseconds a quarter means 60 bpm until tick 480.
        // There 250000 takes over, making a quarter last 0.25 s.
        tempo.tempo(0, 1000000).tempo(480, 250000).end();
        Track notes;
        notes.event(0, {0x90, 60, 110}).event(120, {0x80, 60, 0});
        // The second note-on comes 840 ticks after the first note-off at tick 120, so it falls at
        // tick 960. Beat 1 is at 1 s, and one more quarter at 240 bpm puts the note at 1.25 s.
        notes.event(840, {0x91, 64, 110}).event(240, {0x81, 64, 0}).end();
        ASSERT_TRUE(smf::save(song1 = dir + "/song1.mid", smf::file(1, 480, {tempo, notes})));

        std::vector<uint8_t> damaged = smf::file(1, 480, {tempo, notes});
        // Cutting the last seven bytes leaves the final MTrk chunk shorter than the length its
        // header declares. The failure test expects this to be reported as running past the end of
        // the file.
        damaged.resize(damaged.size() - 7);
        ASSERT_TRUE(smf::save(broken = dir + "/broken.mid", damaged));
    }
    // Removes the scratch folder along with every file the tests wrote into it.
    void TearDown() override { std::filesystem::remove_all(dir); }

    kq::test::ScratchFolder scratch;
    std::string dir, plugin, out, song0, song1, broken;
};

TEST_F(TestHostCliTest, HelpDescribesEveryOptionWithItsDefault)
{
    const Result r = run({"--help"});
    EXPECT_EQ(r.code, kExitOk);
    // Help goes to the output stream only.
    EXPECT_TRUE(r.err.empty()) << r.err;
    for (const char* option : {"PLUGIN.clap", "--out", "--midi", "--length", "--rate", "--block",
                               "--channels", "--format", "--automate", "--no-automation",
                               "--list-params", "--verbose", "--window", "--screenshot", "--frames",
                               "--scale", "--help", "Exit status"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    // Every option line but --help's carries its default.
    size_t defaults = 0;
    // Searches again from one character past each match, counting every occurrence of the marker.
    for (size_t at = r.out.find("(default"); at != std::string::npos; at = r.out.find("(default", at + 1))
        ++defaults;
    // This count must change whenever an option with a default is added to or taken out of the
    // help text.
    EXPECT_EQ(defaults, 16u);
}

// Failures: the exit code, the message naming the file and the cause, and no output left behind.
TEST_F(TestHostCliTest, FailuresNameTheFileAndTheCause)
{
    const std::string text = dir + "/not-a-plugin.clap";
    // Five bytes of text under a .clap name give the loader a file that exists but is no plug-in.
    ASSERT_TRUE(smf::save(text, {'h', 'e', 'l', 'l', 'o'}));
    const struct
    {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::vector<std::string> messages;
    } cases[] = {
        {"missing plug-in", {dir + "/none.clap", "--out", out}, kExitFailed,
         {"cannot load the plug-in " + dir + "/none.clap", "No such file or directory"}},
        {"not a plug-in", {text, "--out", out}, kExitFailed,
         {"cannot load the plug-in " + text + ": "}},
        {"rate with a stray letter", {plugin, "--rate", "44.1x", "--out", out}, kExitUsage,
         {"--rate: \"44.1x\" is not a sample rate"}},
        {"rate of words", {plugin, "--rate", "fast", "--out", out}, kExitUsage, {"\"fast\""}},
        {"negative rate", {plugin, "--rate", "-48000", "--out", out}, kExitUsage, {"\"-48000\""}},
        {"fractional hertz", {plugin, "--rate", "44100.5", "--out", out}, kExitUsage,
         {"whole hertz"}},
        {"rate the plug-in refuses", {plugin, "--rate", "500", "--out", out}, kExitFailed,
         {plugin, "refused to activate at 500 Hz", "refused the sample rate of 500 Hz"}},
        {"unwritable output, found before a long rendering",
         {plugin, "--midi", song0, "--length", "3600", "--out", dir + "/no-folder/out.wav"},
         kExitFailed, {"cannot write " + dir + "/no-folder/out.wav: No such file or directory"}},
        {"output is a folder", {plugin, "--out", dir}, kExitFailed,
         {"cannot write " + dir + ": Is a directory"}},
        {"damaged MIDI file", {plugin, "--midi", broken, "--out", out}, kExitFailed,
         {broken + ": not a usable Standard MIDI File", "runs past the end of the file"}},
        {"missing MIDI file", {plugin, "--midi", dir + "/none.mid", "--out", out}, kExitFailed,
         {dir + "/none.mid: No such file or directory"}},
        {"unknown option", {"--loud"}, kExitUsage, {"unknown option \"--loud\""}},
        {"option without its value", {plugin, "--out"}, kExitUsage, {"--out needs a value"}},
        {"option in place of a value", {plugin, "--midi", "--out", out}, kExitUsage,
         {"--midi needs a value"}},
        {"parameter name missing at the end", {plugin, "--automate"}, kExitUsage,
         {"--automate needs a parameter name"}},
        {"parameter name missing before an option", {plugin, "--automate", "--out", out},
         kExitUsage, {"--automate needs a parameter name"}},
        {"block of 0", {plugin, "--block", "0"}, kExitUsage, {"--block: \"0\""}},
        {"block too large", {plugin, "--block", "100000"}, kExitUsage, {"from 1 to 65536"}},
        {"3 channels", {plugin, "--channels", "3"}, kExitUsage, {"neither 2 nor 4"}},
        {"8-bit samples", {plugin, "--format", "8"}, kExitUsage, {"not float, 24 or 16"}},
        {"no length", {plugin, "--length", "0"}, kExitUsage, {"--length: \"0\""}},
        {"too long", {plugin, "--length", "4000"}, kExitUsage, {"at most 3600"}},
        {"unknown parameter", {plugin, "--automate", "osc/nothing", "--out", out}, kExitUsage,
         {"no parameter named \"osc/nothing\""}},
        {"one of several parameters unknown",
         {plugin, "--automate", "filter/cutoff", "--automate", "osc/nothing", "--out", out},
         kExitUsage, {"no parameter named \"osc/nothing\""}},
        {"a parameter given twice",
         {plugin, "--automate", "filter/cutoff", "--automate", "filter/cutoff", "--out", out},
         kExitUsage, {"--automate: \"filter/cutoff\" is given twice"}},
        {"two plug-ins", {plugin, plugin}, kExitUsage, {"two plug-ins given"}},
    };
    for (const auto& c : cases)
    {
        // Clears any output left by an earlier case, so the check after this run sees only this
        // case's file.
        std::filesystem::remove(out);
        const Result r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
        for (const std::string& m : c.messages)
            EXPECT_NE(r.err.find(m), std::string::npos) << c.name << ": " << r.err;
        // rfind from position 0 can only match at the start, so this checks that every error
        // message begins with the program's name.
        EXPECT_EQ(r.err.rfind("rovov-testhost: ", 0), 0u) << c.name << ": " << r.err;
        // No failure may leave an output file, not even one found after the options were parsed.
        EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
    }
}

// A format 1 file with a tempo change: the second note sounds where the tempo
// map puts it, and the file ends once the release has died away.
TEST_F(TestHostCliTest, MidiFileRendersAtItsTempoUntilSilent)
{
    const double rate = 24000.;
    // The rate written as 24k must come out as 24000 Hz, as checked below.
    const Result r = run({plugin, "--midi", song1, "--rate", "24k", "--out", out});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_NE(r.out.find("Wrote " + out), std::string::npos) << r.out;
    WavContents wav;
    std::string error;
    ASSERT_TRUE(readWavFile(out, wav, &error)) << error;
    // With no --format, the file is 32-bit float WAV.
    EXPECT_EQ(wav.sndfileFormat, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(wav.sampleRate, 24000u);
    // ASSERT here, since the next line indexes samples[0].
    ASSERT_EQ(wav.channels, 2);
    const std::vector<float>& left = wav.samples[0];
    const double seconds = static_cast<double>(left.size()) / rate;
    // The file ends at 1.5 s; the tail stops at -90 dBFS, within 30 s.
    EXPECT_GT(seconds, 1.5 + 0.25);
    EXPECT_LT(seconds, 1.5 + 30.);
    // 3.2e-5 is about -90 dBFS, so the last quarter second must be that quiet.
    EXPECT_LT(rms(left, rate, seconds - 0.25, seconds), 3.2e-5);
    // The first note sounds at once; the second starts at 1.25 s, not at 1 s.
    EXPECT_GT(rms(left, rate, 0., 0.1), 1e-3);
    // These windows sit just before and just after 1.25 s. A second note starting at 1 s would
    // make both loud and miss the factor of three.
    const double before = rms(left, rate, 1.1, 1.24);
    const double after = rms(left, rate, 1.27, 1.41);
    EXPECT_GT(after, 3. * before) << before << " " << after;
}

// Options that change the file: each read back through libsndfile.
TEST_F(TestHostCliTest, OptionsShapeTheFile)
{
    const struct
    {
        const char* name;
        std::vector<std::string> args;
        int format;
        int channels;
        uint32_t rate;
        size_t frames;
    } cases[] = {
        {"format 0, exact length", {"--midi", song0, "--length", "0.5"}, SF_FORMAT_FLOAT, 2, 48000,
         24000},
        {"16-bit", {"--midi", song0, "--length", "0.2", "--format", "16"}, SF_FORMAT_PCM_16, 2,
         48000, 9600},
        {"24-bit, 4 channels", {"--midi", song0, "--length", "0.2", "--format", "24", "--channels", "4"},
         SF_FORMAT_PCM_24, 4, 48000, 9600},
        {"44.1k, odd blocks", {"--midi", song0, "--length", "0.1", "--rate", "44.1k", "--block", "77"},
         SF_FORMAT_FLOAT, 2, 44100, 4410},
        {"automated MIDI", {"--midi", song0, "--length", "0.3", "--automate", "filter/cutoff"},
         SF_FORMAT_FLOAT, 2, 48000, 14400},
    };
    for (const auto& c : cases)
    {
        // The plug-in and output come first, then each case's own options.
        std::vector<std::string> args = {plugin, "--out", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = run(args);
        ASSERT_EQ(r.code, kExitOk) << c.name << ": " << r.err;
        WavContents wav;
        std::string error;
        ASSERT_TRUE(readWavFile(out, wav, &error)) << error;
        EXPECT_EQ(wav.sndfileFormat, SF_FORMAT_WAV | c.format) << c.name;
        EXPECT_EQ(wav.channels, c.channels) << c.name;
        EXPECT_EQ(wav.sampleRate, c.rate) << c.name;
        // The expected frames are the length times the rate, whatever the block size: 0.5 s at
        // 48000 Hz is 24000, and 0.1 s at 44100 Hz is 4410.
        EXPECT_EQ(wav.samples[0].size(), c.frames) << c.name;
        // A peak above 1e-3 shows that each file holds sound rather than silence.
        EXPECT_GT(measureLevels(wav.samples).peak, 1e-3) << c.name;
    }
}

// Each --automate moves its own parameter: two together sound unlike either alone.
TEST_F(TestHostCliTest, SeveralAutomatedParametersAllMove)
{
    // Renders half a second of song0 with one --automate per name and returns its channels. A
    // failed read only records a failure and returns no channels.
    const auto render = [&](std::vector<std::string> automate)
    {
        std::vector<std::string> args = {plugin, "--out", out, "--midi", song0, "--length", "0.5"};
        for (const std::string& name : automate)
        {
            args.push_back("--automate");
            args.push_back(name);
        }
        const Result r = run(args);
        EXPECT_EQ(r.code, kExitOk) << r.err;
        WavContents wav;
        std::string error;
        EXPECT_TRUE(readWavFile(out, wav, &error)) << error;
        return wav.samples;
    };
    const auto both = render({"filter/cutoff", "out/gain"});
    const auto cutoff = render({"filter/cutoff"});
    const auto gain = render({"out/gain"});
    // Stops here if the read failed, since empty renders would compare equal.
    ASSERT_FALSE(both.empty());
    EXPECT_GT(measureLevels(both).peak, 1e-4);
    EXPECT_NE(both, cutoff) << "the gain moved too";
    EXPECT_NE(both, gain) << "the cutoff moved too";
    // Exact equality: naming the same parameters in the other order must give the same samples.
    EXPECT_EQ(render({"out/gain", "filter/cutoff"}), both) << "in any order";
}

// Integer files cannot hold samples over full scale: the command says how
// many it clipped, the same number the float file of the same rendering holds.
TEST_F(TestHostCliTest, IntegerFilesSayHowManySamplesWereClipped)
{
    // The output gain swept up to 0 dB drives the demo over full scale.
    const std::vector<std::string> loud = {plugin, "--out", out, "--rate", "16000", "--length",
                                           "3", "--automate", "out/gain"};
    Result r = run(loud);
    ASSERT_EQ(r.code, kExitOk) << r.err;
    // The float rendering keeps samples over full scale, so it prints no clip message and can be
    // used to count them.
    EXPECT_EQ(r.err.find("clipped"), std::string::npos) << "float keeps them: " << r.err;
    WavContents wav;
    std::string error;
    ASSERT_TRUE(readWavFile(out, wav, &error)) << error;
    size_t over = 0;
    for (const auto& channel : wav.samples)
        for (float x : channel)
            over += std::fabs(x) > 1.f;
    ASSERT_GT(over, 0u);
    for (const char* format : {"16", "24"})
    {
        std::vector<std::string> args = loud;
        // The same rendering in 16 and 24 bits must report exactly that count and still write its
        // file.
        args.insert(args.end(), {"--format", format});
        r = run(args);
        ASSERT_EQ(r.code, kExitOk) << format << ": " << r.err;
        EXPECT_NE(r.err.find(out + ": " + std::to_string(over) +
                             " samples over full scale were clipped to it\n"),
                  std::string::npos)
            << format << ": " << r.err;
        EXPECT_NE(r.out.find("Wrote "), std::string::npos) << "still written: " << r.out;
    }
}

// The demo as `make demo` renders it keeps headroom: nothing is clipped, even
// in 16 bits, and its peak stays below -1 dBFS.
TEST_F(TestHostCliTest, TheDemoNeverClips)
{
    // Default options render the demo; only the sample format is set.
    const Result r = run({plugin, "--out", out, "--format", "16"});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(r.err.find("clipped"), std::string::npos) << r.err;
    WavContents wav;
    std::string error;
    ASSERT_TRUE(readWavFile(out, wav, &error)) << error;
    const double peak = measureLevels(wav.samples).peak;
    // 10^(-1/20) is about 0.891, the -1 dBFS ceiling; 10^(-6/20), about 0.501, is the floor
    // checked next.
    EXPECT_LT(peak, std::pow(10., -1. / 20.)) << "peak " << 20. * std::log10(peak) << " dBFS";
    EXPECT_GT(peak, std::pow(10., -6. / 20.)) << "still a full-level demo";
}

TEST_F(TestHostCliTest, ListParamsPrintsIdsPathsRangesAndDefaults)
{
    const Result r = run({plugin, "--list-params"});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    // The header line must come first, at position 0 of the output.
    EXPECT_EQ(r.out.rfind("# id\tpath\tmin\tmax\tdefault\n", 0), 0u);
    {
        // Loads a separate instance of the plug-in to learn the id the command should print for
        // osc/index.
        const auto module = ClapModule::load(plugin);
        ASSERT_TRUE(module);
        PluginInstance p(*module);
        ASSERT_TRUE(p.init());
        const clap_id index = p.paramId("osc/index");
        std::string line = std::to_string(index);
        line += "\tosc/index\t0\t11\t0\n";
        EXPECT_NE(r.out.find(line), std::string::npos);
        const uint32_t count = p.params()->count(p.plugin());
        // Expects one line per parameter, plus the header line.
        EXPECT_EQ(static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n')), count + 1u);
    }
    // Listing the parameters writes no audio file.
    EXPECT_FALSE(std::filesystem::exists(out));
}

// The demo phrase through the command's block-by-block path gives exactly the
// samples of the library's whole-phrase rendering.
TEST_F(TestHostCliTest, DemoMatchesTheLibraryRendering)
{
    // Blocks of 100 frames at 16000 Hz, matched by the library rendering below.
    const Result r = run({plugin, "--rate", "16000", "--block", "100", "--out", out});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    WavContents wav;
    std::string error;
    ASSERT_TRUE(readWavFile(out, wav, &error)) << error;

    const auto module = ClapModule::load(plugin);
    ASSERT_TRUE(module);
    PluginInstance p(*module);
    // Started at the same rate and block size the command was given.
    ASSERT_TRUE(p.start(16000., 100));
    const Phrase phrase = makeDemoPhrase(16000., p.paramId("osc/index"), p.paramId("out/gain"));
    // Renders the phrase plus 24000 more frames, 1.5 s at 16000 Hz, the length the command's file
    // must match.
    auto expected = renderPhrase(p, phrase, 100, phrase.length() + 24000);
    // Keeps the first two channels, the number the command writes when no --channels is given.
    expected.resize(2);
    EXPECT_TRUE(wav.samples == expected);
}

} // namespace
} // namespace testhost
