// The exported entry, the plug-in factory and its descriptor, as a host sees
// them through dlopen and clap_entry.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/ClapExtensions.h"
#include "tests/plugin/PluginTestSupport.h"

namespace
{

const testhost::ClapModule& module()
{
    const testhost::ClapModule* m = plugintest::builtModule();
    // A gtest ASSERT cannot be used in a function that returns a value, so a missing module aborts
    // instead of returning a null reference.
    if (!m) std::abort();
    return *m;
}

TEST(PluginEntry, ExportsOnlyTheEntryWithVersion1_2_10)
{
    const clap_plugin_entry_t* entry = module().entry();
    EXPECT_EQ(entry->clap_version.major, 1u);
    EXPECT_EQ(entry->clap_version.minor, 2u);
    EXPECT_EQ(entry->clap_version.revision, 10u);
    // init takes any path, a folder included, and nothing depends on it
    EXPECT_TRUE(entry->init("/"));
    EXPECT_TRUE(entry->init(nullptr));

    // The binary's own code stays hidden: no kq or engine symbol is visible.
    void* handle = dlopen(testhost::builtPluginPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(dlsym(handle, "clap_entry"), nullptr);
    // Both the plain and the mangled form of the factory function must be absent, as must a
    // mangled kq member; only clap_entry resolves.
    EXPECT_EQ(dlsym(handle, "entryGetFactory"), nullptr);
    EXPECT_EQ(dlsym(handle, "_Z15entryGetFactoryPKc"), nullptr);
    EXPECT_EQ(dlsym(handle, "_ZN2kq6Timers4tickEv"), nullptr);
    dlclose(handle);
}

TEST(PluginEntry, FactoriesByExactId)
{
    const clap_plugin_entry_t* entry = module().entry();
    EXPECT_NE(entry->get_factory("clap.plugin-factory"), nullptr);
    const auto* auv2 = static_cast<const clap_plugin_factory_as_auv2_t*>(
        entry->get_factory("clap.plugin-factory-info-as-auv2.draft0"));
    ASSERT_NE(auv2, nullptr);
    EXPECT_STREQ(auv2->manufacturer_code, "Zqvt");
    EXPECT_STREQ(auv2->manufacturer_name, "Revozur Labs");

    // Factory lookup is exact. A shorter form of the id, upper case, a trailing blank, a longer
    // id, an empty id and an unrelated id all give null.
    for (const char* id :
         {"clap.plugin-factory-info-as-auv2", "CLAP.PLUGIN-FACTORY", "clap.plugin-factory ",
          "clap.plugin-factory-nonexistent", "", "clap.preset-discovery-factory/2"})
        EXPECT_EQ(entry->get_factory(id), nullptr) << id;
    EXPECT_EQ(entry->get_factory(nullptr), nullptr);
}

TEST(PluginEntry, Auv2InfoForIndexZeroOnly)
{
    const auto* auv2 = static_cast<const clap_plugin_factory_as_auv2_t*>(
        module().entry()->get_factory("clap.plugin-factory-info-as-auv2.draft0"));
    ASSERT_NE(auv2, nullptr);
    clap_plugin_info_as_auv2_t info;
    // Filling with 'x' shows which bytes the call writes. Each 5-byte compare covers the four code
    // characters and the terminator.
    std::memset(&info, 'x', sizeof info);
    ASSERT_TRUE(auv2->get_auv2_info(auv2, 0, &info));
    EXPECT_EQ(std::memcmp(info.au_type, "aumu\0", 5), 0);
    EXPECT_EQ(std::memcmp(info.au_subt, "Ov2s\0", 5), 0);

    clap_plugin_info_as_auv2_t untouched;
    std::memset(&untouched, 'x', sizeof untouched);
    // Index 1 is refused and au_type keeps 'x' in every byte.
    EXPECT_FALSE(auv2->get_auv2_info(auv2, 1, &untouched));
    for (char c : untouched.au_type)
        EXPECT_EQ(c, 'x');
    EXPECT_FALSE(auv2->get_auv2_info(auv2, 0, nullptr));
}

TEST(PluginEntry, OneDescriptorWithTheProductTexts)
{
    const clap_plugin_factory_t* factory = module().factory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->get_plugin_count(factory), 1u);
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 0xffffffffu), nullptr);

    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clap_version.major, 1u);
    EXPECT_EQ(d->clap_version.minor, 2u);
    EXPECT_EQ(d->clap_version.revision, 10u);
    EXPECT_STREQ(d->id, "Rovov 2-id");
    EXPECT_STREQ(d->name, "Rovov 2");
    EXPECT_STREQ(d->vendor, "Revozur Labs");
    ASSERT_NE(d->url, nullptr);
    EXPECT_GT(std::strlen(d->url), 0u);
    ASSERT_NE(d->manual_url, nullptr);
    EXPECT_STREQ(d->manual_url, "");
    ASSERT_NE(d->support_url, nullptr);
    EXPECT_STREQ(d->support_url, "");
    EXPECT_STREQ(d->version, "2.0.3");
    EXPECT_STREQ(d->description, "Polyphonic synthesizer");
    std::vector<std::string> features;
    // The features array ends at its first null entry. The loop also tolerates a null array, which
    // would yield an empty list and fail the comparison.
    for (const char* const* f = d->features; f && *f; ++f)
        features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"instrument", "synthesizer", "stereo"}));
}

TEST(PluginEntry, EveryInstancePointsAtTheFactoryDescriptor)
{
    const clap_plugin_factory_t* factory = module().factory();
    testhost::PluginInstance a(module());
    testhost::PluginInstance b(module());
    ASSERT_TRUE(a.valid() && b.valid());
    // Every instance reuses the factory's descriptor pointer rather than holding its own copy.
    EXPECT_EQ(a.plugin()->desc, factory->get_plugin_descriptor(factory, 0));
    EXPECT_EQ(b.plugin()->desc, a.plugin()->desc);
}

TEST(PluginEntry, CreateRefusesWrongHostsAndIds)
{
    const clap_plugin_factory_t* factory = module().factory();
    testhost::TestHost host;
    EXPECT_EQ(factory->create_plugin(factory, nullptr, "Rovov 2-id"), nullptr);
    EXPECT_EQ(factory->create_plugin(factory, host.clapHost(), nullptr), nullptr);
    // Ids must match exactly, including case, length and trailing blanks.
    for (const char* id :
         {"rovov 2-id", "ROVOV 2-ID", "Rovov 2-id ", "Rovov 2-idx", "Rovov 2", "", "Rovov 2-i"})
        EXPECT_EQ(factory->create_plugin(factory, host.clapHost(), id), nullptr)
            << '"' << id << '"';

    testhost::HostOptions old;
    old.version = {0, 9, 0};
    testhost::TestHost oldHost(old);
    // A host reporting CLAP 0.9.0 is refused even with the right id.
    EXPECT_EQ(factory->create_plugin(factory, oldHost.clapHost(), "Rovov 2-id"), nullptr);

    const clap_plugin_t* p = factory->create_plugin(factory, host.clapHost(), "Rovov 2-id");
    ASSERT_NE(p, nullptr);
    // This instance never went through PluginInstance, so it is destroyed directly here.
    p->destroy(p);
}

} // namespace
