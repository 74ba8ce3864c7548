// rovov-testhost: renders the demo phrase through a CLAP plug-in into a WAV file.
//
//   rovov-testhost [plugin.clap] [--out file.wav] [--block frames] [--rate hz]
//                  [--automate parameter-name] [--no-automation] [--channels 2|4]
//                  [--verbose]
//
// Writes the main output port ("Front", 2 channels) or both stereo ports (4
// channels). Prints the file's place, peak and RMS level.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/TestHost.h"

namespace
{

struct Options
{
    std::string plugin = testhost::builtPluginPath();
    std::string out = "demo.wav";
    uint32_t block = 256;
    double rate = 48000.;
    std::string automate = "osc/index";
    bool automation = true;
    int channels = 2;
    bool verbose = false;
};

int usage()
{
    std::fprintf(
        stderr,
        "usage: rovov-testhost [plugin.clap] [--out file.wav] [--block frames] [--rate hz]\n"
        "                      [--automate parameter-name] [--no-automation] [--channels 2|4] "
        "[--verbose]\n");
    return 2;
}

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--out" && (v = value()))
            o.out = v;
        else if (a == "--block" && (v = value()))
            o.block = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
        else if (a == "--rate" && (v = value()))
            o.rate = std::strtod(v, nullptr);
        else if (a == "--automate" && (v = value()))
            o.automate = v;
        else if (a == "--no-automation")
            o.automation = false;
        else if (a == "--channels" && (v = value()))
            o.channels = std::atoi(v);
        else if (a == "--verbose")
            o.verbose = true;
        else if (!a.empty() && a[0] != '-')
            o.plugin = a;
        else
            return false;
    }
    return o.block > 0 && o.rate > 0. && (o.channels == 2 || o.channels == 4);
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) return usage();

    std::string error;
    const auto module = testhost::ClapModule::load(o.plugin, &error);
    if (!module)
    {
        std::fprintf(stderr, "cannot load %s: %s\n", o.plugin.c_str(), error.c_str());
        return 1;
    }
    const clap_plugin_factory_t* factory = module->factory();
    if (!factory || factory->get_plugin_count(factory) == 0)
    {
        std::fprintf(stderr, "%s has no plug-in factory\n", o.plugin.c_str());
        return 1;
    }
    const clap_plugin_descriptor_t* descriptor = factory->get_plugin_descriptor(factory, 0);
    testhost::HostOptions hostOptions;
    hostOptions.echoLog = o.verbose;
    testhost::PluginInstance instance(*module, hostOptions, descriptor ? descriptor->id : "");
    if (!instance.valid() || !instance.start(o.rate, o.block))
    {
        std::fprintf(stderr, "cannot start the plug-in of %s\n", o.plugin.c_str());
        return 1;
    }

    const clap_id automated = o.automation ? instance.paramId(o.automate) : CLAP_INVALID_ID;
    if (o.automation && automated == CLAP_INVALID_ID)
        std::fprintf(stderr, "no parameter named %s: rendering without automation\n",
                     o.automate.c_str());
    const testhost::Phrase phrase = testhost::makeDemoPhrase(o.rate, automated);
    const uint64_t frames = phrase.length() + static_cast<uint64_t>(1.5 * o.rate);
    const auto rendered = testhost::renderPhrase(instance, phrase, o.block, frames);

    std::vector<std::vector<float>> file = rendered;
    if (o.channels == 2) file.resize(2);
    const testhost::Levels levels = testhost::measureLevels(file);
    if (!testhost::writeWavFile(o.out, file, static_cast<uint32_t>(std::lround(o.rate))))
    {
        std::fprintf(stderr, "cannot write %s\n", o.out.c_str());
        return 1;
    }

    std::error_code ec;
    const std::filesystem::path where = std::filesystem::absolute(o.out, ec);
    std::printf("Rendered %.1f s of %s (%s) in blocks of %u frames at %.0f Hz\n",
                static_cast<double>(frames) / o.rate,
                descriptor && descriptor->name ? descriptor->name : "?", o.plugin.c_str(), o.block,
                o.rate);
    std::printf("Wrote %s: %d channels, peak %.1f dBFS, RMS %.1f dBFS\n",
                (ec ? o.out : where.string()).c_str(), o.channels,
                testhost::toDecibels(levels.peak), testhost::toDecibels(levels.rms));
    if (!std::isfinite(levels.peak))
    {
        std::fprintf(stderr, "the output holds samples that are not finite\n");
        return 1;
    }
    if (levels.peak == 0.) std::printf("The rendering is silent.\n");
    return 0;
}
