/*
 * Tests a watcher that decides when the host must be told that a saved value changed. The fixture
 * builds a parameter tree with three kinds of value, gives each a value, and points the watch at
 * it with a predicate that names the host parameters. look compares the tree with what the watch
 * last took and returns whether to tell the host. adopt takes the tree as it stands without
 * telling. setGestureOpen groups changes into one. Every scenario zeroes the tree, closes any
 * gesture and adopts before it starts, so no scenario inherits a pending run from the one before.
 */
#include "plugin/StateChangeWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/values/PropertyTree.h"

namespace
{

using kq::Path;
using kq::Value;

// "host/a" is a host parameter, "saved/b" a persistent value the host cannot
// see, "live/c" a value that is not saved.
class StateChangeWatchTest : public ::testing::Test
{
protected:
    StateChangeWatchTest()
    {
        // host/a has only a range, so it is persistent; only the predicate given to watch keeps it
        // unwatched.
        tree.addDescription(Path("host/a"), kq::makeValueTree({{"range", Value({0.f, 10.f})}}));
        tree.addDescription(Path("saved/b"),
                            kq::makeValueTree({{"range", Value({0.f, 10.f})}, {"automatable", 0}}));
        // persistent 0 keeps live/c out of the watch however often it changes.
        tree.addDescription(Path("live/c"),
                            kq::makeValueTree({{"range", Value({0.f, 10.f})}, {"persistent", 0}}));
        // Each path holds a value before watch is called, so every path the watch might pick has a
        // value to compare.
        for (const char* p : {"host/a", "saved/b", "live/c"})
            tree.setFromRealValue(Path(p), Value(0.f));
        // The predicate answers true for the paths the host sees as parameters; the host already
        // hears of those, so the watch leaves them out.
        watch.watch(tree, [](const Path& path) { return path == Path("host/a"); });
    }

    kq::ParameterTree tree;
    StateChangeWatch watch;
};

TEST_F(StateChangeWatchTest, WatchesThePersistentValuesThatAreNoHostParameters)
{
    // Only saved/b is counted: host/a is excluded by the predicate and live/c by being unsaved.
    EXPECT_EQ(watch.watchedCount(), 1u);
}

// One look after each step's writes; whether the host is told then.
struct Step
{
    std::vector<std::pair<const char*, float>> writes;
    // What is done to the watch after the step's writes and before its look.
    enum Gesture
    {
        kKeep,
        kBegin,
        kEnd,
        kAdopt, // a state the host loaded, taken after the writes
    } gesture;
    bool told;
};

struct Scenario
{
    const char* name;
    std::vector<Step> steps;
};

TEST_F(StateChangeWatchTest, EachChangeOfASavedValueIsToldOnce)
{
    // The run scenario traced: look 0 sees 0 to 1 after a quiet baseline and tells; looks 1 and 2
    // see changes in consecutive looks and stay silent; look 3 sees nothing, which ends the run;
    // look 4 sees 3 to 4 and tells again. Changed and back before a look compares equal, because
    // only the value at look time counts.
    const Scenario scenarios[] = {
        {"a saved value changed", {{{{"saved/b", 1.f}}, Step::kKeep, true}}},
        {"host parameter and unsaved value",
         {{{{"host/a", 3.f}, {"live/c", 4.f}}, Step::kKeep, false}}},
        {"the same value written again", {{{{"saved/b", 0.f}}, Step::kKeep, false}}},
        {"changed and back before a look",
         {{{{"saved/b", 1.f}, {"saved/b", 0.f}}, Step::kKeep, false}}},
        {"changes in consecutive looks are one; after a quiet look, another",
         {{{{"saved/b", 1.f}}, Step::kKeep, true},
          {{{"saved/b", 2.f}}, Step::kKeep, false},
          {{{"saved/b", 3.f}}, Step::kKeep, false},
          {{}, Step::kKeep, false},
          {{{"saved/b", 4.f}}, Step::kKeep, true}}},
        {"a gesture is one change, its pauses and final value included",
         {{{{"saved/b", 1.f}}, Step::kBegin, true},
          {{}, Step::kKeep, false},
          {{{"saved/b", 2.f}}, Step::kKeep, false},
          {{{"saved/b", 3.f}}, Step::kEnd, false},
          {{}, Step::kKeep, false},
          {{{"saved/b", 4.f}}, Step::kKeep, true}}},
        {"a host parameter's gesture tells nothing",
         {{{{"host/a", 1.f}}, Step::kBegin, false}, {{{"host/a", 2.f}}, Step::kEnd, false}}},
        {"a loaded state is taken without a word; it ends a run",
         {{{{"saved/b", 1.f}}, Step::kKeep, true},
          {{{"saved/b", 5.f}}, Step::kAdopt, false},
          {{}, Step::kKeep, false},
          {{{"saved/b", 6.f}}, Step::kKeep, true}}},
    };
    for (const Scenario& s : scenarios)
    {
        SCOPED_TRACE(s.name);
        // Zeroing, closing the gesture and adopting make the zero tree the baseline with no run
        // open, without telling.
        for (const char* p : {"host/a", "saved/b", "live/c"})
            tree.setFromRealValue(Path(p), Value(0.f));
        watch.setGestureOpen(false);
        watch.adopt(tree);
        for (size_t i = 0; i < s.steps.size(); ++i)
        {
            const Step& step = s.steps[i];
            for (const auto& [path, value] : step.writes)
                tree.setFromRealValue(Path(path), Value(value));
            if (step.gesture == Step::kBegin) watch.setGestureOpen(true);
            if (step.gesture == Step::kEnd) watch.setGestureOpen(false);
            // Adopting after the writes makes them the baseline, so the look that follows sees no
            // difference and the run is over.
            if (step.gesture == Step::kAdopt) watch.adopt(tree);
            EXPECT_EQ(watch.look(tree), step.told) << "look " << i;
        }
    }
}

TEST_F(StateChangeWatchTest, TextAndBlobValuesCompareByContent)
{
    // Both new paths are persistent and not named by the predicate, so a new watch call picks them
    // up.
    tree.addDescription(Path("scale_file"), kq::makeValueTree({{"automatable", 0}}));
    tree.addDescription(Path("matrix"), kq::makeValueTree({{"automatable", 0}}));
    std::vector<uint8_t> bytes(512, 0);
    tree.setFromRealValue(Path("scale_file"), Value("12-equal.scl"));
    tree.setFromRealValue(Path("matrix"), Value(bytes.data(), bytes.size()));
    // watch is called again so the new paths join; the count is saved/b plus the two new ones.
    watch.watch(tree, [](const Path& path) { return path == Path("host/a"); });
    EXPECT_EQ(watch.watchedCount(), 3u);

    tree.setFromRealValue(Path("scale_file"), Value("12-equal.scl"));
    tree.setFromRealValue(Path("matrix"), Value(bytes.data(), bytes.size()));
    // Freshly built text and blob values equal to the old ones give no change, so comparison is by
    // content.
    EXPECT_FALSE(watch.look(tree)) << "the same text and bytes again";

    // One byte of 512 goes from 0 to 1; the next look tells, and the look after it, with nothing
    // new, stays silent.
    bytes[300] = 1;
    tree.setFromRealValue(Path("matrix"), Value(bytes.data(), bytes.size()));
    EXPECT_TRUE(watch.look(tree)) << "one bit of the matrix";
    EXPECT_FALSE(watch.look(tree));
    tree.setFromRealValue(Path("scale_file"), Value("19-equal.scl"));
    EXPECT_TRUE(watch.look(tree)) << "another scale";
}

} // namespace
