#include "core/files/FileTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/files/FileAccess.h"
#include "core/files/FileCollection.h"
#include "tests/support/ScratchFolder.h"

namespace kq
{
namespace
{

std::string str(const Text& t)
{
    return std::string(t.getText(), t.lengthInBytes());
}

// A file tree holding the given files (folders made on the way).
FileTree treeOf(const std::vector<const char*>& files)
{
    FileTree tree;
    for (const char* f : files)
    {
        const TextPath p{Text(f)};
        tree.add(p, std::make_unique<TextPath>(p));
    }
    return tree;
}

// The direct children below a folder as "name" or "name/" (folders), by seekChildren.
std::vector<std::string> childrenOf(const FileTree& tree, const char* folder, bool* found = nullptr)
{
    std::vector<std::string> out;
    auto it = tree.cbegin();
    const bool ok = it.seekChildren(TextPath(Text(folder)));
    if (found) *found = ok;
    for (; ok && !it.atLevelEnd(); it.nextSibling())
        out.push_back(str(it.getCurrentKey()) + (it.getCurrentNode().getFile() ? "" : "/"));
    return out;
}

using Names = std::vector<std::string>;

TEST(FileTreeTest, SeekChildrenListsFoldersAndFilesOfOneLevelInCollectionOrder)
{
    const FileTree tree =
        treeOf({"zeta.p", "Bass/deep.p", "bass/low.p", "alpha/a.p", "alpha/sub/x.p", "\xC3\x89mile.p"});
    // Folders and files interleaved by collateLess: lower case before upper case of the same
    // letters, accents folded to their base letter.
    EXPECT_EQ(childrenOf(tree, ""), (Names{"alpha/", "bass/", "Bass/", "\xC3\x89mile.p", "zeta.p"}));
    EXPECT_EQ(childrenOf(tree, "alpha"), (Names{"a.p", "sub/"}));
    EXPECT_EQ(childrenOf(tree, "alpha/sub"), (Names{"x.p"}));
    // A file has no children; the walk finds it but lists nothing.
    bool found = false;
    EXPECT_EQ(childrenOf(tree, "zeta.p", &found), Names{});
    EXPECT_TRUE(found);
}

TEST(FileTreeTest, SeekFollowsTheTreeOrderSoCaseAndAccentsAreDifferentNames)
{
    // collateLess tells case and accents apart, so a lookup only finds the name spelt exactly
    // as stored; the look-alike is another folder or none.
    const FileTree tree = treeOf({"Bass/deep.p", "caf\xC3\xA9/x.p"});
    const struct
    {
        const char* path;
        bool found;
    } cases[] = {
        {"Bass", true},           {"bass", false},         {"BASS", false},
        {"caf\xC3\xA9", true},    {"cafe", false},         {"cafe\xCC\x81", false},
        {"Bass/deep.p", true},    {"Bass/Deep.p", false},  {"Bass/deep.p/more", false},
        {"", true},
    };
    for (const auto& c : cases)
    {
        auto it = tree.cbegin();
        EXPECT_EQ(it.seek(TextPath(Text(c.path))), c.found) << c.path;
        if (c.found && *c.path)
        {
            EXPECT_EQ(str(it.getCurrentPath().toText()), c.path);
            EXPECT_EQ(&it.getCurrentNode(), tree.findNode(TextPath(Text(c.path))));
        }
        if (!c.found || !*c.path)
        {
            EXPECT_TRUE(it.atEnd()) << c.path; // reset: no current node
        }
    }
}

TEST(FileTreeTest, ResetAndSeekRestartAnIteratorInTheMiddleOfAWalk)
{
    const FileTree tree = treeOf({"a/1.p", "a/2.p", "b/3.p"});
    auto it = tree.cbegin();
    ++it;
    ASSERT_EQ(str(it.getCurrentPath().toText()), "a/2.p");
    it.reset();
    EXPECT_TRUE(it.atEnd());
    ASSERT_TRUE(it.seek(TextPath(Text("b/3.p"))));
    EXPECT_EQ(it.getDepth(), 2u);
    // The walk goes on from the sought node like any other position.
    ASSERT_TRUE(it.seek(TextPath(Text("a/1.p"))));
    ++it;
    EXPECT_EQ(str(it.getCurrentPath().toText()), "a/2.p");
    ++it;
    EXPECT_EQ(str(it.getCurrentPath().toText()), "b/3.p");
    ++it;
    EXPECT_TRUE(it.atEnd());
}

TEST(FileTreeTest, UndecodableNamesAreKeyedCleanedAndKeepTheirRealPath)
{
    test::ScratchFolder scratch;
    scratch.write("root/ok.p");
    scratch.write("root/bad\xFF.p");
    scratch.write("root/bad\xFE.p"); // the same cleaned name: only one of the two is taken
    scratch.write("root/dir\xFF/in.p");
    const TextPath root = fromNativePathText(Text((scratch.path() / "root").string().c_str()));

    FileCollection plain(root, Symbol("p"));
    plain.scan();
    EXPECT_EQ(plain.size(), 1u); // off by default: only the decodable name

    FileCollection collection(root, Symbol("p"));
    collection.setTakesUndecodableNames(true);
    collection.scan();
    ASSERT_EQ(collection.size(), 3u);
    EXPECT_EQ(childrenOf(collection.getFileTree(), ""),
              (Names{"bad\xEF\xBF\xBD.p", "dir\xEF\xBF\xBD/", "ok.p"}));
    // The list and the file nodes name the real files, which open.
    for (const TextPath& relative : collection.getList())
    {
        const TextPath full = TextPath::join(root, relative);
        EXPECT_TRUE(std::filesystem::is_regular_file(toFilesystemPath(full)))
            << str(relative.toText());
    }
    const FileTree* inner = collection.getFileTree().findNode(TextPath(Text("dir\xEF\xBF\xBD/in.p")));
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(inner->getFile(), nullptr);
    EXPECT_EQ(str(inner->getFile()->toFileSystemText()),
              (scratch.path() / "root/dir\xFF/in.p").string());
}

} // namespace
} // namespace kq
