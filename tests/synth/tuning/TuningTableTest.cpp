/*
 * Checks TuningTable, which holds a pitch and a mapped flag for each of its kNotes notes. Pitches
 * are in octaves relative to 440 Hz, so note 69 sits at 0. fromScala builds the table from Scala
 * scale text and optional keyboard-mapping text. Each test starts from the default 12-equal table,
 * loads fixtures through readFixture and compares pitches with values worked out from cents or
 * ratios. Malformed input must return false and restore the whole 12-equal table, name and
 * description included. Further tests cover pitchAt, tunedNotePitch, tuningFiltersNote,
 * kbmNameForScale and PitchTableHandover.
 */
#include "synth/tuning/TuningTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "synth/tuning/MtsEspConnection.h"
#include "synth/tuning/NoteTuning.h"
#include "synth/tuning/PitchTableHandover.h"
#include "synth/tuning/ScalaFiles.h"
#include "tests/support/SynthTestData.h"

namespace
{

std::string readFixture(const char* name)
{
    return kq::test::readSynthTestData(name);
}

// Asserts the default state, where note n sits at (n - 69) / 12 octaves and is mapped; for example
// note 81 gives 12 / 12 = 1. ASSERT stops at the first bad note, so a broken table reports one
// index rather than kNotes failures.
void expectTwelveEqual(const TuningTable& t)
{
    EXPECT_EQ(t.name, kq::Text("12-equal"));
    EXPECT_EQ(t.description, kq::Text("The chromatic equal-tempered scale."));
    for (int n = 0; n < TuningTable::kNotes; ++n)
    {
        ASSERT_DOUBLE_EQ(t.pitch[n], (n - 69) / 12.0) << n;
        ASSERT_TRUE(t.mapped[n]) << n;
    }
}

TEST(TuningTable, TwelveEqual)
{
    TuningTable t;
    expectTwelveEqual(t);
    EXPECT_EQ(t.pitch[69], 0.0);
    EXPECT_EQ(t.pitch[81], 1.0);
    EXPECT_EQ(t.pitch[57], -1.0);
    // The lowest note is (0 - 69) / 12 = -5.75 octaves, so the formula holds at the very bottom of
    // the table.
    EXPECT_EQ(t.pitch[0], -5.75);
}

// Under the default mapping degree 0 sits on note 60 at 440 * 2^(-9/12) Hz,
// which is -0.75 octaves relative to 440 Hz.
TEST(TuningTable, ScaleInCents)
{
    TuningTable t;
    ASSERT_TRUE(t.fromScala(readFixture("five-cents.scl"), ""));
    EXPECT_EQ(t.description, kq::Text("An uneven five-note scale in cents"));
    const struct
    {
        int note;
        double cents; // above note 60
    } cases[] = {{60, 0},    {61, 120},  {62, 270},        {63, 540},   {64, 670},
                 {65, 1200}, {66, 1320}, {59, 670 - 1200}, {55, -1200}, {50, -2400}};
    // Each expected pitch is -0.75 for note 60 plus cents / 1200. Note 65, at 1200 cents, is one
    // period up, so the five degrees repeat every five keys. Note 59 is therefore degree 670 a
    // period down, and notes 55 and 50 are one and two periods below note 60.
    for (const auto& c : cases)
        EXPECT_NEAR(t.pitch[c.note], -0.75 + c.cents / 1200, 1e-12) << c.note;
    for (bool m : t.mapped)
        EXPECT_TRUE(m);
}

TEST(TuningTable, ScaleInRatiosWithCrLfLineEnds)
{
    const std::string scl = readFixture("just-major.scl");
    // Makes sure the fixture really has CR LF line ends, so the test cannot pass silently if the
    // file is saved with plain newlines.
    ASSERT_NE(scl.find("\r\n"), std::string::npos);
    TuningTable t;
    ASSERT_TRUE(t.fromScala(scl, ""));
    EXPECT_EQ(t.description, kq::Text("Just intonation major scale"));
    const double ratios[] = {1, 9.0 / 8, 5.0 / 4, 4.0 / 3, 3.0 / 2, 5.0 / 3, 15.0 / 8, 2};
    // Note 60 + d sits at -0.75 + log2(ratio). Note 53 + d, seven keys lower, is the same degree
    // one period down, hence -1.75. At d = 7 both agree: -1.75 + log2(2) = -0.75.
    for (int d = 0; d < 8; ++d)
    {
        EXPECT_NEAR(t.pitch[60 + d], -0.75 + std::log2(ratios[d]), 1e-12) << d;
        EXPECT_NEAR(t.pitch[53 + d], -1.75 + std::log2(ratios[d]), 1e-12) << d;
    }
}

// white-keys.kbm: a 12-key pattern from note 60 playing the seven degrees on
// the white keys, black keys unmapped, note 69 (degree 5, 5/3) at 440 Hz. So
// note 60 is 440 * 3/5 = 264 Hz.
TEST(TuningTable, KeyboardMappingWithUnmappedKeys)
{
    TuningTable t;
    ASSERT_TRUE(t.fromScala(readFixture("just-major.scl"), readFixture("white-keys.kbm")));
    const struct
    {
        int note;
        double hz;
    } white[] = {{60, 264}, {62, 297}, {64, 330}, {65, 352}, {67, 396},  {69, 440},
                 {71, 495}, {72, 528}, {48, 132}, {81, 880}, {59, 247.5}};
    for (const auto& w : white)
    {
        // log2(hz / 440) turns each frequency into octaves from 440 Hz. For example, note 59 at
        // 247.5 Hz is degree 15/8 an octave below 264, because 264 * 15/8 / 2 = 247.5.
        EXPECT_NEAR(t.pitch[w.note], std::log2(w.hz / 440), 1e-12) << w.note;
        EXPECT_TRUE(t.mapped[w.note]) << w.note;
    }
    for (int black : {61, 63, 66, 68, 70, 73, 49})
    {
        EXPECT_FALSE(t.mapped[black]) << black;
        // an unmapped note lies halfway between its mapped neighbours
        EXPECT_NEAR(t.pitch[black], 0.5 * (t.pitch[black - 1] + t.pitch[black + 1]), 1e-12)
            << black;
    }
    // No entry may be infinite or NaN, wherever it lies in the table.
    for (int n = 0; n < TuningTable::kNotes; ++n)
        ASSERT_TRUE(std::isfinite(t.pitch[n])) << n;

    // with the MTS-ESP switch off unmapped notes are filtered and never start a voice
    MtsEspConnection none{kq::MtsEspLibrary()};
    // Note 61 is unmapped, so it is filtered. Notes 256 and -1 lie outside the table and are
    // filtered too, while the mapped note 60 passes.
    EXPECT_TRUE(tuningFiltersNote(t, none, false, false, 61, 1));
    EXPECT_FALSE(tuningFiltersNote(t, none, false, false, 60, 1));
    EXPECT_TRUE(tuningFiltersNote(t, none, false, false, 256, 1));
    EXPECT_TRUE(tuningFiltersNote(t, none, false, false, -1, 1));
}

// Each case first loads a valid scale and then feeds a broken scale or mapping. The failed load
// must return to 12-equal rather than keep the earlier five-note scale or a half-built table.
TEST(TuningTable, MalformedFilesFallBackToTwelveEqual)
{
    const struct
    {
        const char* scl;
        const char* kbm; // null: no mapping
    } cases[] = {
        {"malformed-short-count.scl", nullptr},
        {"malformed-zero-ratio.scl", nullptr},
        {"malformed-word.scl", nullptr},
        {"malformed-short-count.scl", "white-keys.kbm"},
        {"just-major.scl", "malformed-short-header.kbm"},
        {"just-major.scl", "malformed-bad-entry.kbm"},
        {"just-major.scl", "malformed-unmapped-reference.kbm"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.scl) + " " + (c.kbm ? c.kbm : "-"));
        TuningTable t;
        ASSERT_TRUE(t.fromScala(readFixture("five-cents.scl"), "")); // a previous scale is replaced
        EXPECT_FALSE(t.fromScala(readFixture(c.scl), c.kbm ? readFixture(c.kbm) : std::string()));
        expectTwelveEqual(t);
    }
}

TEST(TuningTable, MalformedTextFallsBackToTwelveEqual)
{
    // One byte over kMaxScalaTextBytes; it is refused just like empty text, blank lines only, or
    // NUL bytes.
    const std::string absurd(kq::kMaxScalaTextBytes + 1, '1');
    for (const std::string& scl :
         {std::string(), std::string("\r\n\r\n"), std::string("\0\0\0", 3), absurd})
    {
        TuningTable t;
        EXPECT_FALSE(t.fromScala(scl, ""));
        expectTwelveEqual(t);
    }
    TuningTable t;
    // A mapping of whitespace alone does not count as absent: it is parsed, fails, and the whole
    // load falls back.
    EXPECT_FALSE(t.fromScala(readFixture("just-major.scl"), " \n")); // not empty, so parsed
    expectTwelveEqual(t);
}

TEST(TuningTable, PitchAtInterpolatesAndClamps)
{
    TuningTable t;
    ASSERT_TRUE(t.fromScala(readFixture("five-cents.scl"), ""));
    // Fractional notes interpolate linearly between their neighbours. Arguments past either end,
    // infinities included, clamp to pitch[0] or pitch[255], and NaN gives 0.
    EXPECT_DOUBLE_EQ(t.pitchAt(60.5), 0.5 * (t.pitch[60] + t.pitch[61]));
    EXPECT_DOUBLE_EQ(t.pitchAt(62.25), t.pitch[62] + 0.25 * (t.pitch[63] - t.pitch[62]));
    EXPECT_DOUBLE_EQ(t.pitchAt(64), t.pitch[64]);
    EXPECT_EQ(t.pitchAt(300), t.pitch[255]);
    EXPECT_EQ(t.pitchAt(255), t.pitch[255]);
    EXPECT_EQ(t.pitchAt(std::numeric_limits<double>::infinity()), t.pitch[255]);
    EXPECT_EQ(t.pitchAt(-3), t.pitch[0]);
    EXPECT_EQ(t.pitchAt(-std::numeric_limits<double>::infinity()), t.pitch[0]);
    EXPECT_EQ(t.pitchAt(std::nan("")), 0.0);
}

TEST(TuningTable, PitchWithoutMtsEspMasterFollowsTheSwitch)
{
    TuningTable t;
    ASSERT_TRUE(t.fromScala(readFixture("five-cents.scl"), ""));
    MtsEspConnection none{kq::MtsEspLibrary()};
    // With the switch off, the loaded table is used.
    EXPECT_DOUBLE_EQ(tunedNotePitch(t, none, false, 61.0, -1), t.pitch[61]);
    // switch on without a master: equal temperament, no retuning
    EXPECT_DOUBLE_EQ(tunedNotePitch(t, none, true, 61.0, -1), (61.0 - 69) / 12);
    EXPECT_EQ(tunedNotePitch(t, none, true, std::nan(""), -1), 0.0);
    EXPECT_FALSE(tuningFiltersNote(t, none, true, false, 61, 1));
}

// Only a lower-case .scl suffix after a non-empty stem becomes .kbm. A bare .scl, other letter
// cases, or a different suffix all give an empty name.
TEST(TuningTable, KbmNameForScale)
{
    const struct
    {
        const char* scale;
        const char* kbm;
    } cases[] = {
        {"a.scl", "a.kbm"},
        {"folder/name.scl", "folder/name.kbm"},
        {"x.scl.scl", "x.scl.kbm"},
        {".scl", ""},
        {"scl", ""},
        {"", ""},
        {"a.SCL", ""},
        {"a.Scl", ""},
        {"a.scl.txt", ""},
        {"a.kbm", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kbmNameForScale(kq::Text(c.scale)), kq::Text(c.kbm)) << c.scale;
}

// Every pitch equals value and every note is unmapped, so a single entry shows which table arrived
// and that it differs from the default.
TuningTable tableOfConstantPitch(double value)
{
    TuningTable t;
    t.pitch.fill(value);
    t.mapped.fill(false);
    return t;
}

TEST(PitchTableHandover, NothingWaitsAtStart)
{
    // With nothing published, take returns false and leaves its argument as it was.
    PitchTableHandover handover;
    TuningTable live;
    EXPECT_FALSE(handover.take(live));
    expectTwelveEqual(live);
}

TEST(PitchTableHandover, TwoHandOversBeforeOneReadDeliverTheSecond)
{
    PitchTableHandover handover;
    TuningTable live;
    // Both publishes happen before any take, so the second replaces the first.
    handover.publish(tableOfConstantPitch(1.0));
    handover.publish(tableOfConstantPitch(2.0));
    ASSERT_TRUE(handover.take(live));
    EXPECT_EQ(live.pitch[0], 2.0);
    EXPECT_EQ(live.pitch[255], 2.0);
    EXPECT_FALSE(live.mapped[100]);
    EXPECT_EQ(live.name, kq::Text("12-equal")); // only pitches and flags travel

    EXPECT_FALSE(handover.take(live)); // the first table is never delivered
    EXPECT_EQ(live.pitch[0], 2.0);

    // many rounds: every block is reused without mixing
    for (int k = 3; k < 20; ++k)
    {
        handover.publish(tableOfConstantPitch(k));
        // Every third round publishes twice, so take must still return the newer table, k + 0.5,
        // and never the one before it.
        if (k % 3 == 0) handover.publish(tableOfConstantPitch(k + 0.5));
        ASSERT_TRUE(handover.take(live));
        EXPECT_EQ(live.pitch[7], k % 3 == 0 ? k + 0.5 : k);
    }
}

} // namespace
