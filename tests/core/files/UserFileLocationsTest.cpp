/*
 * Checks where user files are placed. The data folder is XDG_DATA_HOME when that is absolute, and
 * otherwise HOME followed by ".local/share". Each kind symbol then picks a folder below the maker
 * and product names, and for most kinds an extension that is added to the file name. The fixture
 * points HOME into a scratch folder and unsets XDG_DATA_HOME for every test. linuxDataFolder is
 * tested on raw environment values, and further tests check the element limit and independence
 * from the working directory.
 */
#include "core/files/UserFileLocations.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/files/FileAccess.h"
#include "core/linux/LinuxUserFolder.h"
#include "core/files/SafeRelativePath.h"
#include "tests/support/ScratchFolder.h"

namespace
{

namespace fs = std::filesystem;
using kq::Symbol;
using kq::Text;
using kq::TextPath;

std::string str(const TextPath& p)
{
    const Text t = p.toFileSystemText();
    return std::string(t.getText(), t.lengthInBytes());
}

// HOME and XDG_DATA_HOME point into a scratch folder; the real ones are never touched.
class UserFileLocationsTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so scratch exists before its path is used for HOME
    // here; declaring scratch after home would read an unbuilt member.
    UserFileLocationsTest()
        : home("HOME", (scratch.path() / "home").c_str()), xdg("XDG_DATA_HOME", nullptr)
    {
    }

    // The base folder expected whenever XDG_DATA_HOME is unset, relative or empty.
    std::string appData() const { return (scratch.path() / "home/.local/share").string(); }

    kq::test::ScratchFolder scratch;
    kq::test::ScopedEnvironment home;
    kq::test::ScopedEnvironment xdg;
};

TEST_F(UserFileLocationsTest, KindsResolveToTheirFoldersAndExtensions)
{
    struct Case
    {
        const char *product, *kind, *relative, *expected;
    } cases[] = {
        {"Rovov", "scales", "12tet", "/Revozur Labs/Scales/12tet.scl"},
        {"Rovov 2", "presets", "MIDI Programs/Bass",
         "/Revozur Labs/Rovov 2/MIDI Programs/Bass.kqpreset"},
        {"Rovov 2", "presets", "Bass.kqpreset", "/Revozur Labs/Rovov 2/Bass.kqpreset"},
        {"Rovov 2", "presets", "Bass.txt", "/Revozur Labs/Rovov 2/Bass.txt.kqpreset"},
        {"Rovov 2", "presets", "Bass.KQPRESET", "/Revozur Labs/Rovov 2/Bass.KQPRESET.kqpreset"},
        {"Rovov 2", "samples", "kick.wav", "/Revozur Labs/Rovov 2/Samples/kick.wav"},
        {"Rovov", "mappings", "white", "/Revozur Labs/Rovov/white.kbm"},
        {"Rovov 2", "partials", "p1", "/Revozur Labs/Rovov 2/Partials/p1.kelto"},
        {"Rovov", "defaults", "rovov-defaults", "/Revozur Labs/Defaults/rovov-defaults.json"},
        {"Rovov 2", "anything else", "x.y", "/Revozur Labs/Rovov 2/x.y"},
        {"Rovov", "scales", "", "/Revozur Labs/Scales/.scl"},
    };
    for (const auto& c : cases)
    {
        // Scales and defaults go in shared folders under the maker, while presets and mappings go
        // in the product folder and samples and partials in subfolders of it. A name already
        // ending in the exact lower-case extension keeps it; ".txt" or an upper-case form gets the
        // extension appended. An unknown kind adds no extension, and an empty name still gets one.
        const TextPath path = kq::getUserFilePath(Text("Revozur Labs"), Text(c.product),
                                                  Symbol(c.kind), TextPath(Text(c.relative)));
        EXPECT_EQ(str(path), appData() + c.expected) << c.kind << " " << c.relative;
        // The result is absolute because the base folder is, whatever the relative part.
        EXPECT_TRUE(path.hasRoot());
    }
}

TEST_F(UserFileLocationsTest, DataFoldersOfKinds)
{
    struct Case
    {
        const char *kind, *expected;
    } cases[] = {
        {"presets", "/Revozur Labs/Rovov 2"},   {"scales", "/Revozur Labs/Scales"},
        {"defaults", "/Revozur Labs/Defaults"}, {"samples", "/Revozur Labs/Rovov 2/Samples"},
        {"other", "/Revozur Labs/Rovov 2"},
    };
    for (const auto& c : cases)
    {
        // The same folder choice as above without a file name; an unknown kind falls back to the
        // product folder.
        EXPECT_EQ(str(kq::getUserDataFolder(Text("Revozur Labs"), Text("Rovov 2"), Symbol(c.kind))),
                  appData() + c.expected);
    }
    // Names with '/' make nested folders.
    EXPECT_EQ(str(kq::getUserDataFolder(Text("Maker/Sub"), Text("P"), Symbol("presets"))),
              appData() + "/Maker/Sub/P");
}

TEST_F(UserFileLocationsTest, XdgDataHomeWhenAbsolute)
{
    const std::string xdgFolder = (scratch.path() / "xdg data").string();
    {
        kq::test::ScopedEnvironment set("XDG_DATA_HOME", xdgFolder.c_str());
        // An absolute value is used as it is, spaces included.
        EXPECT_EQ(str(kq::getApplicationDataFolder()), xdgFolder);
    }
    {
        kq::test::ScopedEnvironment relative("XDG_DATA_HOME", "relative/data");
        // A relative value is ignored and the HOME-based folder is used instead; an empty value
        // below behaves the same way.
        EXPECT_EQ(str(kq::getApplicationDataFolder()), appData());
    }
    {
        kq::test::ScopedEnvironment empty("XDG_DATA_HOME", "");
        EXPECT_EQ(str(kq::getApplicationDataFolder()), appData());
    }
}

TEST(LinuxDataFolder, FromEnvironmentValues)
{
    struct Case
    {
        const char *xdg, *home, *expected;
    } cases[] = {
        {"/x/data", "/home/u", "/x/data"},
        {nullptr, "/home/u", "/home/u/.local/share"},
        {"rel", "/home/u/", "/home/u/.local/share"},
        {nullptr, "relative/home", ""},
        {nullptr, nullptr, ""},
        {"/1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16", "/h", ""},
        {nullptr, "/1/2/3/4/5/6/7/8/9/10/11/12/13/14", ""},
    };
    for (const auto& c : cases)
    {
        // An empty result means no usable folder: a missing or relative HOME when XDG_DATA_HOME is
        // unusable, or a result longer than 15 elements. For example, 14 HOME elements plus
        // ".local/share" make 16 and are refused. The trailing '/' on HOME is not doubled.
        EXPECT_EQ(str(kq::linuxDataFolder(c.xdg, c.home)), c.expected)
            << (c.xdg ? c.xdg : "null") << " " << (c.home ? c.home : "null");
    }
}

TEST_F(UserFileLocationsTest, PathsThatWouldNotFitAreRefused)
{
    // 12 elements of data folder + maker + product + kind folder = 15: fits; a file below it
    // does not.
    const std::string deep = "/a/b/c/d/e/f/g/h/i/j/k/l";
    kq::test::ScopedEnvironment set("XDG_DATA_HOME", deep.c_str());
    // 12 + M + P + Samples makes 15 elements, exactly at the limit, so the folder is still
    // returned.
    EXPECT_EQ(str(kq::getUserDataFolder(Text("M"), Text("P"), Symbol("samples"))),
              deep + "/M/P/Samples");
    // x would be the 16th element, so the file path is refused with an empty result.
    EXPECT_TRUE(
        kq::getUserFilePath(Text("M"), Text("P"), Symbol("samples"), TextPath(Text("x"))).empty());
    // Presets have no kind folder, so M/P/x is 15 elements and fits, while x/y makes 16 and is
    // refused.
    EXPECT_EQ(
        str(kq::getUserFilePath(Text("M"), Text("P"), Symbol("presets"), TextPath(Text("x")))),
        deep + "/M/P/x.kqpreset");
    EXPECT_TRUE(kq::getUserFilePath(Text("M"), Text("P"), Symbol("presets"), TextPath(Text("x/y")))
                    .empty());
}

TEST_F(UserFileLocationsTest, FilesLandInTheUserFolderWhateverTheWorkingDirectory)
{
    kq::test::ScratchFolder elsewhere;
    const fs::path before = fs::current_path();
    // With the working directory moved, a relative result would create its file inside elsewhere.
    fs::current_path(elsewhere.path());

    const TextPath file = kq::getUserFilePath(Text("Revozur Labs"), Text("Rovov"),
                                              Symbol("defaults"), TextPath(Text("rovov-defaults")));
    const bool created = kq::createFile(file);
    const bool written = kq::writeTextFile(file, Text("{}"));
    // The directory is restored before any check, so the rest of the suite runs in the original
    // one.
    fs::current_path(before);

    EXPECT_TRUE(created);
    EXPECT_TRUE(written);
    EXPECT_EQ(scratch.read(appData() + "/Revozur Labs/Defaults/rovov-defaults.json"), "{}");
    // elsewhere staying empty shows that nothing was written relative to the working directory.
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

} // namespace
