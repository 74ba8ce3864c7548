#include "synth/processor/ParamSync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/params/ParameterTree.h"
#include "synth/params/ParameterList.h"

namespace
{

// The engine's parameter set at its defaults on the main side, its audio copy,
// and the sync between them; each test plays one order of events on one thread.
class ParamSyncTest : public ::testing::Test
{
protected:
    ParamSyncTest()
    {
        for (const auto& description : makeParameterDescriptions())
        {
            const kq::Path path(description->textAt(kq::Path("name")));
            main.addDescription(path, *description);
            paths.push_back(path);
        }
        for (const kq::Path& path : paths)
            main.setFromNormalizedValue(path, kq::getParameterDefault(main, path));
        sync.init(paths, main, audio);
    }

    int index(const char* path) const { return sync.indexOf(kq::Path(path)); }
    float mainReal(const char* path) const
    {
        return main.getRealValue(kq::Path(path)).getFloatValue();
    }
    float audioReal(const char* path) const
    {
        return audio.getRealValue(kq::Path(path)).getFloatValue();
    }
    void setMain(const char* path, float real)
    {
        main.setFromRealValue(kq::Path(path), kq::Value(real));
    }

    // Both sides run until nothing is left in flight.
    void quiesce()
    {
        for (int k = 0; k < 4; ++k)
        {
            sync.syncFromMain(main);
            sync.receive();
            sync.publish();
        }
        sync.syncFromMain(main);
    }

    void expectTreesEqual()
    {
        for (const kq::Path& path : paths)
        {
            const kq::Value& m = main.getRealValue(path);
            if (m.getType() != kq::Value::kFloat && m.getType() != kq::Value::kInt) continue;
            EXPECT_EQ(m, audio.getRealValue(path)) << path.toText().getText();
            EXPECT_EQ(main.getNormalizedValue(path), audio.getNormalizedValue(path))
                << path.toText().getText();
        }
    }

    std::vector<kq::Path> paths;
    kq::ParameterTree main;
    kq::ParameterTree audio;
    kq::ParamSync sync;
};

TEST_F(ParamSyncTest, StartsEqualAndIndexesEveryParameter)
{
    ASSERT_EQ(sync.size(), 861);
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(sync.indexOf(paths[i]), static_cast<int>(i));
    EXPECT_EQ(sync.indexOf(kq::Path("osc")), -1); // an inner node, not a parameter
    EXPECT_EQ(sync.indexOf(kq::Path("no/such/param")), -1);
    EXPECT_EQ(sync.indexOf(kq::Path()), -1);
    EXPECT_FALSE(sync.setNormalizedFromAudio(-1, 0.5f));
    EXPECT_FALSE(sync.setRealFromAudio(861, 0.5f));
    expectTreesEqual();
}

TEST_F(ParamSyncTest, MainChangesReachTheAudioSideAfterSyncAndReceive)
{
    setMain("osc/index", 0.3f);
    setMain("seq/steps", 5.f); // integer values: stored as int
    sync.receive();
    EXPECT_NE(audioReal("osc/index"), 0.3f);
    sync.syncFromMain(main);
    EXPECT_NE(audioReal("osc/index"), 0.3f); // not before the audio side takes it
    sync.receive();
    EXPECT_EQ(audio.getRealValue(kq::Path("osc/index")), main.getRealValue(kq::Path("osc/index")));
    EXPECT_EQ(audio.getRealValue(kq::Path("seq/steps")), main.getRealValue(kq::Path("seq/steps")));
    EXPECT_EQ(audio.getNormalizedValue(kq::Path("osc/index")),
              main.getNormalizedValue(kq::Path("osc/index")));
}

TEST_F(ParamSyncTest, AudioSetsMatchTheTreesOwnConversions)
{
    // plain, log, zero-threshold, integer and number-list parameters, in and out of range
    const char* params[] = {"osc/index",    "filter/cutoff",        "input/glide", "seq/steps",
                            "input/voices", "input/mpe_bend_range", "out/gain",    "seq/trig"};
    const float normalized[] = {-0.5f, 0.f, 0.13f, 0.5f, 0.77f, 1.f, 1.5f};
    kq::ParameterTree reference;
    for (const kq::Path& path : paths)
        reference.addDescription(path, *main.findDescription(path));
    for (const char* p : params)
        for (float x : normalized)
        {
            const kq::Path path(p);
            ASSERT_TRUE(sync.setNormalizedFromAudio(index(p), x));
            reference.setFromNormalizedValue(path, kq::Value(x));
            EXPECT_EQ(audio.getRealValue(path), reference.getRealValue(path)) << p << " " << x;
            EXPECT_EQ(audio.getNormalizedValue(path), reference.getNormalizedValue(path))
                << p << " " << x;

            const float real = reference.getRealValue(path).getFloatValue();
            ASSERT_TRUE(sync.setRealFromAudio(index(p), real));
            reference.setFromRealValue(path, kq::Value(real));
            EXPECT_FLOAT_EQ(audio.getRealValue(path).getFloatValue(),
                            reference.getRealValue(path).getFloatValue())
                << p << " " << real;
            EXPECT_EQ(audio.getNormalizedValue(path), reference.getNormalizedValue(path))
                << p << " " << real;
        }
}

TEST_F(ParamSyncTest, AutomationReachesTheMainSide)
{
    sync.setNormalizedFromAudio(index("osc/timbre"), 0.25f);
    sync.setRealFromAudio(index("osc/index/learn/input"), 0.5f);
    sync.syncFromMain(main);
    EXPECT_NE(mainReal("osc/index/learn/input"), 0.5f); // not published yet
    sync.publish();
    sync.syncFromMain(main);
    EXPECT_FLOAT_EQ(mainReal("osc/index/learn/input"), 0.5f);
    EXPECT_EQ(main.getNormalizedValue(kq::Path("osc/timbre")), kq::Value(0.25f));
    EXPECT_EQ(main.getRealValue(kq::Path("osc/timbre")),
              audio.getRealValue(kq::Path("osc/timbre")));
    expectTreesEqual();
}

TEST_F(ParamSyncTest, ConcurrentChangesOfOneParameterConverge)
{
    // Each case is an order of: main sets M (and syncs), the audio side applies
    // waiting main changes (receive), the host automates A, the audio side publishes.
    struct Case
    {
        const char* order;
        float expected; // final value on both sides
    };
    const float m = 0.2f;
    const float a = 0.9f;
    const Case cases[] = {
        {"MRAP", a}, // main change applied, then automation: the automation stays
        {"AMRP", m}, // automation, then the main change applied: the main change stays
        {"APMR", m}, // automation published before the main change was sent
        {"AmPR", m}, // main change made but unsent while the automation comes back: the edit wins
    };
    for (const Case& c : cases)
    {
        ParamSyncTest::SetUp();
        const int i = index("osc/timbre");
        setMain("osc/timbre", 0.5f);
        quiesce();
        for (const char* s = c.order; *s; ++s)
        {
            switch (*s)
            {
            case 'M':
                setMain("osc/timbre", m);
                sync.syncFromMain(main);
                break;
            case 'm':
                setMain("osc/timbre", m);
                break;
            case 'R':
                sync.receive();
                break;
            case 'A':
                sync.setRealFromAudio(i, a);
                break;
            case 'P':
                sync.publish();
                sync.syncFromMain(main);
                break;
            }
        }
        quiesce();
        EXPECT_FLOAT_EQ(mainReal("osc/timbre"), c.expected) << c.order;
        EXPECT_FLOAT_EQ(audioReal("osc/timbre"), c.expected) << c.order;
        expectTreesEqual();
    }
}

TEST_F(ParamSyncTest, MainChangesArriveAsOneBatch)
{
    // every number changes at once (a preset load); one receive takes them all
    int changed = 0;
    for (const kq::Path& path : paths)
    {
        const kq::Value& v = main.getNormalizedValue(path);
        if (v.getType() != kq::Value::kFloat) continue;
        main.setFromNormalizedValue(path, kq::Value(v.getFloatValue() == 0.25f ? 0.75f : 0.25f));
        ++changed;
    }
    ASSERT_GT(changed, 800);
    sync.syncFromMain(main);
    sync.receive();
    expectTreesEqual();
}

TEST_F(ParamSyncTest, FullRingsDelayButLoseNothing)
{
    // main side: three full changes without the audio side taking any
    for (float x : {0.1f, 0.2f, 0.3f})
    {
        for (const kq::Path& path : paths)
            if (main.getNormalizedValue(path).getType() == kq::Value::kFloat)
                main.setFromNormalizedValue(path, kq::Value(x));
        sync.syncFromMain(main);
    }
    // audio side: three rounds of automation of everything, never drained
    sync.receive();
    for (float x : {0.6f, 0.7f, 0.8f})
    {
        for (int i = 0; i < sync.size(); ++i)
            sync.setNormalizedFromAudio(i, x);
        sync.publish();
    }
    for (int i = 0; i < sync.size(); ++i)
        sync.setNormalizedFromAudio(i, 0.85f);
    sync.publish();
    sync.publish();
    sync.publish();
    EXPECT_GT(sync.pendingAudioChanges(), 0); // the ring is full: marks kept
    quiesce();
    expectTreesEqual();
    EXPECT_EQ(main.getNormalizedValue(kq::Path("osc/index")), kq::Value(0.85f));
    EXPECT_EQ(sync.pendingAudioChanges(), 0);
}

// The sync looks at the main tree only when the tree counted a write since its
// last look, and every way of writing it is counted: each write arrives. A value
// slipped in without being counted is not looked for until a counted write
// comes; then every difference goes, that value among them.
TEST_F(ParamSyncTest, EveryCountedWriteArrivesAndAnUnwrittenTreeIsNotLookedAt)
{
    struct Writer
    {
        const char* what;
        const char* path;
        void (*write)(kq::ParameterTree& tree, const kq::Path& path);
    };
    const Writer writers[] = {
        {"real value", "osc/index",
         [](kq::ParameterTree& t, const kq::Path& p) { t.setFromRealValue(p, kq::Value(0.3f)); }},
        {"normalized value", "filter/q",
         [](kq::ParameterTree& t, const kq::Path& p)
         { t.setFromNormalizedValue(p, kq::Value(0.25f)); }},
        {"value tree", "seq/steps",
         [](kq::ParameterTree& t, const kq::Path& p)
         {
             kq::PropertyTree values;
             values.setProperty(p, kq::Value(5.f));
             t.setFromValueTree(values);
         }},
        {"stored pair", "out/gain",
         [](kq::ParameterTree& t, const kq::Path& p)
         { t.storeValues(p, kq::Value(-12.f), kq::Value(0.8f)); }},
    };
    for (const Writer& w : writers)
    {
        SCOPED_TRACE(w.what);
        w.write(main, kq::Path(w.path));
        sync.syncFromMain(main);
        sync.receive();
        EXPECT_EQ(audio.getRealValue(kq::Path(w.path)), main.getRealValue(kq::Path(w.path)));
        EXPECT_EQ(audio.getNormalizedValue(kq::Path(w.path)),
                  main.getNormalizedValue(kq::Path(w.path)));
    }

    main.realValueNode(kq::Path("lfo/freq")) = kq::Value(7.f);
    sync.syncFromMain(main);
    sync.receive();
    EXPECT_NE(audioReal("lfo/freq"), 7.f);
    setMain("osc/index", 0.4f);
    sync.syncFromMain(main);
    sync.receive();
    EXPECT_EQ(audioReal("lfo/freq"), 7.f);
    EXPECT_EQ(audioReal("osc/index"), 0.4f);
}

TEST_F(ParamSyncTest, NonNumbersStayOnTheMainSide)
{
    main.setFromRealValue(kq::Path("scale_file"), kq::Value("other.scl"));
    setMain("osc/index", 0.4f);
    quiesce();
    EXPECT_EQ(main.getRealValue(kq::Path("scale_file")), kq::Value("other.scl"));
    EXPECT_EQ(audio.getRealValue(kq::Path("scale_file")), kq::Value("12-equal.scl"));
    EXPECT_FLOAT_EQ(audioReal("osc/index"), 0.4f);
    // a NaN is sent once, not on every sync
    setMain("osc/timbre", std::nanf(""));
    sync.syncFromMain(main);
    sync.receive();
    EXPECT_EQ(sync.pendingAudioChanges(), 1); // arrived, acknowledgement waiting
    sync.publish();
    sync.syncFromMain(main);
    EXPECT_TRUE(std::isnan(mainReal("osc/timbre")));
    sync.receive();
    EXPECT_EQ(sync.pendingAudioChanges(), 0); // nothing was sent again
}

} // namespace
