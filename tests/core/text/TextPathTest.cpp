/*
 * Checks TextPath, which stores its elements as Text instead of registered symbols. The tests
 * cover splitting at a chosen separator (a char or a code point), a root flag set by a leading
 * separator, and the 15-element cap. They also cover joining back with any separator and a
 * file-system form that puts the root back. Parent, join, equality, copy and move are tested too,
 * including whether the root flag survives them. The helpers s, elements and numbered turn paths
 * into plain strings so that gtest can compare them.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/text/TextPath.h"

namespace kq
{
namespace
{

std::string s(const Text& t)
{
    return std::string(t.getText(), t.lengthInBytes());
}

std::vector<std::string> elements(const TextPath& p)
{
    std::vector<std::string> out;
    // Elements are Text, so their bytes come back exactly as split, with no registry lookup.
    for (const Text& e : p)
        out.push_back(s(e));
    return out;
}

// For example, numbered(3) gives "e0/e1/e2/"; the trailing separator adds no element.
std::string numbered(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        text += 'e';
        text += std::to_string(i);
        text += '/';
    }
    return text;
}

TEST(TextPath, Splitting)
{
    const struct
    {
        std::string text;
        char separator;
        std::vector<std::string> elements;
        // Expected to be true only when the text starts with the separator. "///" has a root but
        // no elements, while "a//b/" has no root.
        bool root;
    } cases[] = {
        {"a//b/", '/', {"a", "b"}, false},
        {"", '/', {}, false},
        {"///", '/', {}, true},
        {"/home/x/a.txt", '/', {"home", "x", "a.txt"}, true},
        {"C:\\Users\\a.kqpreset", '\\', {"C:", "Users", "a.kqpreset"}, false},
        {"\xC3\xA9t\xC3\xA9/\xF0\x9F\x8E\xB9",
         '/',
         {"\xC3\xA9t\xC3\xA9", "\xF0\x9F\x8E\xB9"},
         false},
        {"a\xFF/b", '/', {"a\xFF", "b"}, false}, // stray bytes are kept inside an element
        {"a/b\xE2", '/', {"a", "b\xE2"}, false}, // a sequence cut by the NUL ends at the NUL
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.text));
        // Built from c_str, so the text is read only up to the first NUL; the last case depends on
        // this.
        const TextPath p(c.text.c_str(), c.separator);
        EXPECT_EQ(elements(p), c.elements);
        EXPECT_EQ(p.hasRoot(), c.root);
    }
    EXPECT_TRUE(TextPath(nullptr, '/').empty());
    EXPECT_EQ(elements(TextPath(Text("x/y"))), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(elements(TextPath::fromText("/x//y")), (std::vector<std::string>{"x", "y"}));
    // A separator given as the code point U+00E9 matches its two-byte encoding as one unit, so "x"
    // and "y" are split apart.
    EXPECT_EQ(elements(TextPath("x\xC3\xA9y", char32_t(0xE9))),
              (std::vector<std::string>{"x", "y"}));
}

TEST(TextPath, JoiningBackToText)
{
    // These expectations hold only if fromNativeText splits at backslashes, since the '/' form
    // below comes out with three elements.
    const TextPath native = TextPath::fromNativeText(Text("C:\\Users\\a.kqpreset"));
    EXPECT_EQ(s(native.toText('\\')), "C:\\Users\\a.kqpreset");
    EXPECT_EQ(s(native.toNativeText()), "C:\\Users\\a.kqpreset");
    EXPECT_EQ(s(native.toText('/')), "C:/Users/a.kqpreset");
    EXPECT_EQ(s(TextPath().toText('/')), "");
    EXPECT_EQ(s(TextPath::fromText("one").toText('/')), "one");
    // '\xA0' given as a separator is not written as a raw byte; the three bytes E2 98 B9 appear
    // between the elements instead.
    EXPECT_EQ(s(TextPath::fromText("a/b").toText('\xA0')), "a\xE2\x98\xB9"
                                                           "b");
}

TEST(TextPath, AbsolutePosixPathStaysAbsoluteOnTheFileSystem)
{
    // The leading '/' sets the root flag, but it adds no element.
    const TextPath absolute = TextPath::fromText("/home/x/a.txt");
    // Its text form follows the splitting: no leading separator...
    EXPECT_EQ(s(absolute.toText('/')), "home/x/a.txt");
    // ...while the file-system form puts the root back.
    EXPECT_EQ(s(absolute.toFileSystemText()), "/home/x/a.txt");
    EXPECT_EQ(s(TextPath::fromText("home/x").toFileSystemText()), "home/x");
    // The root survives the operations that build paths from it.
    EXPECT_EQ(s(absolute.parent().toFileSystemText()), "/home/x");
    // join keeps the root of its first argument, so the result still starts with '/'.
    EXPECT_EQ(s(TextPath::join(absolute.parent(), TextPath::fromText("b.txt")).toFileSystemText()),
              "/home/x/b.txt");
    TextPath copy(absolute);
    EXPECT_TRUE(copy.hasRoot());
    TextPath moved(std::move(copy));
    EXPECT_TRUE(moved.hasRoot());
    // A moved-from path loses its root flag along with its elements.
    EXPECT_FALSE(copy.hasRoot());
    // A root with no elements gives just the separator.
    EXPECT_EQ(s(TextPath::fromText("/").toFileSystemText()), "/");
}

TEST(TextPath, KeepsTheFirstFifteenElements)
{
    const TextPath p = TextPath::fromText(numbered(16).c_str());
    ASSERT_EQ(p.getSize(), 15u);
    EXPECT_EQ(s(p[14]), "e14");

    const TextPath ten = TextPath::fromText(numbered(10).c_str());
    const TextPath eight = TextPath::fromText("x0/x1/x2/x3/x4/x5/x6/x7");
    // Ten plus eight elements are capped at 15, so x5 to x7 are dropped.
    const TextPath joined = TextPath::join(ten, eight);
    ASSERT_EQ(joined.getSize(), 15u);
    EXPECT_EQ(s(joined[9]), "e9");
    EXPECT_EQ(s(joined[10]), "x0");
    EXPECT_EQ(s(joined[14]), "x4");
}

TEST(TextPath, Parent)
{
    // The parent of an empty path and of a one-element path are both empty.
    EXPECT_TRUE(TextPath().parent().empty());
    EXPECT_TRUE(TextPath::fromText("a").parent().empty());
    EXPECT_EQ(TextPath::fromText("a/b/c").parent(), TextPath::fromText("a/b"));
}

TEST(TextPath, Equality)
{
    EXPECT_EQ(TextPath(), TextPath());
    // Equality compares the split elements, so extra separators make no difference, but the bytes
    // must match exactly, case included.
    EXPECT_EQ(TextPath::fromText("a/b"), TextPath::fromText("a//b/"));
    EXPECT_NE(TextPath::fromText("a/b"), TextPath::fromText("a/B"));
    EXPECT_NE(TextPath::fromText("a/b"), TextPath::fromText("a/b/c"));
}

TEST(TextPath, CopyAndMove)
{
    // The middle element is long enough to be stored on the heap, so copy and move must handle
    // element storage that is not local.
    TextPath source = TextPath::fromText("a/a long element of more than sixteen bytes/c");
    const TextPath copy(source);
    EXPECT_EQ(copy, source);
    EXPECT_EQ(source.getSize(), 3u);

    TextPath moved(std::move(source));
    EXPECT_EQ(moved, copy);
    EXPECT_EQ(source.getSize(), 0u);

    TextPath assigned = TextPath::fromText("x");
    assigned = std::move(moved);
    EXPECT_EQ(assigned, copy);
    EXPECT_EQ(moved.getSize(), 0u);
    EXPECT_EQ(s(assigned.last()), "c");
    // last on an empty path gives an empty text, not an error.
    EXPECT_EQ(s(TextPath().last()), "");
}

} // namespace
} // namespace kq
