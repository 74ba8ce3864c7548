/*
 * Checks that Path splits text at '/' into symbols, drops empty elements and keeps at most 15 of
 * them. It builds paths from a char pointer, a Text, a Symbol, pathFromText, hashOnly and
 * findOnly. Building a Path from text registers each name in SymbolRegistry. hashOnly and findOnly
 * register nothing, so their unknown names read back as "?". Other tests join and compare paths,
 * substitute a symbol and take the relative part of a path. The helpers s, elements and numbered
 * turn paths into plain strings so that gtest can compare and print them.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/text/Path.h"
#include "core/text/SymbolRegistry.h"
#include "tests/support/RandomValueTrees.h"

namespace kq
{
namespace
{

// Copies exactly lengthInBytes bytes, so gtest compares and prints the real byte content.
std::string s(const Text& t)
{
    return std::string(t.getText(), t.lengthInBytes());
}

// Each element is shown by its registered text, so a symbol that was never registered shows as
// "?".
std::vector<std::string> elements(const Path& p)
{
    std::vector<std::string> out;
    for (Symbol e : p)
        out.push_back(s(e.getText()));
    return out;
}

// For example, numbered(3, "e") gives "e0/e1/e2/"; splitting ignores the trailing slash, so that
// is three elements.
std::string numbered(int count, const char* prefix)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::string(prefix) + std::to_string(i) + "/";
    return text;
}

TEST(Path, Splitting)
{
    const struct
    {
        std::string text;
        std::vector<std::string> elements;
    } cases[] = {
        {"a//b/", {"a", "b"}},
        {"/a/b", {"a", "b"}},
        {"", {}},
        {"/", {}},
        {"///", {}},
        {"set_param/env1/attack", {"set_param", "env1", "attack"}},
        {"with space/x", {"with space", "x"}},
        {"\xC3\xA9t\xC3\xA9/x", {"\xC3\xA9t\xC3\xA9", "x"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(elements(Path(c.text.c_str())), c.elements);
        EXPECT_EQ(elements(Path(Text(c.text.c_str()))), c.elements);
        EXPECT_EQ(elements(pathFromText(Text(c.text.c_str()))), c.elements);
        // A hashOnly path must equal the registered one, so Path equality depends on the hashes
        // and not on whether the text was stored.
        EXPECT_EQ(Path::hashOnly(c.text.c_str()), Path(c.text.c_str()));
    }
    // A null pointer gives an empty path; nothing is dereferenced.
    EXPECT_TRUE(Path(static_cast<const char*>(nullptr)).empty());
    EXPECT_TRUE(Path::hashOnly(nullptr).empty());
}

TEST(Path, KeepsTheFirstFifteenElements)
{
    // Sixteen elements e0 to e15 go in: e15 is dropped, so the last element kept, at index 14, is
    // e14.
    const Path p(numbered(16, "e").c_str());
    ASSERT_EQ(p.getSize(), 15u);
    EXPECT_EQ(p[14], Symbol("e14"));
    EXPECT_EQ(Path::hashOnly(numbered(20, "e").c_str()).getSize(), 15u);
}

TEST(Path, HashOnlyRegistersNothing)
{
    const Path looked = Path::hashOnly("path-test/looked-up-only");
    ASSERT_EQ(looked.getSize(), 2u);
    EXPECT_EQ(looked[1].getText(), Text("?"));
    EXPECT_EQ(looked[1], Symbol::hashOnly("looked-up-only"));
}

// Names read from outside are looked up, never registered: a known name keeps its text, an
// unknown one its hash only, and a different text under a registered hash is a collision.
TEST(Path, FindOnlyRegistersNothing)
{
    const Path known("path-test/known");
    const size_t before = SymbolRegistry::instance().size();
    // The leading, doubled and trailing slashes are all dropped, which leaves the three elements
    // path-test, known and made-up-by-a-file.
    const Path found = Path::findOnly("/path-test//known/made-up-by-a-file/");
    EXPECT_EQ(SymbolRegistry::instance().size(), before);
    ASSERT_EQ(found.getSize(), 3u);
    EXPECT_EQ(pathWithoutLast(found), known);
    EXPECT_EQ(found[1].getText(), Text("known"));
    EXPECT_EQ(found[2], Symbol::hashOnly("made-up-by-a-file"));
    EXPECT_EQ(found[2].getText(), Text("?"));
    EXPECT_EQ(SymbolRegistry::instance().findText(found[2].getHash()), nullptr);
    ASSERT_NE(SymbolRegistry::instance().findText(found[1].getHash()), nullptr);

    // Stores "not_collide_find" under the hash of "collide_find", so when findOnly meets that hash
    // with the other text, it throws.
    testing::registerTextUnderHash(symbolHash("collide_find"), "not_collide_find");
    EXPECT_THROW(Path::findOnly("a/collide_find"), std::runtime_error);
    // A null pointer gives an empty path instead of throwing.
    EXPECT_EQ(Path::findOnly(nullptr).getSize(), 0u);
}

TEST(Path, ToText)
{
    EXPECT_EQ(s(Path().toText('/')), "");
    EXPECT_EQ(s(Path("one").toText('/')), "one");
    EXPECT_EQ(s(Path("/a//b/").toText('/')), "a/b");
    EXPECT_EQ(s(pathText(Path("x/y/z"))), "x/y/z");
    EXPECT_EQ(s(Path("x/y").toText('.')), "x.y");
    EXPECT_EQ(s(Path("x/y").toText('\x80')), "x\xE2\x98\xB9y"); // not a code point of its own
}

TEST(Path, FromSymbol)
{
    EXPECT_EQ(elements(Path(Symbol("from/symbol"))), (std::vector<std::string>{"from", "symbol"}));
    // A _sym constant registers nothing, so its path is one element that reads "?". A registered
    // symbol's text is split at '/' like any other text.
    EXPECT_EQ(elements(Path("path-test never registered"_sym)), (std::vector<std::string>{"?"}));
}

TEST(Path, TailAndConcatenation)
{
    EXPECT_TRUE(Path().tail().empty());
    EXPECT_TRUE(Path("a").tail().empty());
    EXPECT_EQ(Path("set_param/env1/attack").tail(), Path("env1/attack"));

    const Path left(numbered(10, "l").c_str());
    const Path right(numbered(10, "r").c_str());
    // Ten plus ten elements are capped at 15, so r5 to r9 are dropped and r4 ends the joined path.
    const Path joined = left + right;
    ASSERT_EQ(joined.getSize(), 15u);
    EXPECT_EQ(joined[9], Symbol("l9"));
    EXPECT_EQ(joined[10], Symbol("r0"));
    EXPECT_EQ(joined[14], Symbol("r4"));
    EXPECT_EQ(Path("a") + Path(), Path("a"));

    // The path already holds 15 elements, so append leaves it unchanged and f14 stays last.
    Path full(numbered(15, "f").c_str());
    full.append(Symbol("dropped"));
    EXPECT_EQ(full.last(), Symbol("f14"));
}

TEST(Path, EqualityIgnoresSlotsPastTheCount)
{
    // The moved-from path must report size 0 even though its slots still hold symbols; equality
    // looks only at the first getSize slots.
    Path moved("a/b/c");
    Path target(std::move(moved));
    EXPECT_EQ(target, Path("a/b/c"));
    EXPECT_EQ(moved.getSize(), 0u);
    EXPECT_EQ(moved, Path()) << "the old symbols left in the slots do not count";
    Path assigned;
    assigned = std::move(target);
    EXPECT_EQ(target, Path());
    EXPECT_NE(Path("a/b"), Path("a/b/c"));
    EXPECT_NE(Path("a/b"), Path("a/c"));
}

TEST(Path, SubstituteSymbol)
{
    EXPECT_EQ(substitutePathSymbol(Path("a/x/b"), Symbol("x"), Path("c/d")), Path("a/c/d/b"));
    EXPECT_EQ(substitutePathSymbol(Path("a/x/b"), Symbol("q"), Path("c/d")), Path("a/x/b"));
    // Every occurrence is substituted, so replacing both x elements with an empty path leaves
    // nothing.
    EXPECT_EQ(substitutePathSymbol(Path("x/x"), Symbol("x"), Path()), Path());
    const Path many(numbered(8, "m").c_str());
    // Each of the two x elements becomes 8 elements, 16 in all, which the cap cuts to 15.
    EXPECT_EQ(substitutePathSymbol(Path("x/x"), Symbol("x"), many).getSize(), 15u);
}

TEST(Path, RelativePath)
{
    // When the first path is a prefix of the second, the rest is returned. Otherwise, as in the
    // next two lines, the second path comes back unchanged.
    EXPECT_EQ(relativePath(Path("a/b"), Path("a/b/c/d")), Path("c/d"));
    EXPECT_EQ(relativePath(Path("a/b"), Path("a/b")), Path());
    EXPECT_EQ(relativePath(Path("a/b"), Path("a/x/c")), Path("a/x/c"));
    EXPECT_EQ(relativePath(Path("a/b/c"), Path("a/b")), Path("a/b"));
}

} // namespace
} // namespace kq
