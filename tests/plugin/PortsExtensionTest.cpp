// The plug-in's fixed shape: audio ports, note ports, voice info and the
// AUv2 parameter order.

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "clap/ext/audio-ports.h"
#include "clap/ext/note-ports.h"
#include "plugin/ClapExtensions.h"
#include "tests/plugin/PluginTestSupport.h"

namespace
{

using plugintest::builtModule;
using testhost::PluginInstance;

TEST(PortsExtension, TwoStereoOutputsAndNoInputs)
{
    ASSERT_NE(builtModule(), nullptr);
    PluginInstance p(*builtModule());
    ASSERT_TRUE(p.init());
    const auto* ports = p.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE(ports, nullptr);
    EXPECT_EQ(ports->count(p.plugin(), true), 0u);
    // The false argument asks for outputs; the plug-in has two and no inputs.
    ASSERT_EQ(ports->count(p.plugin(), false), 2u);

    const char* names[2] = {"Front", "Rear"};
    for (uint32_t i = 0; i < 2; ++i)
    {
        clap_audio_port_info_t info{};
        ASSERT_TRUE(ports->get(p.plugin(), i, false, &info));
        EXPECT_EQ(info.id, i);
        EXPECT_STREQ(info.name, names[i]);
        EXPECT_EQ(info.channel_count, 2u);
        EXPECT_STREQ(info.port_type, CLAP_PORT_STEREO);
        // Only port 0, "Front", carries the main flag.
        EXPECT_EQ(info.flags, i == 0 ? static_cast<uint32_t>(CLAP_AUDIO_PORT_IS_MAIN) : 0u);
        // With no inputs, no output can be paired in place.
        EXPECT_EQ(info.in_place_pair, CLAP_INVALID_ID);
    }
    clap_audio_port_info_t untouched;
    // Filling the struct with 0x5a bytes means any write by a failing get would show in the id
    // check below.
    std::memset(&untouched, 0x5a, sizeof untouched);
    // There is no input port 0 and no output port 2, so both requests are out of range and must
    // fail.
    EXPECT_FALSE(ports->get(p.plugin(), 0, true, &untouched));
    EXPECT_FALSE(ports->get(p.plugin(), 2, false, &untouched));
    EXPECT_EQ(untouched.id, 0x5a5a5a5au);
}

TEST(PortsExtension, OneNoteInputSpeakingClapMidiAndMpe)
{
    ASSERT_NE(builtModule(), nullptr);
    PluginInstance p(*builtModule());
    const auto* ports = p.extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS);
    ASSERT_NE(ports, nullptr);
    EXPECT_EQ(ports->count(p.plugin(), true), 1u);
    EXPECT_EQ(ports->count(p.plugin(), false), 0u);
    clap_note_port_info_t info{};
    ASSERT_TRUE(ports->get(p.plugin(), 0, true, &info));
    EXPECT_EQ(info.id, 0u);
    EXPECT_EQ(info.supported_dialects, 7u);
    // MPE is the preferred dialect.
    EXPECT_EQ(info.preferred_dialect, static_cast<uint32_t>(CLAP_NOTE_DIALECT_MIDI_MPE));
    EXPECT_STREQ(info.name, "MIDI Input");
    // The only note port is input 0, so an output request or index 1 fails.
    EXPECT_FALSE(ports->get(p.plugin(), 0, false, &info));
    EXPECT_FALSE(ports->get(p.plugin(), 1, true, &info));
}

TEST(PortsExtension, EightVoices)
{
    ASSERT_NE(builtModule(), nullptr);
    PluginInstance p(*builtModule());
    const auto* voices = p.extension<clap_plugin_voice_info_t>(CLAP_EXT_VOICE_INFO);
    ASSERT_NE(voices, nullptr);
    clap_voice_info_t info{};
    ASSERT_TRUE(voices->get(p.plugin(), &info));
    EXPECT_EQ(info.voice_count, 8u);
    EXPECT_EQ(info.voice_capacity, 8u);
    EXPECT_EQ(info.flags, 0u);
    // A null info pointer is refused.
    EXPECT_FALSE(voices->get(p.plugin(), nullptr));
}

TEST(PortsExtension, Auv2OrderingIsTheHostListsOwnOrder)
{
    ASSERT_NE(builtModule(), nullptr);
    PluginInstance p(*builtModule());
    const auto* ordering =
        p.extension<clap_plugin_auv2_param_ordering_t>(CLAP_EXT_AUV2_PARAM_ORDERING);
    ASSERT_NE(ordering, nullptr);
    // 77 marks the buffer: before init, a request for zero entries succeeds and writes nothing.
    uint64_t none = 77;
    EXPECT_TRUE(ordering->get_param_ordering(p.plugin(), &none, 0)); // before init: an empty list
    EXPECT_EQ(none, 77u);

    ASSERT_TRUE(p.init());
    const uint32_t n = p.params()->count(p.plugin());
    std::vector<uint64_t> order(n, 999);
    // A buffer one entry short is refused and left untouched, and a null buffer is refused too.
    EXPECT_FALSE(ordering->get_param_ordering(p.plugin(), order.data(), n - 1));
    EXPECT_EQ(order[0], 999u);
    EXPECT_FALSE(ordering->get_param_ordering(p.plugin(), nullptr, n));
    ASSERT_TRUE(ordering->get_param_ordering(p.plugin(), order.data(), n));
    std::vector<uint64_t> expected(n);
    // The ordering must list 0, 1, ..., n-1 in ascending order.
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
}

} // namespace
