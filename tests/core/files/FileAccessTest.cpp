/*
 * Exercises the file helpers against a real scratch folder: path conversion, existence and folder
 * queries, creating files and folders, binary and text reads and writes, and path arithmetic. The
 * fixture's at() joins a relative name to the scratch folder, giving rooted paths. Tests that need
 * permissions to take effect run their writes in a child through runUnprivileged, whose result has
 * no value when the child could not run. The write tests check that a failed write keeps the old
 * content and leaves no stray file behind.
 */
#include "core/files/FileAccess.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"

namespace
{

namespace fs = std::filesystem;
using kq::Text;
using kq::TextPath;

// Copies by byte length, so texts holding zero bytes still compare in full.
std::string str(const Text& t)
{
    return std::string(t.getText(), t.lengthInBytes());
}
std::string str(const TextPath& p)
{
    return str(p.toFileSystemText());
}

class FileAccessTest : public ::testing::Test
{
protected:
    // The text path of a file below the scratch folder, with its root.
    TextPath at(const std::string& relative) const
    {
        return kq::fromNativePathText(Text((scratch.path() / relative).string().c_str()));
    }

    kq::test::ScratchFolder scratch;
};

TEST_F(FileAccessTest, RootedPathsStayAbsoluteOnTheFileSystem)
{
    const TextPath path = at("a/b.txt");
    EXPECT_TRUE(path.hasRoot());
    EXPECT_TRUE(kq::toFilesystemPath(path).is_absolute());
    EXPECT_EQ(kq::toFilesystemPath(path), scratch.path() / "a/b.txt");
    EXPECT_EQ(str(kq::toNativePathText(path)), (scratch.path() / "a/b.txt").string());
    // A path without a root stays relative on the file system.
    EXPECT_FALSE(kq::toFilesystemPath(TextPath(Text("a/b"))).is_absolute());
}

TEST_F(FileAccessTest, ExistenceAndFolderQueries)
{
    scratch.write("dir/file.txt", "x");
    EXPECT_TRUE(kq::fileExists(at("dir/file.txt")));
    // fileExists is true for a folder as well, whereas isDirectory separates the two.
    EXPECT_TRUE(kq::fileExists(at("dir")));
    EXPECT_FALSE(kq::fileExists(at("dir/missing.txt")));
    EXPECT_FALSE(kq::fileExists(at("missing/deeper/file.txt")));
    // A parent that is a regular file reads as missing, not as an error.
    EXPECT_FALSE(kq::fileExists(at("dir/file.txt/inner")));

    EXPECT_TRUE(kq::isDirectory(at("dir")));
    EXPECT_FALSE(kq::isDirectory(at("dir/file.txt")));
    EXPECT_FALSE(kq::isDirectory(at("nothing")));
}

TEST_F(FileAccessTest, CreateFileTruncatesAndMakesFolders)
{
    scratch.write("full.txt", "content");
    EXPECT_TRUE(kq::createFile(at("full.txt")));
    // An existing file is truncated to zero bytes rather than refused.
    EXPECT_EQ(fs::file_size(scratch.path() / "full.txt"), 0u);

    EXPECT_TRUE(kq::createFile(at("new/folders/here/file.json")));
    EXPECT_TRUE(fs::is_regular_file(scratch.path() / "new/folders/here/file.json"));

    // Folders cannot be made below a regular file: false, not an exception.
    EXPECT_FALSE(kq::createFile(at("full.txt/below/file.json")));
    // An empty path gives false.
    EXPECT_FALSE(kq::createFile(TextPath()));
}

TEST_F(FileAccessTest, CreateFolderMakesParentsAndKeepsWhatIsThere)
{
    scratch.write("kept/file.txt", "keep");
    // made is both the expected result of createFolder and whether a folder is there afterwards; a
    // folder that already exists counts as made.
    const struct
    {
        const char* path;
        bool made;
    } cases[] = {
        {"new/folders/here", true},
        {"kept", true}, // already there: left as it is
        {"kept/file.txt", false}, // a file in its place
        {"kept/file.txt/below", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(kq::createFolder(at(c.path)), c.made) << c.path;
        EXPECT_EQ(fs::is_directory(scratch.path() / c.path), c.made) << c.path;
    }
    // Creating the existing folder again did not touch the file inside it.
    EXPECT_EQ(scratch.read(scratch.path() / "kept/file.txt"), "keep");
    EXPECT_FALSE(kq::createFolder(TextPath()));
}

TEST_F(FileAccessTest, BinaryReadReportsOutcomeAndLeavesVectorOnFailure)
{
    // On every failure the vector must still equal this sentinel, byte for byte.
    const std::vector<uint8_t> sentinel{9, 9, 9};

    std::vector<uint8_t> bytes = sentinel;
    EXPECT_FALSE(kq::readBinaryFile(at("missing.bin"), bytes));
    EXPECT_EQ(bytes, sentinel);

    scratch.write("folder/x", "");
    bytes = sentinel;
    EXPECT_FALSE(kq::readBinaryFile(at("folder"), bytes)) << "a folder cannot be read as a file";
    EXPECT_EQ(bytes, sentinel);

    scratch.write("empty.bin", "");
    // An empty file is a success and replaces the sentinel with an empty vector.
    EXPECT_TRUE(kq::readBinaryFile(at("empty.bin"), bytes));
    EXPECT_TRUE(bytes.empty());

    // The length is given because the content holds a zero byte, at which a C-string constructor
    // would stop.
    const std::string content("\x00\x01\xFF\r\nend", 7);
    scratch.write("data.bin", content);
    EXPECT_TRUE(kq::readBinaryFile(at("data.bin"), bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
}

TEST_F(FileAccessTest, TextReadTurnsCrLfIntoLf)
{
    // Only a CR LF pair collapses: a lone CR stays, and "\r\r\n" keeps its first CR.
    struct Case
    {
        std::string onDisk, expected;
    } cases[] = {
        {"a\r\nb", "a\nb"},   {"a\nb", "a\nb"},   {"lone\rcr", "lone\rcr"},
        {"end\r\n", "end\n"}, {"\r\r\n", "\r\n"}, {"", ""},
    };
    for (const auto& c : cases)
    {
        scratch.write("t.txt", c.onDisk);
        // The text starts as "old", so the check shows that a read replaces the text rather than
        // appending to it.
        Text text("old");
        ASSERT_TRUE(kq::readTextFile(at("t.txt"), text));
        EXPECT_EQ(str(text), c.expected);
    }
    Text untouched("keep");
    EXPECT_FALSE(kq::readTextFile(at("none.txt"), untouched));
    EXPECT_EQ(str(untouched), "keep");
}

TEST_F(FileAccessTest, WritesReplaceContentAndRoundTrip)
{
    const std::vector<uint8_t> bytes{0, 1, 2, 0xFF, '\n'};
    ASSERT_TRUE(kq::writeBinaryFile(at("b.bin"), bytes));
    std::vector<uint8_t> back;
    ASSERT_TRUE(kq::readBinaryFile(at("b.bin"), back));
    EXPECT_EQ(back, bytes);

    ASSERT_TRUE(kq::writeBinaryFile(at("b.bin"), {7}));
    EXPECT_EQ(scratch.read("b.bin"), "\x07");

    // Line ends are written as this platform's text files have them.
    ASSERT_TRUE(kq::writeTextFile(at("t.txt"), Text("one\ntwo \xF0\x9F\x8E\xB9")));
    EXPECT_EQ(scratch.read("t.txt"), "one\ntwo \xF0\x9F\x8E\xB9");

    // No temporary file is left beside the target.
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(scratch.path()))
        entries += e.path().filename().string()[0] == '.';
    EXPECT_EQ(entries, 0u);
}

TEST_F(FileAccessTest, WritesThatCannotHappenReturnFalse)
{
    scratch.write("plain", "x");
    scratch.write("dir/inside", "keep me");
    const std::vector<uint8_t> bytes{1, 2, 3};
    struct Case
    {
        const char* name;
        TextPath path;
    } cases[] = {
        {"parent is a regular file", at("plain/child.bin")},
        {"parent folder missing", at("missing/child.bin")},
        {"target is a folder", at("dir")},
        {"empty path", TextPath()},
    };
    // Each case must fail for both the binary and the text writer; the checks after the loop
    // confirm that the files in the way kept their content.
    for (const auto& c : cases)
    {
        EXPECT_FALSE(kq::writeBinaryFile(c.path, bytes)) << c.name;
        EXPECT_FALSE(kq::writeTextFile(c.path, Text("t"))) << c.name;
    }
    EXPECT_EQ(scratch.read("dir/inside"), "keep me");
    EXPECT_EQ(scratch.read("plain"), "x");
}

TEST_F(FileAccessTest, WritesThatPermissionsForbidFailAndKeepOldContent)
{
    const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    // The folder keeps its execute bits, so its entries can still be reached while nothing can be
    // created, removed or renamed inside it.
    const auto readOnlyFolder =
        readOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    scratch.write("locked/preset.kqpreset", "old");
    fs::permissions(scratch.path() / "locked/preset.kqpreset", readOnly);
    fs::permissions(scratch.path() / "locked", readOnlyFolder);
    scratch.write("open/protected.kqpreset", "keep");
    fs::permissions(scratch.path() / "open/protected.kqpreset", readOnly);

    const TextPath inLockedFolder = at("locked/preset.kqpreset");
    const TextPath freshInLockedFolder = at("locked/new.kqpreset");
    const TextPath protectedFile = at("open/protected.kqpreset");

    // Root writes anywhere, so the writes run in a child without root.
    const auto result = kq::test::runUnprivileged(
        [&]
        {
            // The child returns true only when all four writes fail.
            return !kq::writeBinaryFile(inLockedFolder, {1, 2}) &&
                   !kq::writeTextFile(freshInLockedFolder, Text("x")) &&
                   !kq::createFile(freshInLockedFolder) &&
                   !kq::writeTextFile(protectedFile, Text("new"));
        });
    // No value means the child never ran, which is told apart from a write that wrongly succeeded.
    ASSERT_TRUE(result.has_value()) << "could not run the unprivileged child";
    EXPECT_TRUE(*result) << "a write that permissions forbid reported success";
    EXPECT_EQ(scratch.read("locked/preset.kqpreset"), "old");
    EXPECT_FALSE(fs::exists(scratch.path() / "locked/new.kqpreset"));
    EXPECT_EQ(scratch.read("open/protected.kqpreset"), "keep");
}

TEST_F(FileAccessTest, AWriteThatFailsHalfwayKeepsTheOldContent)
{
    scratch.write("preset.kqpreset", "old content");
    const TextPath path = at("preset.kqpreset");
    // The child may write files of at most 16 bytes: the write fails after it began.
    const auto result = kq::test::runUnprivileged(
        [&]
        {
            // By default SIGXFSZ ends a process that exceeds the file-size limit; ignoring it
            // makes the write fail with an error instead.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{16, 16};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
            // 4096 bytes is far above the 16-byte limit, so the write breaks off partway.
            return !kq::writeBinaryFile(path, std::vector<uint8_t>(4096, 'x'));
        });
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result) << "a failed write reported success";
    EXPECT_EQ(scratch.read("preset.kqpreset"), "old content");
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(scratch.path()))
        entries += (void(e), 1);
    EXPECT_EQ(entries, 1u) << "the partial file was left behind";
}

TEST_F(FileAccessTest, ReplacedFilesKeepLinksAndPermissions)
{
    scratch.write("real.json", "old");
    fs::permissions(scratch.path() / "real.json", fs::perms::owner_read | fs::perms::owner_write);
    // Writing through the link must change the target's content while the link itself remains a
    // link.
    fs::create_symlink(scratch.path() / "real.json", scratch.path() / "link.json");
    ASSERT_TRUE(kq::writeTextFile(at("link.json"), Text("new")));
    EXPECT_TRUE(fs::is_symlink(scratch.path() / "link.json"));
    EXPECT_EQ(scratch.read("real.json"), "new");
    EXPECT_EQ(fs::status(scratch.path() / "real.json").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(FileAccessTest, OnlyRegularFilesAreRead)
{
    // mkfifo returns 0 on success.
    ASSERT_EQ(mkfifo((scratch.path() / "fifo").c_str(), 0666), 0);
    std::vector<uint8_t> bytes{1};
    EXPECT_FALSE(kq::readBinaryFile(at("fifo"), bytes)) << "a FIFO would block the reader";
    // Nor is anything but a regular file replaced by a write.
    EXPECT_FALSE(kq::writeBinaryFile(at("fifo"), {1}));
    EXPECT_EQ(fs::status(scratch.path() / "fifo").type(), fs::file_type::fifo);
    Text text("t");
    // /dev/null is a device, not a regular file, so the read is refused and the text stays as it
    // was.
    EXPECT_FALSE(kq::readTextFile(TextPath(Text("/dev/null")), text));
    EXPECT_EQ(bytes, std::vector<uint8_t>{1});
}

TEST(FileAccessPaths, RelativePath)
{
    struct Case
    {
        const char *base, *path, *expected;
    } cases[] = {
        {"a/b", "a/b/c/d", "c/d"}, {"a/b", "a/b", ""}, {"a/b", "a/x/c", "a/x/c"},
        {"a/b/c", "a/b", "a/b"},   {"", "a/b", "a/b"}, {"A/b", "a/b/c", "a/b/c"},
    };
    for (const auto& c : cases)
    {
        const TextPath result = kq::relativePath(TextPath(Text(c.base)), TextPath(Text(c.path)));
        EXPECT_EQ(str(result.toText()), c.expected) << c.base << " | " << c.path;
        EXPECT_FALSE(result.hasRoot() && std::string(c.expected) == "c/d");
    }
    // Rooted base and path: the remainder has no root; a different root never matches.
    const TextPath rel = kq::relativePath(TextPath(Text("/r/a")), TextPath(Text("/r/a/x/y")));
    EXPECT_EQ(str(rel), "x/y");
    EXPECT_FALSE(rel.hasRoot());
    // A relative base never matches a rooted path, so the path comes back whole, root included.
    EXPECT_EQ(str(kq::relativePath(TextPath(Text("r/a")), TextPath(Text("/r/a/x")))), "/r/a/x");
}

TEST(FileAccessPaths, StripAndReplaceExtensions)
{
    struct Case
    {
        const char *path, *stripped, *json;
    } cases[] = {
        {"a/b.c.d", "a/b.c", "a/b.c.json"}, {"a/b", "a/b", "a/b.json"},
        {"a/b.txt", "a/b", "a/b.json"},     {"a/.hidden", "a", "a/.json"},
        {"name.", "name", "name.json"},     {"", "", ".json"},
    };
    for (const auto& c : cases)
    {
        const TextPath path{Text(c.path)};
        EXPECT_EQ(str(kq::stripExtension(path).toText()), c.stripped) << c.path;
        EXPECT_EQ(str(kq::withExtension(path, Text("json")).toText()), c.json) << c.path;
    }
    // An empty extension leaves the dot in place.
    EXPECT_EQ(str(kq::withExtension(TextPath(Text("a/b.txt")), Text())), "a/b.");
    // The root survives.
    EXPECT_EQ(str(kq::withExtension(TextPath(Text("/x/y.txt")), Text("scl"))), "/x/y.scl");
}

TEST(FileAccessPaths, EnsureExtension)
{
    struct Case
    {
        const char *chosen, *defaultName, *spec, *expected;
    } cases[] = {
        {"x/name", "sound.wav", "", "x/name.wav"},
        {"x/name", "untitled", "WAV audio:wav", "x/name.wav"},
        {"x/name.txt", "sound.wav", "WAV audio:wav", "x/name.txt"},
        {"x/name", "untitled", "Any:;Presets:kqpreset,json", "x/name.kqpreset"},
        {"x/name", "untitled", "", "x/name"},
        {"x/name", "untitled", "no colon here", "x/name"},
        {"", "sound.wav", "", ""},
    };
    for (const auto& c : cases)
    {
        const TextPath result =
            kq::ensureExtension(TextPath(Text(c.chosen)), Text(c.defaultName), Text(c.spec));
        EXPECT_EQ(str(result.toText()), c.expected)
            << c.chosen << " | " << c.defaultName << " | " << c.spec;
    }
    // The root of the chosen path survives the added extension.
    EXPECT_EQ(str(kq::ensureExtension(TextPath(Text("/home/u/p")), Text("a.kqpreset"), Text())),
              "/home/u/p.kqpreset");
}

} // namespace
