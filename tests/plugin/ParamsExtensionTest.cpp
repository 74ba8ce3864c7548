// "clap.params" through the built plug-in: info, values, texts and flush.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "tests/plugin/PluginTestSupport.h"

namespace
{

using plugintest::builtModule;
using testhost::InputEvents;
using testhost::OutputEvents;
using testhost::PluginInstance;

class ParamsFixture : public ::testing::Test
{
protected:
    // Each test gets a freshly created and initialised instance. A null module, a failed init or a
    // missing params extension stops the test here, so the helpers below can assume p and params
    // are set.
    void SetUp() override
    {
        ASSERT_NE(builtModule(), nullptr);
        p = std::make_unique<PluginInstance>(*builtModule());
        ASSERT_TRUE(p->init());
        params = p->params();
        ASSERT_NE(params, nullptr);
    }

    // Searches every index for an exact name match and returns the first hit. On no match it
    // records a non-fatal failure and returns whatever out last held, so a misspelt name fails the
    // test without aborting it.
    clap_param_info_t info(const char* name)
    {
        clap_param_info_t out{};
        const uint32_t n = params->count(p->plugin());
        for (uint32_t i = 0; i < n; ++i)
            if (params->get_info(p->plugin(), i, &out) && std::strcmp(out.name, name) == 0)
                return out;
        ADD_FAILURE() << "no parameter " << name;
        return out;
    }

    std::string text(clap_id id, double value)
    {
        char buffer[64];
        // Pre-filling with '#' makes bytes the plug-in did not write visible. A false return
        // becomes "<false>", which differs from every real display text.
        std::memset(buffer, '#', sizeof buffer);
        if (!params->value_to_text(p->plugin(), id, value, buffer, sizeof buffer)) return "<false>";
        return buffer;
    }

    // The value, or NaN when text_to_value refuses.
    double fromText(clap_id id, const char* display)
    {
        double v = -999.;
        return params->text_to_value(p->plugin(), id, display, &v) ? v : std::nan("");
    }

    std::unique_ptr<PluginInstance> p;
    const clap_plugin_params_t* params{nullptr};
};

TEST_F(ParamsFixture, InfoForEveryIndexAndNoneBeyond)
{
    const uint32_t n = params->count(p->plugin());
    // The plug-in exposes more than a hundred parameters. A small count here would mean init
    // registered almost nothing.
    ASSERT_GT(n, 100u);
    std::set<clap_id> ids;
    for (uint32_t i = 0; i < n; ++i)
    {
        clap_param_info_t out{};
        ASSERT_TRUE(params->get_info(p->plugin(), i, &out)) << i;
        // set::insert reports false for an id it has already seen, so every index must carry a
        // distinct id.
        EXPECT_TRUE(ids.insert(out.id).second);
        EXPECT_EQ(out.id & 0x80000000u, 0u);
        // Only the automatable and stepped bits may be set; any other flag bit fails this check.
        EXPECT_EQ(out.flags &
                      ~static_cast<uint32_t>(CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED),
                  0u);
        EXPECT_TRUE(out.flags & CLAP_PARAM_IS_AUTOMATABLE);
        EXPECT_EQ(out.cookie, nullptr);
        EXPECT_LE(out.min_value, out.default_value) << out.name;
        EXPECT_LE(out.default_value, out.max_value) << out.name;
        // a fresh instance holds every default
        double value = 0.;
        ASSERT_TRUE(params->get_value(p->plugin(), out.id, &value));
        // The tolerance scales with the range. For osc/index (max 11) it is 1.1e-4; for normalized
        // ranges up to 1 it stays 1e-5.
        EXPECT_NEAR(value, out.default_value, 1e-5 * std::max(1., std::fabs(out.max_value)))
            << out.name;
    }
    clap_param_info_t out{};
    // Index n is one past the last valid index and must be refused, as must a null destination for
    // a valid index.
    EXPECT_FALSE(params->get_info(p->plugin(), n, &out));
    EXPECT_FALSE(params->get_info(p->plugin(), 0, nullptr));
    double v;
    // An id that names no parameter is refused, and so is a real id with a null destination.
    EXPECT_FALSE(params->get_value(p->plugin(), 0x7fffffffu, &v));
    EXPECT_FALSE(params->get_value(p->plugin(), info("osc/index").id, nullptr));
}

TEST_F(ParamsFixture, NamesArePathsAndModulesAreGroups)
{
    const clap_param_info_t index = info("osc/index");
    EXPECT_EQ(index.id, 0x1f8442bfu);
    // The module string is not simply the name's leading segments: osc/index is grouped under
    // "osc", while the lfo rate nested under it is grouped under "osc/lfos".
    EXPECT_STREQ(index.module, "osc");
    const clap_param_info_t lfo = info("osc/index/lfo/rate");
    EXPECT_STREQ(lfo.module, "osc/lfos");
}

TEST_F(ParamsFixture, ListWithTwoItems)
{
    const clap_param_info_t sync = info("osc/index/lfo/sync"); // "free/sync"
    EXPECT_EQ(sync.min_value, 0.);
    EXPECT_EQ(sync.max_value, 1.);
    EXPECT_TRUE(sync.flags & CLAP_PARAM_IS_STEPPED);
    // A list's plain value is the item index. value_to_text rounds to the nearest integer and
    // prints that item's name; 0.6 becomes 1 ("sync") and -0.4 becomes 0 ("free"). When no item
    // has that index, it falls back to three decimals.
    EXPECT_EQ(text(sync.id, 0.6), "sync");
    EXPECT_EQ(text(sync.id, 1.5), "1.500"); // nearest integer 2: no such item
    EXPECT_EQ(text(sync.id, -0.4), "free");
    EXPECT_EQ(text(sync.id, -0.5), "-0.500"); // halves go away from zero
    // Text maps back only on an exact item name, case included; the index digit "1" is not
    // accepted.
    EXPECT_EQ(fromText(sync.id, "sync"), 1.);
    EXPECT_EQ(fromText(sync.id, "free"), 0.);
    EXPECT_TRUE(std::isnan(fromText(sync.id, "1")));
    EXPECT_TRUE(std::isnan(fromText(sync.id, "Sync")));
    EXPECT_TRUE(p->host().logEntries().empty()); // an unmatched item is refused quietly
}

TEST_F(ParamsFixture, ListOfNumbersIsPresentedByItemIndex)
{
    // For a list whose items are numbers, the value is still the item index. Item "4" is value 3,
    // text "1" reads as 0, and "9" has no item and is refused.
    const clap_param_info_t voices = info("input/voices"); // "1/2/.../8", default 4
    EXPECT_EQ(voices.min_value, 0.);
    EXPECT_EQ(voices.max_value, 7.);
    EXPECT_TRUE(voices.flags & CLAP_PARAM_IS_STEPPED);
    EXPECT_EQ(voices.default_value, 3.);
    EXPECT_EQ(p->paramValue(voices.id), 3.);
    for (int i = 0; i < 8; ++i)
    {
        const std::string item = std::to_string(i + 1);
        EXPECT_EQ(text(voices.id, i), item);
        EXPECT_EQ(fromText(voices.id, item.c_str()), i);
    }
    EXPECT_TRUE(std::isnan(fromText(voices.id, "9")));
}

TEST_F(ParamsFixture, HostNormalizedParameters)
{
    // lfo/freq: log over (0.001, 220) Hz, default 1 Hz; normalized n = ln(f / 0.001) / ln(220000)
    const clap_param_info_t freq = info("lfo/freq");
    EXPECT_EQ(freq.min_value, 0.);
    EXPECT_EQ(freq.max_value, 1.);
    // For the 1 Hz default: ln(1000) / ln(220000) ≈ 6.908 / 12.301 ≈ 0.5616.
    EXPECT_NEAR(freq.default_value, std::log(1000.) / std::log(220000.), 1e-5);
    EXPECT_EQ(text(freq.id, 0.), "0.001000"); // 3 - floor(log10 0.001) = 6 places
    // Same rule at the top of the range: 3 - floor(log10 220) = 1 place, so 220 Hz prints as
    // "220.0".
    EXPECT_EQ(text(freq.id, 1.), "220.0");
    EXPECT_EQ(text(freq.id, 5.), "220.0"); // clamped to 1
    // Text is read in Hz and mapped back to a normalized value, so "1" gives the default. "
    // 2.2e2" shows that leading blanks and exponent form are accepted, with 220 Hz mapping to 1.
    EXPECT_NEAR(fromText(freq.id, "1"), freq.default_value, 1e-6);
    EXPECT_EQ(fromText(freq.id, "1000"), 1.); // clamped to [0, 1]
    // 0 Hz lies below the 0.001 Hz floor and ends at 0 after clamping.
    EXPECT_EQ(fromText(freq.id, "0"), 0.);
    EXPECT_NEAR(fromText(freq.id, "  2.2e2"), 1., 1e-6);
}

TEST_F(ParamsFixture, PlainParameters)
{
    const clap_param_info_t index = info("osc/index"); // range 0..11
    EXPECT_EQ(index.min_value, 0.);
    EXPECT_EQ(index.max_value, 11.);
    // A plain parameter has only the automatable flag. Its texts use three decimals and are never
    // clamped in either direction, so 12345 prints above max 11 and "20" reads as 20.
    EXPECT_EQ(index.flags, static_cast<uint32_t>(CLAP_PARAM_IS_AUTOMATABLE));
    EXPECT_EQ(text(index.id, 2.5), "2.500");
    EXPECT_EQ(text(index.id, 12345.), "12345.000");
    EXPECT_EQ(fromText(index.id, "20"), 20.); // not clamped
    EXPECT_EQ(fromText(index.id, " \t3"), 3.);
    EXPECT_EQ(fromText(index.id, "+1.5"), 1.5);
    EXPECT_EQ(fromText(index.id, "-1e-1"), -0.1);
    // Rejected inputs are a trailing blank, letters, empty text, a comma decimal, hex, nan, inf
    // and an exponent beyond double range. Unlike an unmatched list item, each refusal must log at
    // level 3.
    for (const char* bad : {"3 ", "abc", "", "1,5", "0x10", "nan", "inf", "1e999"})
    {
        // Clearing first ensures the logged entry came from this input and not an earlier one.
        p->host().clearLog();
        EXPECT_TRUE(std::isnan(fromText(index.id, bad))) << '"' << bad << '"';
        EXPECT_TRUE(p->host().logged(3, "paramsTextToValue: Failed to convert text to value"))
            << bad;
    }
}

TEST_F(ParamsFixture, TextsFitTheHostsBuffer)
{
    const clap_id freq = info("lfo/freq").id;
    const clap_id sync = info("osc/index/lfo/sync").id;
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // A zero size is refused before anything is written, so the first byte keeps its '#'.
    EXPECT_FALSE(params->value_to_text(p->plugin(), freq, 1., buffer, 0));
    EXPECT_EQ(buffer[0], '#'); // nothing written, not even before the buffer
    // A short buffer truncates but still succeeds: size 3 keeps two characters of "220.0" plus the
    // terminator. For sync, size 2 keeps "f" of "free".
    EXPECT_TRUE(params->value_to_text(p->plugin(), freq, 1., buffer, 3));
    EXPECT_STREQ(buffer, "22");
    EXPECT_TRUE(params->value_to_text(p->plugin(), sync, 0., buffer, 2));
    EXPECT_STREQ(buffer, "f");
    EXPECT_FALSE(params->value_to_text(p->plugin(), freq, 1., nullptr, 8));
    EXPECT_FALSE(params->value_to_text(p->plugin(), 0x7fffffffu, 1., buffer, 8));
    double v;
    EXPECT_FALSE(params->text_to_value(p->plugin(), 0x7fffffffu, "1", &v));
    EXPECT_FALSE(params->text_to_value(p->plugin(), freq, nullptr, &v));
    EXPECT_FALSE(params->text_to_value(p->plugin(), freq, "1", nullptr));
}

TEST_F(ParamsFixture, FlushWhileInactiveSetsValuesAndIgnoresOtherEvents)
{
    const clap_id index = info("osc/index").id;
    const clap_id freq = info("lfo/freq").id;
    InputEvents in;
    in.paramValue(0, index, 7.25);
    in.paramValue(0, freq, 1.);
    in.paramValue(0, index, 9., nullptr, 5); // another event space: not ours
    in.noteOn(0, 60, 1.);
    in.paramValue(0, 0x7fffffffu, 3.); // no such parameter
    in.nullEntry();
    OutputEvents out;
    params->flush(p->plugin(), in.list(), out.list());
    // index is 7.25, not 9, so the event in the other space was ignored; the note, the unknown id
    // and the null entry also left no trace. Flush while inactive emits no output events.
    EXPECT_EQ(p->paramValue(index), 7.25);
    EXPECT_NEAR(p->paramValue(freq), 1., 1e-6);
    EXPECT_EQ(out.size(), 0u);

    // A null input list is logged at level 2 and nothing is applied.
    params->flush(p->plugin(), nullptr, out.list());
    EXPECT_TRUE(p->host().logged(2, "paramsFlush called with null components"));
    params->flush(p->plugin(), in.list(), nullptr);
    // With a null output list the value is still 7.25, which holds whether or not the events were
    // applied again.
    EXPECT_EQ(p->paramValue(index), 7.25);
}

TEST_F(ParamsFixture, FlushWhileActiveReachesTheEngineAtOnce)
{
    // Activated at 48 kHz for blocks of 1 to 256 frames. The flushed value must read back at once,
    // with no process call in between.
    ASSERT_TRUE(p->activate(48000., 1, 256));
    const clap_id index = info("osc/index").id;
    InputEvents in;
    in.paramValue(0, index, 3.5);
    OutputEvents out;
    params->flush(p->plugin(), in.list(), out.list());
    EXPECT_EQ(p->paramValue(index), 3.5);
}

TEST(ParamsBeforeInit, NothingToSeeButPlainTexts)
{
    ASSERT_NE(builtModule(), nullptr);
    PluginInstance p(*builtModule());
    const clap_plugin_params_t* params = p.params();
    ASSERT_NE(params, nullptr);
    // Before init no parameter is listed, yet text conversion for the osc/index id already works
    // with plain three-decimal formatting, and "440" reads back unclamped.
    EXPECT_EQ(params->count(p.plugin()), 0u);
    char buffer[32];
    EXPECT_TRUE(params->value_to_text(p.plugin(), 0x1f8442bfu, 0.25, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "0.250");
    double v = 0.;
    EXPECT_TRUE(params->text_to_value(p.plugin(), 0x1f8442bfu, "440", &v));
    EXPECT_EQ(v, 440.);
    // Flush with both lists null still logs at level 2 on an uninitialised instance.
    params->flush(p.plugin(), nullptr, nullptr);
    EXPECT_TRUE(p.host().logged(2, "paramsFlush called with null components"));
}

} // namespace
