#pragma once

// Shared by the plug-in tests: the built plug-in binary loaded once per test
// program through dlopen and clap_entry, and the same plug-in's entry record
// linked into the test program (for tests that look inside an instance).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "plugin/PluginEntry.h"
#include "plugin/RovovClapPlugin.h"
#include "tools/TestHost.h"

namespace plugintest
{

// "Rovov 2.clap" of this build, loaded once; null when it cannot be loaded.
inline const testhost::ClapModule* builtModule()
{
    static std::string error;
    static const std::unique_ptr<testhost::ClapModule> module =
        testhost::ClapModule::load(testhost::builtPluginPath(), &error);
    if (!module) ADD_FAILURE() << "cannot load " << testhost::builtPluginPath() << ": " << error;
    return module.get();
}

// The plug-in layer linked into this program, behind the same entry record.
inline const testhost::ClapModule& linkedModule()
{
    static const std::unique_ptr<testhost::ClapModule> module =
        testhost::ClapModule::fromEntry(&rovovClapEntry(), "/nonexistent/folder");
    return *module;
}

// The instance behind a plug-in of the linked module.
inline RovovClapPlugin* instanceOf(const testhost::PluginInstance& p)
{
    return RovovClapPlugin::fromClap(p.plugin());
}

inline testhost::HostOptions bareHost()
{
    testhost::HostOptions o;
    o.log = o.params = o.state = o.timerSupport = o.threadCheck = false;
    return o;
}

// Largest magnitude of samples [from, to) of a channel.
inline float peakOf(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    float m = 0.f;
    for (size_t i = from; i < x.size() && i < to; ++i)
        m = std::max(m, std::fabs(x[i]));
    return m;
}

inline bool allFinite(const std::vector<std::vector<float>>& channels)
{
    for (const auto& c : channels)
        for (float x : c)
            if (!std::isfinite(x)) return false;
    return true;
}

} // namespace plugintest
