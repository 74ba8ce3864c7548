// A host that loads the binary, plays, and unloads it again, as plug-in
// scanners do many times over: after entry deinit and dlclose the library is
// really gone, and (in the sanitizer build) the leak check at exit finds
// nothing it left behind.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "clap/entry.h"
#include "tools/TestHost.h"

namespace
{

TEST(PluginReload, LoadPlayAndUnloadLeaveNothingBehind)
{
    // Opened here without RTLD_NODELETE (the shared test host keeps its library).
    const std::string path = testhost::builtPluginPath();
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
        ASSERT_NE(entry, nullptr);
        {
            std::unique_ptr<testhost::ClapModule> module =
                testhost::ClapModule::fromEntry(entry, path); // entry init; deinit when it goes
            testhost::PluginInstance p(*module);
            ASSERT_TRUE(p.start(48000., 256));
            testhost::InputEvents in;
            in.noteOn(0, 60, 0.8);
            p.process(256, &in);
            for (int i = 0; i < 20; ++i)
                p.process(256);
            EXPECT_FALSE(p.saveState().empty());
            p.pumpMainThread(40);
        }
        dlclose(handle);

        // Nothing keeps the library mapped: no thread, no handle, no pending destructor.
        void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_EQ(still, nullptr) << "cycle " << cycle;
        if (still) dlclose(still);
    }
}

} // namespace
