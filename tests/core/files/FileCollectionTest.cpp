/*
 * Tests FileCollection, which scans a root folder for files with one extension and offers them two
 * ways: a sorted list of root-relative paths, and a FileTree whose file nodes hold full paths. It
 * also tests FileCollectionTree, a store of owned collections keyed by name. Each fixture test
 * writes files into a ScratchFolder, builds a collection on a root inside it, calls scan() and
 * compares the list as strings through listOf. A second scan replaces the first result in both the
 * list and the tree.
 */
#include "core/files/FileCollection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/files/FileAccess.h"
#include "core/files/FileCollectionTree.h"
#include "tests/support/ScratchFolder.h"

namespace
{

namespace fs = std::filesystem;
using kq::FileCollection;
using kq::Symbol;
using kq::Text;
using kq::TextPath;

// Copies exactly lengthInBytes bytes of the path's file-system text, so gtest can compare and
// print paths as plain strings.
std::string str(const TextPath& p)
{
    const Text t = p.toFileSystemText();
    return std::string(t.getText(), t.lengthInBytes());
}

// Keeps getList order, so every expectation built on this vector also checks the sort order.
std::vector<std::string> listOf(const FileCollection& c)
{
    std::vector<std::string> names;
    for (const TextPath& p : c.getList())
        names.push_back(str(p));
    return names;
}

class FileCollectionTest : public ::testing::Test
{
protected:
    // With a name other than "root" this gives a root that need not exist, as the missing-root
    // test uses.
    TextPath root(const std::string& sub = "root") const
    {
        return kq::fromNativePathText(Text((scratch.path() / sub).string().c_str()));
    }

    // A collection of the files under root, scanned.
    std::vector<std::string> scanned(const char* extension, std::vector<std::string> files)
    {
        // The table cases share one fixture, so root is wiped and made again each time; otherwise
        // a case would see the files of earlier cases.
        fs::remove_all(scratch.path() / "root");
        fs::create_directories(scratch.path() / "root");
        for (const auto& f : files)
        {
            // A trailing slash marks a folder to create empty; any other entry becomes a file
            // holding "x".
            if (f.back() == '/')
                fs::create_directories(scratch.path() / "root" / f);
            else
                scratch.write("root/" + f, "x");
        }
        FileCollection collection(root(), Symbol(extension));
        collection.scan();
        return listOf(collection);
    }

    using Names = std::vector<std::string>;
    kq::test::ScratchFolder scratch;
};

TEST_F(FileCollectionTest, ListsFilesOfTheExtensionInNameOrder)
{
    // Each case names the files written under root and the exact list scan must give; the name is
    // printed when a case fails. For example, "bb/x.scl" lands between "b.scl" and "c.scl" because
    // '.' sorts before 'b', so the folder's files sit where "bb" sorts among its siblings. "xscl"
    // passes the "scl" extension with no dot, while "b.SCL" does not.
    struct Case
    {
        const char* name;
        const char* extension;
        Names files, expected;
    } cases[] = {
        {"extension is case-sensitive and needs no dot",
         "scl",
         {"a.scl", "b.SCL", "notes.txt", "xscl"},
         {"a.scl", "xscl"}},
        {"accents and case ignored",
         "scl",
         {"Zeta.scl", "alpha.scl", "\xC3\x89mile.scl"},
         {"alpha.scl", "\xC3\x89mile.scl", "Zeta.scl"}},
        {"hidden names skipped, hidden folders walked",
         "scl",
         {".hidden.scl", "sub/.x/y.scl", "sub/.x/.z.scl", "sub/a.scl"},
         {"sub/.x/y.scl", "sub/a.scl"}},
        {"a folder's files at the folder's place",
         "scl",
         {"b.scl", "c.scl", "bb/x.scl"},
         {"b.scl", "bb/x.scl", "c.scl"}},
        {"empty extension takes every file", "", {"a", "b.txt", "dir/"}, {"a", "b.txt"}},
        {"empty folders give nothing", "scl", {"empty/", "deeper/still/"}, {}},
        {"lower case first where only case differs",
         "kqpreset",
         {"Bass.kqpreset", "bass.kqpreset", "Bassoon.kqpreset"},
         {"bass.kqpreset", "Bass.kqpreset", "Bassoon.kqpreset"}},
        // "café" with a combining acute (e, U+0301) and precomposed (U+00E9): the same text,
        // different bytes; both listed, the smaller bytes first (0x65 before 0xC3)
        {"names composing to the same text are all listed",
         "scl",
         {"caf\xC3\xA9.scl", "cafe\xCC\x81.scl", "cafe.scl", "cafz.scl"},
         {"cafe.scl", "cafe\xCC\x81.scl", "caf\xC3\xA9.scl", "cafz.scl"}},
        {"folders composing to the same text keep their own files",
         "scl",
         {"caf\xC3\xA9/a.scl", "cafe\xCC\x81/a.scl", "caf\xC3\xA9/b.scl"},
         {"cafe\xCC\x81/a.scl", "caf\xC3\xA9/a.scl", "caf\xC3\xA9/b.scl"}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(scanned(c.extension, c.files), c.expected) << c.name;
    }
}

// A root that does not exist and an empty TextPath both scan to an empty collection. In both cases
// rootExists is false.
TEST_F(FileCollectionTest, MissingRootGivesAnEmptyCollection)
{
    FileCollection collection(root("nowhere"), Symbol("scl"));
    collection.scan();
    EXPECT_FALSE(collection.rootExists());
    EXPECT_EQ(collection.size(), 0u);
    // An index past the end gives an empty path rather than failing.
    EXPECT_TRUE(collection.getFilePath(0).empty());

    FileCollection unrooted(TextPath(), Symbol("scl"));
    unrooted.scan();
    EXPECT_FALSE(unrooted.rootExists());
    EXPECT_EQ(unrooted.size(), 0u);
}

TEST_F(FileCollectionTest, TreeHoldsFullPathsAndListHoldsRelativePaths)
{
    scratch.write("root/MIDI Programs/02 Lead.kqpreset");
    scratch.write("root/MIDI Programs/01 Bass.kqpreset");
    scratch.write("root/Pad.kqpreset");
    FileCollection collection(root(), Symbol("kqpreset"));
    collection.scan();
    EXPECT_TRUE(collection.rootExists());
    ASSERT_EQ(listOf(collection), (Names{"MIDI Programs/01 Bass.kqpreset",
                                         "MIDI Programs/02 Lead.kqpreset", "Pad.kqpreset"}));
    // Index 2 is the last entry; 3 is one past the end and gives an empty path.
    EXPECT_EQ(str(collection.getFilePath(2)), "Pad.kqpreset");
    EXPECT_TRUE(collection.getFilePath(3).empty());

    // Every listed file is reached from the root by its relative path and holds its full path,
    // which names the file on disk.
    for (const TextPath& relative : collection.getList())
    {
        const kq::FileTree* node = collection.getFileTree().findNode(relative);
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->getFile(), nullptr);
        EXPECT_EQ(*node->getFile(), TextPath::join(collection.getRoot(), relative));
        EXPECT_TRUE(kq::fileExists(*node->getFile()));
    }
    // A folder node holds no file.
    const kq::FileTree* folder = collection.getFileTree().findNode(TextPath(Text("MIDI Programs")));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->getFile(), nullptr);

    // The walk from begin visits file nodes only, in list order, with their depth.
    std::vector<std::string> walked;
    // The depth counts elements below the root. The two files in "MIDI Programs" are at depth 2
    // and "Pad.kqpreset" is at depth 1; the folder node itself is not visited.
    for (auto it = collection.getFileTree().cbegin(); it != collection.getFileTree().cend(); ++it)
    {
        walked.push_back(str(it.getCurrentPath()) + "@" + std::to_string(it.getDepth()));
    }
    EXPECT_EQ(walked, (Names{"MIDI Programs/01 Bass.kqpreset@2", "MIDI Programs/02 Lead.kqpreset@2",
                             "Pad.kqpreset@1"}));
}

TEST_F(FileCollectionTest, RescanFollowsTheDisk)
{
    scratch.write("root/a.scl");
    FileCollection collection(root(), Symbol("scl"));
    collection.scan();
    EXPECT_EQ(listOf(collection), Names{"a.scl"});
    fs::remove(scratch.path() / "root/a.scl");
    scratch.write("root/b.scl");
    collection.scan();
    EXPECT_EQ(listOf(collection), Names{"b.scl"});
    // The rescan rebuilds the tree as well as the list, so the deleted file has no node left.
    EXPECT_EQ(collection.getFileTree().findNode(TextPath(Text("a.scl"))), nullptr);
}

// Only "alias.scl", a link to a file outside root, and "real.scl" are listed. The linked folder's
// "secret.scl" is not reached, and the file whose name holds a byte that cannot form text is
// dropped.
TEST_F(FileCollectionTest, LinksToFoldersAreNotFollowedAndUnnamableFilesAreLeftOut)
{
    scratch.write("outside/secret.scl");
    scratch.write("root/real.scl");
    scratch.write("target.scl");
    fs::create_directory_symlink(scratch.path() / "outside", scratch.path() / "root/linked");
    fs::create_symlink(scratch.path() / "target.scl", scratch.path() / "root/alias.scl");
    scratch.write("root/bad\xFF"
                  "name.scl");
    FileCollection collection(root(), Symbol("scl"));
    collection.scan();
    EXPECT_EQ(listOf(collection), (Names{"alias.scl", "real.scl"}));
}

TEST_F(FileCollectionTest, FilesTooDeepForATextPathAreLeftOut)
{
    // Root elements plus relative elements must fit in 15.
    const size_t rootElements = root().size();
    ASSERT_LT(rootElements, 13u);
    std::string deep;
    // The loop adds kMaxElements - 1 - rootElements "d" folders, so "fits.scl" brings root plus
    // relative elements exactly to kMaxElements. The one extra "d" pushes "too-deep.scl" past the
    // limit. With rootElements 5, for example, that is kMaxElements - 6 folders.
    for (size_t i = rootElements; i + 1 < TextPath::kMaxElements; ++i)
        deep += "d/";
    scratch.write("root/" + deep + "fits.scl");
    scratch.write("root/" + deep + "d/too-deep.scl");
    FileCollection collection(root(), Symbol("scl"));
    collection.scan();
    ASSERT_EQ(collection.size(), 1u);
    // last() is the final path element, which shows that the single file kept is the one that
    // fits.
    EXPECT_EQ(collection.getFilePath(0).last(), Text("fits.scl"));
}

TEST_F(FileCollectionTest, UnreadableFolderHidesOnlyItsOwnFiles)
{
    scratch.write("root/a.scl");
    scratch.write("root/locked/hidden.scl");
    scratch.write("root/open/b.scl");
    scratch.write("root/z.scl");
    // With every permission removed, "locked" cannot be read. The scan must skip only it and still
    // list the files before and after it.
    fs::permissions(scratch.path() / "root/locked", fs::perms::none);
    FileCollection collection(root(), Symbol("scl"));

    // Root reads every folder, so the scan runs in a child without root.
    const auto result = kq::test::runUnprivileged(
        [&]
        {
            collection.scan();
            // Only this boolean comes back from the child, so the list is compared inside the
            // child and the result is checked here.
            return listOf(collection) == Names{"a.scl", "open/b.scl", "z.scl"};
        });
    // No value means the child could not be run, which is a different outcome from a wrong list.
    ASSERT_TRUE(result.has_value()) << "could not run the unprivileged child";
    EXPECT_TRUE(*result);
}

// find never creates a slot. operator[] makes an empty slot on first use and returns the same slot
// after that, and assignFileCollection replaces the collection a slot owns. Adding nullptr under a
// name leaves find returning null for it.
TEST(FileCollectionTreeTest, SlotsByNameOwnTheirCollections)
{
    kq::FileCollectionTree tree;
    EXPECT_EQ(tree.find("presets"), nullptr);

    auto& slot = tree["presets"];
    EXPECT_EQ(slot, nullptr);
    kq::assignFileCollection(
        slot, std::make_unique<FileCollection>(TextPath(Text("/a")), Symbol("kqpreset")));
    ASSERT_NE(tree.find("presets"), nullptr);
    EXPECT_EQ(&tree["presets"], &slot) << "an existing slot is found, not made again";

    kq::assignFileCollection(tree["presets"], std::make_unique<FileCollection>(TextPath(Text("/b")),
                                                                               Symbol("kqpreset")));
    EXPECT_EQ(str(tree.find("presets")->getRoot()), "/b");

    tree.add(kq::Path("scales"),
             std::make_unique<FileCollection>(TextPath(Text("/s")), Symbol("scl")));
    ASSERT_NE(tree.find("scales"), nullptr);
    EXPECT_EQ(tree.find("scales")->getExtension(), Symbol("scl"));
    tree.add(kq::Path("scales"), nullptr);
    EXPECT_EQ(tree.find("scales"), nullptr);
}

} // namespace
