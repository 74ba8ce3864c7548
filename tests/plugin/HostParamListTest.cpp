// The host parameter list: which parameters the host sees, their ids, their
// order, their module texts, collisions, and the host-value conversions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/params/ParameterTree.h"
#include "core/values/PropertyTree.h"
#include "plugin/HostParamList.h"
#include "synth/engine/RodezEruvi.h"

namespace
{

// One call to the build's log callback, kept with the severity exactly as passed; the collision
// test expects 3.
struct Logged
{
    int severity;
    std::string text;
};

class HostParamListFixture : public ::testing::Test
{
protected:
    // The description's own "name" entry gives the path it is registered under, so every call must
    // include a name pair.
    void add(std::initializer_list<kq::NamedValue> values)
    {
        const kq::PropertyTree d = kq::makeValueTree(values);
        static const kq::Path kName("name");
        tree.addDescription(kq::Path(d.textAt(kName)), d);
    }

    // The index lookup answers -1 for every path, because these trees have no engine behind them.
    // Log messages are appended in order, so tests can check their count, severity and text.
    void build()
    {
        list.build(
            tree, [](const kq::Path&) { return -1; },
            [this](int severity, const std::string& text) {
                log.push_back({severity, text});
            });
    }

    // Each entry path is joined with '/' and copied by pointer and byte length, so the strings
    // follow list order exactly.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const HostParam& p : list.entries())
        {
            const kq::Text t = p.path.toText('/');
            out.emplace_back(t.getText(), t.lengthInBytes());
        }
        return out;
    }

    // The tree is filled by add() and must be complete before build() reads it.
    kq::ParameterTree tree;
    HostParamList list;
    std::vector<Logged> log;
};

TEST(HostParamId, Fnv1a32OfThePathWithBit31Cleared)
{
    // FNV-1a of "osc/index" is 0x9f8442bf; bit 31 cleared gives 0x1f8442bf.
    EXPECT_EQ(hostParamId("osc/index"), 0x1f8442bfu);
    // Empty text: the offset basis 0x811c9dc5 with bit 31 cleared.
    EXPECT_EQ(hostParamId(""), 0x011c9dc5u);
    // Bytes are taken unsigned: a byte above 0x7f differs from its sign-extended form.
    EXPECT_EQ(hostParamId("\xc3\xa9"),
              ((((0x811c9dc5u ^ 0xc3u) * 0x01000193u) ^ 0xa9u) * 0x01000193u) & 0x7fffffffu);
}

TEST(HostModuleGroups, TwentyGroupsInHostOrder)
{
    const std::vector<std::string> g = hostModuleGroups();
    ASSERT_EQ(g.size(), 20u);
    EXPECT_EQ(g.front(), "input");
    // Indexes 9 to 11 show the "osc/lfos" group sitting between "osc" and "gate".
    EXPECT_EQ(g[9], "osc");
    EXPECT_EQ(g[10], "osc/lfos");
    EXPECT_EQ(g[11], "gate");
    EXPECT_EQ(g.back(), "master");
}

TEST_F(HostParamListFixture, OrderByGroupThenModuleThenNaturalName)
{
    add({{"name", "gate/level"}});
    add({{"name", "osc/index"}});
    add({{"name", "osc/index/lfo/rate"}, {"host_group", "osc/lfos"}});
    add({{"name", "master/tune"}});
    add({{"name", "system/zzz"}});
    add({{"name", "aaa/zzz"}});
    add({{"name", "lonely"}});
    add({{"name", "env1/attack_p"}});
    add({{"name", "env1/attack"}});
    add({{"name", "filter/cutoff_p"}});
    add({{"name", "filter/cutoff2_p"}});
    add({{"name", "seq/value10"}});
    add({{"name", "seq/value9"}});
    add({{"name", "seq/Value9"}});
    add({{"name", "input/voices"}});
    // Natural order within a module puts "Value9" before "value9" (upper case comes first by
    // byte), "value9" before "value10" (digits compared as numbers), "attack" before "attack_p" (a
    // prefix first), and "cutoff2_p" before "cutoff_p" ('2' is below '_').
    build();
    // Unknown modules (the empty one of a one-element path, "aaa", "system")
    // follow "master" in byte order of their module texts.
    EXPECT_EQ(names(), (std::vector<std::string>{
                           "input/voices", "seq/Value9", "seq/value9", "seq/value10", "env1/attack",
                           "env1/attack_p", "osc/index", "osc/index/lfo/rate", "gate/level",
                           "filter/cutoff2_p", "filter/cutoff_p", "master/tune", "lonely",
                           "aaa/zzz", "system/zzz"}));
    // Entry 7 is "osc/index/lfo/rate": its module comes from its host_group entry, not from its
    // path, which is why it follows "osc/index".
    EXPECT_EQ(list[7].module, "osc/lfos");
    // Entry 12 is "lonely", whose one-element path gives the empty module.
    EXPECT_EQ(list[12].module, "");
    EXPECT_EQ(list[13].module, "aaa");
    // None of these names share an id, so nothing is logged.
    EXPECT_TRUE(log.empty());
}

TEST_F(HostParamListFixture, OnlyAutomatablePersistentNonViewParameters)
{
    add({{"name", "a/seen"}});
    add({{"name", "a/view"}, {"view_param", 1}});
    add({{"name", "a/volatile"}, {"persistent", 0}});
    add({{"name", "a/fixed"}, {"automatable", 0}});
    build();
    EXPECT_EQ(names(), std::vector<std::string>{"a/seen"});
    // Only whole paths of kept entries match: the prefix "a", the longer "a/seen/deeper" and the
    // three filtered parameters all give -1.
    EXPECT_EQ(list.indexOfPath(kq::Path("a/seen")), 0);
    for (const char* p : {"a/view", "a/volatile", "a/fixed", "a", "a/seen/deeper", "b/c"})
        EXPECT_EQ(list.indexOfPath(kq::Path(p)), -1) << p;
    // find() returns a pointer into the list itself; a parameter that was filtered out has no
    // entry, so its id gives nullptr.
    EXPECT_EQ(list.find(hostParamId("a/seen")), &list[0]);
    EXPECT_EQ(list.find(hostParamId("a/view")), nullptr);
}

TEST_F(HostParamListFixture, HostNormalizedForLogAndBisquareButNeverForLists)
{
    add({{"name", "m/log"}, {"log", 1}, {"range", {1.f, 100.f}}});
    add({{"name", "m/bisquare"}, {"bisquare", 1}, {"units", "dB"}});
    add({{"name", "m/list_log"}, {"units", "list"}, {"listitems", "a/b"}, {"log", 1}});
    add({{"name", "m/linear"}, {"range", {0.f, 11.f}}});
    add({{"name", "m/log_off"}, {"log", 0}});
    build();
    // The path must be in the list; the index is used without a check.
    auto normalized = [this](const char* path)
    { return list[static_cast<size_t>(list.indexOfPath(kq::Path(path)))].hostNormalized; };
    EXPECT_TRUE(normalized("m/log"));
    EXPECT_TRUE(normalized("m/bisquare"));
    // The "list" units win over log 1, so a list is never host-normalized; a range alone or log 0
    // leaves the flag false too.
    EXPECT_FALSE(normalized("m/list_log"));
    EXPECT_FALSE(normalized("m/linear"));
    EXPECT_FALSE(normalized("m/log_off"));
}

TEST_F(HostParamListFixture, ACollidingIdKeepsTheFirstInHostOrderAndLogsTheOther)
{
    // Found by search: both names hash to 0x3f60f3c9 once bit 31 is cleared.
    ASSERT_EQ(hostParamId("zz/p40841"), hostParamId("zz/p417180"));
    add({{"name", "zz/p417180"}});
    add({{"name", "zz/p40841"}});
    add({{"name", "zz/other"}});
    build();
    // "zz/p417180" was added first, but "zz/p40841" sorts before it because 40841 is the smaller
    // number, so it is the one kept. "zz/other" sorts before both because 'o' is below 'p'.
    EXPECT_EQ(names(), (std::vector<std::string>{"zz/other", "zz/p40841"}));
    // The shared id finds the kept entry, which is now at index 1.
    EXPECT_EQ(list.find(hostParamId("zz/p417180")), &list[1]);
    EXPECT_EQ(list.indexOfPath(kq::Path("zz/p417180")), -1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].severity, 3);
    // The message names the dropped path first, then the kept one.
    EXPECT_EQ(log[0].text, "host param ID collision: zz/p417180 and zz/p40841");
}

TEST_F(HostParamListFixture, HostValueConversions)
{
    add({{"name", "m/log"}, {"log", 1}, {"range", {1.f, 100.f}}});
    add({{"name", "m/list"}, {"units", "list"}, {"listitems", "off/on/auto"}});
    add({{"name", "m/numbers"},
         {"units", "list"},
         {"listitems", "1/2/4/8"},
         {"use_list_values_as_int", 1}});
    add({{"name", "m/plain"}, {"range", {0.f, 11.f}}});
    build();
    auto param = [this](const char* path) -> const HostParam&
    { return list[static_cast<size_t>(list.indexOfPath(kq::Path(path)))]; };

    // log over (1, 100): real = 1 * 100^x, so x = 0.5 is 10
    EXPECT_NEAR(hostValueToReal(param("m/log"), tree, 0.5), 10., 1e-4);
    EXPECT_NEAR(hostValueToReal(param("m/log"), tree, 7.), 100., 1e-3); // clamped to 1
    EXPECT_NEAR(hostValueToReal(param("m/log"), tree, -1.), 1., 1e-6);  // clamped to 0
    // This is the inverse of the log mapping: log base 100 of 10 is 0.5.
    EXPECT_NEAR(realToHostValue(param("m/log"), tree, 10.), 0.5, 1e-6);
    // A real value above the range maps to exactly 1.
    EXPECT_EQ(realToHostValue(param("m/log"), tree, 1e6), 1.);

    // plain lists give the item index, plain parameters their value, both kept in range
    const double inf = HUGE_VAL, nan = std::nan("");
    // Lists round the host value to the nearest index, with half rounding up, so 1.4 gives 1 and
    // 1.5 gives 2, and clamp it to 0..2. Plain parameters clamp to 0..11. NaN gives 0 for both.
    const double plainCases[][3] = {// host value, list index, plain real value
                                    {2., 2., 2.},     {1.4, 1., 1.4},  {1.5, 2., 1.5},
                                    {20., 2., 11.},   {-3., 0., 0.},   {inf, 2., 11.},
                                    {-inf, 0., 0.},   {nan, 0., 0.},   {1e300, 2., 11.}};
    for (const auto& c : plainCases)
    {
        EXPECT_EQ(hostValueToReal(param("m/list"), tree, c[0]), c[1]) << c[0];
        EXPECT_EQ(hostValueToReal(param("m/plain"), tree, c[0]), c[2]) << c[0];
    }
    // A plain parameter's real value is passed to the host unchanged, even when it is outside the
    // range.
    EXPECT_EQ(realToHostValue(param("m/plain"), tree, -3.), -3.);
    // Items are split on '/'.
    EXPECT_EQ(param("m/list").listItems, (std::vector<std::string>{"off", "on", "auto"}));

    // a list of numbers: the host sees the item index, the engine the item's number
    const HostParam& numbers = param("m/numbers");
    // With use_list_values_as_int set, each item is also parsed as a number.
    EXPECT_EQ(numbers.itemNumbers, (std::vector<float>{1.f, 2.f, 4.f, 8.f}));
    // The host value is rounded and clamped to an index, then mapped to that item's number: 2.5
    // gives index 3 and so 8, 1.49 gives 1 and so 2, -3 gives 0 and so 1, 99 gives 3 and so 8.
    const double cases[][2] = {{0., 1.},  {1., 2.},   {2., 4.},  {3., 8.},
                               {2.5, 8.}, {1.49, 2.}, {-3., 1.}, {99., 8.}};
    for (const auto& c : cases)
        EXPECT_EQ(hostValueToReal(numbers, tree, c[0]), c[1]) << c[0];
    EXPECT_EQ(realToHostValue(numbers, tree, 4.), 2.);
    // 5 lies between 4 (index 2) and 8 (index 3) and is nearer 4. 100 is nearest 8, at index 3.
    EXPECT_EQ(realToHostValue(numbers, tree, 5.), 2.); // no such item: the nearest
    EXPECT_EQ(realToHostValue(numbers, tree, 100.), 3.);
}

TEST(HostParamListEngine, TheEngineListIsOrderedWithUniqueStableIds)
{
    RodezEruvi engine;
    HostParamList list;
    std::vector<std::string> errors;
    list.build(
        engine.params, [&engine](const kq::Path& p) { return engine.paramIndex(p); },
        [&errors](int, const std::string& text) { errors.push_back(text); });
    // The streamed message is evaluated only when the expectation fails, so front() is read only
    // when errors is not empty.
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_GT(list.size(), 100u);

    const std::vector<std::string> groups = hostModuleGroups();
    std::set<uint32_t> ids;
    // Each entry's id must equal the hash of its path, have bit 31 clear and be unique (set insert
    // fails on a repeat). Each entry must also map to an engine index and find itself again
    // through indexOfPath.
    for (size_t i = 0; i < list.size(); ++i)
    {
        const HostParam& p = list[i];
        const kq::Text name = p.path.toText('/');
        EXPECT_EQ(p.id, hostParamId(std::string_view(name.getText(), name.lengthInBytes())));
        EXPECT_EQ(p.id & 0x80000000u, 0u);
        EXPECT_TRUE(ids.insert(p.id).second);
        EXPECT_GE(p.paramIndex, 0) << name.getText();
        EXPECT_EQ(list.indexOfPath(p.path), static_cast<int>(i));
        if (i > 0)
        {
            HostParamSortEntry a, b;
            a.module = list[i - 1].module;
            b.module = p.module;
            // A module that is not in the group list gets groups.size() as its group, so unknown
            // modules sort after every known one.
            auto groupOf = [&groups](const std::string& m) {
                return static_cast<int64_t>(std::find(groups.begin(), groups.end(), m) -
                                            groups.begin());
            };
            a.group = groupOf(a.module);
            b.group = groupOf(b.module);
            const kq::Text an = list[i - 1].path.toText('/');
            a.name = an.getText();
            b.name = name.getText();
            // Equal neighbours are allowed; only a pair that is strictly out of order fails.
            EXPECT_FALSE(hostParamLess(b, a)) << a.name << " before " << b.name;
        }
    }
    // pinned: the host sees these under these ids in every project
    const HostParam* index = list.find(0x1f8442bfu);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->path, kq::Path("osc/index"));
    EXPECT_EQ(index->module, "osc");
    EXPECT_FALSE(index->hostNormalized);
    EXPECT_EQ(list[0].module, "input");
    const int voices = list.indexOfPath(kq::Path("input/voices"));
    ASSERT_GE(voices, 0);
    EXPECT_EQ(list[static_cast<size_t>(voices)].itemNumbers.size(), 8u);
    // These engine parameters must not reach the host list.
    for (const char* hidden :
         {"input/protocol", "view_size", "current_patch", "patcher_matrix", "scale_file"})
        EXPECT_EQ(list.indexOfPath(kq::Path(hidden)), -1) << hidden;
}

} // namespace
