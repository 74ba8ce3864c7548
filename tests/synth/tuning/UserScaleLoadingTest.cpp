/*
 * Checks loadUserScale, which looks up a scale by a relative name under a named folder in the
 * user's data location. When the name ends in .scl it also reads the .kbm mapping beside it, and
 * it returns a TuningTable. The fixture points HOME and XDG_DATA_HOME into a scratch folder, so
 * files written by writeScaleFile land where the loader looks. Any failure gives the 12-equal
 * table. The optional callback receives exactly one warning line for a file that exists but is
 * refused, and none otherwise.
 */
#include "synth/tuning/UserScaleLoading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "synth/tuning/ScalaFiles.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SynthTestData.h"

namespace
{

// The user's data folder is a scratch folder; scales live in "Revozur Labs/Scales" below it.
class UserScaleLoading : public ::testing::Test
{
protected:
    // scratch is declared before home and xdg, so it is constructed first and its path exists when
    // they use it; keep that member order.
    UserScaleLoading()
        : home("HOME", (scratch.path() / "home").c_str()),
          xdg("XDG_DATA_HOME", (scratch.path() / "data").c_str())
    {
    }

    // Paths are relative to the Scales folder under data, which matches the XDG_DATA_HOME set in
    // the constructor.
    void writeScaleFile(const std::string& relative, const std::string& content)
    {
        scratch.write("data/Revozur Labs/Scales/" + relative, content);
    }

    TuningTable load(const char* name)
    {
        return loadUserScale(kq::Text("Revozur Labs"), kq::Text("Rovov"), kq::Text(name));
    }

    // Compares against a default-built table, which is 12-equal; the description is not compared.
    static bool isTwelveEqual(const TuningTable& t)
    {
        const TuningTable equal;
        return t.name == equal.name && t.pitch == equal.pitch && t.mapped == equal.mapped;
    }
    static bool allMapped(const TuningTable& t)
    {
        for (bool m : t.mapped)
            if (!m) return false;
        return true;
    }

    kq::test::ScratchFolder scratch;
    kq::test::ScopedEnvironment home;
    kq::test::ScopedEnvironment xdg;
    // Read once per test from the shared fixtures. The mapping leaves the black keys unmapped,
    // which makes its use visible.
    const std::string scale = kq::test::readSynthTestData("just-major.scl");
    const std::string mapping = kq::test::readSynthTestData("white-keys.kbm");
};

TEST_F(UserScaleLoading, ReadsTheScaleAndTheMappingBesideIt)
{
    writeScaleFile("folder/name.scl", scale);
    writeScaleFile("folder/name.kbm", mapping);
    const TuningTable t = load("folder/name.scl");
    EXPECT_EQ(t.description, kq::Text("Just intonation major scale"));
    EXPECT_FALSE(t.mapped[61]);
    // The mapping puts its reference note 69 at 440 Hz, that is 0 octaves.
    EXPECT_NEAR(t.pitch[69], 0.0, 1e-12); // the mapping's reference
}

TEST_F(UserScaleLoading, NameWithoutExtensionReadsNoMapping)
{
    writeScaleFile("folder/name.scl", scale);
    writeScaleFile("folder/name.kbm", mapping);
    // Without the .scl suffix no .kbm name is derived, so the mapping file beside the scale is
    // ignored and every note stays mapped.
    const TuningTable t = load("folder/name");
    EXPECT_EQ(t.description, kq::Text("Just intonation major scale"));
    EXPECT_TRUE(allMapped(t));
    EXPECT_NEAR(t.pitch[60], -0.75, 1e-12); // default mapping
}

TEST_F(UserScaleLoading, BareExtensionNameReadsNoMapping)
{
    writeScaleFile(".scl", scale);
    writeScaleFile(".kbm", mapping);
    // As in kbmNameForScale, ".scl" gives no mapping name, so the ".kbm" file is never read.
    const TuningTable t = load(".scl");
    EXPECT_EQ(t.description, kq::Text("Just intonation major scale"));
    EXPECT_TRUE(allMapped(t));
}

TEST_F(UserScaleLoading, MissingMappingGivesTheDefaultMapping)
{
    writeScaleFile("name.scl", scale);
    const TuningTable t = load("name.scl");
    EXPECT_EQ(t.description, kq::Text("Just intonation major scale"));
    EXPECT_TRUE(allMapped(t));
}

TEST_F(UserScaleLoading, FallsBackToTwelveEqual)
{
    writeScaleFile("bad.scl", kq::test::readSynthTestData("malformed-word.scl"));
    writeScaleFile("badmap.scl", scale);
    writeScaleFile("badmap.kbm", kq::test::readSynthTestData("malformed-bad-entry.kbm"));
    // The valid scale plus kMaxScalaTextBytes extra bytes is over the size limit.
    writeScaleFile("huge.scl", scale + std::string(kq::kMaxScalaTextBytes, '!'));
    scratch.write("data/Revozur Labs/escape.scl", scale);
    // Names that climb out of the Scales folder, are empty or are absolute count as failures.
    // escape.scl really exists one folder up, so refusing it is more than a missing file.
    for (const char* name :
         {"missing.scl", "bad.scl", "badmap.scl", "huge.scl", "../escape.scl", "", "/abs.scl"})
    {
        EXPECT_TRUE(isTwelveEqual(load(name))) << name;
    }
}

// A scale or mapping file that is there but refused says which and why in one warning line; a
// missing scale, or one that loads, says nothing.
TEST_F(UserScaleLoading, RefusedFilesSayWhy)
{
    writeScaleFile("bad.scl", kq::test::readSynthTestData("malformed-word.scl"));
    writeScaleFile("badmap.scl", scale);
    writeScaleFile("badmap.kbm", kq::test::readSynthTestData("malformed-bad-entry.kbm"));
    writeScaleFile("huge.scl", scale + std::string(kq::kMaxScalaTextBytes, '!'));
    writeScaleFile("hugemap.scl", scale);
    writeScaleFile("hugemap.kbm", mapping + std::string(kq::kMaxScalaTextBytes, '!'));
    writeScaleFile("good.scl", scale);
    struct Case
    {
        const char* name;
        std::vector<std::string> parts; // of the one line expected; none: no line
    } cases[] = {
        {"bad.scl", {"bad.scl", "refused", "bad pitch value", "12-equal"}},
        {"badmap.scl", {"badmap.scl", "badmap.kbm", "refused", "keyboard mapping:"}},
        {"huge.scl", {"huge.scl", "too large"}},
        {"hugemap.scl", {"hugemap.kbm", "too large"}},
        {"missing.scl", {}},
        {"good.scl", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        loadUserScale(kq::Text("Revozur Labs"), kq::Text("Rovov"), kq::Text(c.name),
                      [&lines](const std::string& text) { lines.push_back(text); });
        // An empty parts list means no line at all. lines.front() is streamed only when the
        // expectation fails, which means a line exists.
        if (c.parts.empty())
        {
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        // Exactly one line is allowed, and each expected fragment must appear somewhere in it.
        ASSERT_EQ(lines.size(), 1u);
        for (const std::string& part : c.parts)
            EXPECT_NE(lines[0].find(part), std::string::npos) << lines[0] << " lacks " << part;
    }
}

} // namespace
