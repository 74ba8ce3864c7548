/*
 * Round-trip, golden-byte and corruption tests for valueTreeToBinary and binaryToValueTree. The
 * current form starts with a 32-byte header of four little-endian 64-bit words: 0, 1, the entry
 * count N and the total length T. Each valued node then adds a path header ((length << 8) | 'P'),
 * the path bytes, a value header ((size << 4) | type) and the value bytes, and the form ends with
 * 16 zero bytes. The reader gives an empty tree for each damaged form tried here. It also reads an
 * older form built by makeOldBinaryForm, and it can take a KeyFilter that leaves out entries.
 * Golden vectors are built with the little-endian put helpers and then corrupted in place.
 */
#include "core/values/ValueTreeBinary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/text/SymbolRegistry.h"
#include "tests/support/RandomValueTrees.h"
#include "tests/support/ValuePrinting.h"

namespace kq
{
namespace
{

using testing::flattenTree;
using testing::makeOldBinaryForm;

// Keeps only the low byte of each int, so values above 255 wrap; this lets byte tables be written
// as plain int literals.
std::vector<uint8_t> bytesOf(std::initializer_list<int> list)
{
    std::vector<uint8_t> out;
    for (int b : list)
        out.push_back(static_cast<uint8_t>(b));
    return out;
}

// Writes x little-endian over four existing bytes starting at offset; the vector is not grown, so
// offset + 4 must not exceed its size.
void putU32At(std::vector<uint8_t>& v, size_t offset, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v[offset + i] = static_cast<uint8_t>(x >> (8 * i));
}

// Eight-byte form of putU32At, used here for the N and T header words.
void putU64At(std::vector<uint8_t>& v, size_t offset, uint64_t x)
{
    for (int i = 0; i < 8; ++i)
        v[offset + i] = static_cast<uint8_t>(x >> (8 * i));
}

// Empty means no children and no value on the root, which is what every failed read is expected to
// give.
bool isEmptyTree(const PropertyTree& t)
{
    return t.children().empty() && !t.getValue();
}

// The form of a tree holding only the float 0.5 at osc/index.
const std::vector<uint8_t>& oscIndexGolden()
{
    // Built once on first use. The corruption table relies on these offsets: path header at 32,
    // path bytes 36 to 44, value header at 45, float bytes 49 to 52, trailing zeros 53 to 68.
    static const std::vector<uint8_t> golden = []
    {
        std::vector<uint8_t> g = bytesOf({0,    0, 0, 0, 0, 0, 0, 0, // word 0
                                          1,    0, 0, 0, 0, 0, 0, 0, // word 1
                                          1,    0, 0, 0, 0, 0, 0, 0, // N = 1
                                          69,   0, 0, 0, 0, 0, 0, 0, // T = 48 + 8 + 9 + 4
                                          0x50, 9, 0, 0});           // (9 << 8) | 'P'
        const char* path = "osc/index";
        g.insert(g.end(), path, path + 9);
        const std::vector<uint8_t> tail = bytesOf({0x41, 0, 0, 0,   // (4 << 4) | float
                                                   0, 0, 0, 0x3f}); // 0.5f
        g.insert(g.end(), tail.begin(), tail.end());
        // The 16 trailing zero bytes count toward T, which is why the empty tree is 48 bytes long:
        // a 32-byte header plus 16 zeros.
        g.insert(g.end(), 16, 0);
        return g;
    }();
    return golden;
}

TEST(ValueTreeBinaryTest, GoldenOneValueTree)
{
    PropertyTree t;
    t.setFloatProperty("osc/index", 0.5f);
    const std::vector<uint8_t> form = valueTreeToBinary(t);
    // The size is checked first, so a length mismatch stops the test before a long byte-by-byte
    // diff.
    ASSERT_EQ(form.size(), 69u);
    EXPECT_EQ(form, oscIndexGolden());
    // Reads the golden bytes instead of form, so reading is checked apart from writing.
    const PropertyTree back = binaryToValueTree(oscIndexGolden());
    EXPECT_EQ(flattenTree(back), flattenTree(t));
}

TEST(ValueTreeBinaryTest, GoldenEmptyTree)
{
    // An empty tree is only the header and the trailing zeros: word 1 is 1, N stays 0 and T is 48.
    std::vector<uint8_t> expected(48, 0);
    expected[8] = 1;
    expected[24] = 48;
    EXPECT_EQ(valueTreeToBinary(PropertyTree()), expected);
    EXPECT_TRUE(isEmptyTree(binaryToValueTree(expected)));
}

TEST(ValueTreeBinaryTest, RootValueIsNotWrittenAndParentPrecedesChild)
{
    PropertyTree t;
    t.setProperty(Path(), Value(1));
    t.setIntProperty("a/b", 2);
    // Set after its child, so the order check shows the writer puts the parent first whatever the
    // insertion order.
    t.setIntProperty("a", 3);
    const std::vector<uint8_t> form = valueTreeToBinary(t);
    const std::string s(form.begin(), form.end());
    // Looks for the whole start of entry "a": path header 0x50 with length byte 1, then 'a'. The
    // length 5 is passed because the literal holds zero bytes. A plain find("a") would also match
    // inside "a/b".
    const size_t posA = s.find(std::string("\x50\x01\x00\x00"
                                           "a",
                                           5));
    const size_t posAB = s.find("a/b");
    ASSERT_NE(posA, std::string::npos);
    ASSERT_NE(posAB, std::string::npos);
    EXPECT_LT(posA, posAB);
    EXPECT_EQ(form[16], 2); // N counts the two valued nodes, not the root
}

TEST(ValueTreeBinaryTest, RandomTreesRoundTrip)
{
    // A fixed seed makes a failing tree index repeat on every run.
    std::mt19937 rng(1234);
    for (int i = 0; i < 300; ++i)
    {
        const PropertyTree t = testing::makeRandomValueTree(rng, {});
        const PropertyTree back = binaryToValueTree(valueTreeToBinary(t));
        ASSERT_EQ(flattenTree(back), flattenTree(t)) << "tree " << i;
    }
}

TEST(ValueTreeBinaryTest, ShortVectorsReadEmpty)
{
    for (size_t n = 0; n < 20; ++n)
    {
        // Prefixes of 0 to 19 bytes of the golden form, each shorter than its 32-byte header.
        std::vector<uint8_t> v(oscIndexGolden().begin(), oscIndexGolden().begin() + n);
        EXPECT_TRUE(isEmptyTree(binaryToValueTree(v))) << n;
    }
}

// Corruptions of the golden form; each must give an empty tree.
struct Corruption
{
    const char* name;
    // Edits the copied golden vector in place; the captureless lambdas in the table convert to
    // this pointer type.
    void (*apply)(std::vector<uint8_t>&);
};

// N = 5 exceeds (69 - 32) / 8 = 4, the most 8-byte minimum entries that fit. Offset 45 is the
// value header, so writing (size << 4) | type there tests unknown type codes and sizes that do not
// match their type, such as a 6-byte float array, which is not a whole number of floats.
const Corruption kCorruptions[] = {
    {"T below 32", [](auto& v) { putU64At(v, 24, 31); }},
    {"T above the bytes given", [](auto& v) { putU64At(v, 24, 70); }},
    {"T huge", [](auto& v) { putU64At(v, 24, ~uint64_t{0}); }},
    {"N above (T - 32) / 8", [](auto& v) { putU64At(v, 16, 5); }},
    {"N huge", [](auto& v) { putU64At(v, 16, ~uint64_t{0} / 2); }},
    {"N one more than written", [](auto& v) { putU64At(v, 16, 2); }},
    {"path tag not P", [](auto& v) { v[32] = 'Q'; }},
    {"path length past T", [](auto& v) { putU32At(v, 32, (200u << 8) | 'P'); }},
    {"path length 2^24 - 1", [](auto& v) { putU32At(v, 32, 0xFFFFFF00u | 'P'); }},
    {"value type 6", [](auto& v) { putU32At(v, 45, (4u << 4) | 6); }},
    {"value type 15", [](auto& v) { putU32At(v, 45, (4u << 4) | 15); }},
    {"float of size 8", [](auto& v) { putU32At(v, 45, (8u << 4) | 1); }},
    {"int of size 3", [](auto& v) { putU32At(v, 45, (3u << 4) | 5); }},
    {"float array of size 6", [](auto& v) { putU32At(v, 45, (6u << 4) | 4); }},
    {"undefined of size 4", [](auto& v) { putU32At(v, 45, (4u << 4) | 0); }},
    {"value size past T", [](auto& v) { putU32At(v, 45, (0x0FFFFFFFu << 4) | 3); }},
    // The last entry ends at offset 53; T = 52 cuts its last byte off.
    {"truncated last entry",
     [](auto& v)
     {
         // T is lowered together with the size, so the header agrees with the bytes given and only
         // the entry is cut short.
         putU64At(v, 24, 52);
         v.resize(52);
     }},
};

TEST(ValueTreeBinaryTest, CorruptionsGiveEmptyTree)
{
    for (const auto& c : kCorruptions)
    {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps the corruptions from piling up.
        std::vector<uint8_t> v = oscIndexGolden();
        c.apply(v);
        EXPECT_TRUE(isEmptyTree(binaryToValueTree(v)));
    }
}

TEST(ValueTreeBinaryTest, DamageInALaterEntryDiscardsEarlierOnes)
{
    PropertyTree t;
    t.setFloatProperty("a", 1.f);
    t.setFloatProperty("b", 2.f);
    std::vector<uint8_t> v = valueTreeToBinary(t);
    // Each float entry takes 13 bytes, so "b" starts at 45 and the form ends at 58 + 16 = 74.
    // Offset 74 - 24 = 50 is the low byte of b's value header, and 0xFF there sets the type nibble
    // to 15. The intact entry "a" before it is not kept either.
    v[v.size() - 16 - 8] = 0xFF; // the second entry's value header gets type 15
    EXPECT_TRUE(isEmptyTree(binaryToValueTree(v)));
}

TEST(ValueTreeBinaryTest, BytesAfterTAreIgnored)
{
    std::vector<uint8_t> v = oscIndexGolden();
    v.insert(v.end(), {1, 2, 3, 4, 5});
    EXPECT_EQ(binaryToValueTree(v).valueAt("osc/index"), Value(0.5f));
    // The trailing zeros inside T are not read either.
    std::vector<uint8_t> w = oscIndexGolden();
    // Offset 60 lies inside the trailing zeros at 53 to 68.
    w[60] = 0xAB;
    EXPECT_EQ(binaryToValueTree(w).valueAt("osc/index"), Value(0.5f));
}

TEST(ValueTreeBinaryTest, PathTextsAreCleanedAndSplit)
{
    std::vector<uint8_t> v = oscIndexGolden();
    // "osc/index" -> "osc\xFFndex" and "os//index".
    std::vector<uint8_t> bad = v;
    // Offset 40 is the 'i' of "index"; the invalid byte comes back as U+FFFD, whose UTF-8 bytes
    // are EF BF BD.
    bad[40] = 0xFF;
    const PropertyTree t1 = binaryToValueTree(bad);
    EXPECT_EQ(t1.valueAt(Path("osc/\xEF\xBF\xBD"
                              "ndex")),
              Value(0.5f));
    std::vector<uint8_t> slashes = v;
    slashes[38] = '/'; // "os//index"
    const PropertyTree t2 = binaryToValueTree(slashes);
    // The empty segment between the two slashes is dropped, leaving a two-segment path.
    EXPECT_EQ(t2.valueAt("os/index"), Value(0.5f));
}

TEST(ValueTreeBinaryTest, EmptyPathStoresInRootWhichIsNeverWrittenAgain)
{
    // Starts from the empty-tree form. The 12-byte entry goes in after the 32-byte header, then N
    // and T are set to match, making T = 60.
    std::vector<uint8_t> v(48, 0);
    v[8] = 1;
    v.insert(v.begin() + 32, {0x50, 0, 0, 0, 0x41, 0, 0, 0, 0, 0, 0x80, 0x3f}); // "" -> 1.0f
    putU64At(v, 16, 1);
    putU64At(v, 24, v.size());
    const PropertyTree t = binaryToValueTree(v);
    // The zero-length path lands on the root itself and makes no child.
    EXPECT_EQ(t.getValue(), Value(1.f));
    EXPECT_TRUE(t.begin() == t.end());
    // When written again, the root value is skipped, leaving the bare 48-byte empty form.
    EXPECT_EQ(valueTreeToBinary(t).size(), 48u);
}

TEST(ValueTreeBinaryTest, LargeTextGoesToHeapAndTextsAreCleaned)
{
    PropertyTree t;
    // After the round trip the 100-byte text is stored on the heap and the 48-byte text is stored
    // locally.
    t.setTextProperty("big", Text(std::string(100, 'x').c_str()));
    t.setTextProperty("local", Text(std::string(48, 'y').c_str()));
    const PropertyTree back = binaryToValueTree(valueTreeToBinary(t));
    EXPECT_FALSE(back.valueAt("big").isStoredLocally());
    EXPECT_TRUE(back.valueAt("local").isStoredLocally());
    EXPECT_EQ(back.valueAt("big"), t.valueAt("big"));

    PropertyTree bad;
    // The literal is split so that the hex escape \xFF does not also swallow the hex digit 'b'.
    bad.setProperty("t", Value("a\xFF"
                               "b"));
    // The invalid byte is replaced by U+FFFD during the round trip.
    EXPECT_EQ(binaryToValueTree(valueTreeToBinary(bad)).valueAt("t"), Value("a\xEF\xBF\xBD"
                                                                            "b"));
}

TEST(ValueTreeBinaryTest, OldFormReads)
{
    const uint8_t blob[] = {9, 8, 7};
    // The old form has a 16-byte header, with N at 0 and T at 8. Its value headers are (length <<
    // 8) | tag, with letter tags.
    const std::vector<uint8_t> v = makeOldBinaryForm({{"osc/index", Value(0.5f)},
                                                      {"voices", Value(8)},
                                                      {"name", Value("abc")},
                                                      {"data", Value(blob, 3)}});
    const PropertyTree t = binaryToValueTree(v);
    EXPECT_EQ(t.valueAt("osc/index"), Value(0.5f));
    EXPECT_EQ(t.valueAt("voices"), Value(8));
    EXPECT_EQ(t.valueAt("name"), Value("abc"));
    EXPECT_EQ(t.valueAt("data"), Value(blob, 3));
}

TEST(ValueTreeBinaryTest, OldFormFloatOfEightBytesReadsFirstFour)
{
    // 'F' with L = 8: 1.0f then four bytes that are skipped.
    std::vector<uint8_t> v = makeOldBinaryForm({{"f", Value(std::vector<float>{1.f, 2.f})}});
    // Offset 21 is the value header of entry "f": 16-byte header, 4-byte path header, one path
    // byte. A float tag with length 8 is written over the two-float array, and only the first
    // float is read.
    putU32At(v, 16 + 4 + 1, (8u << 8) | 'F');
    EXPECT_EQ(binaryToValueTree(v).valueAt("f"), Value(1.f));
}

TEST(ValueTreeBinaryTest, OldFormCorruptionsGiveEmptyTree)
{
    // This two-entry old form must read correctly, so each empty result below comes from its one
    // edit.
    const std::vector<uint8_t> good = makeOldBinaryForm({{"a", Value(1.f)}, {"b", Value(2)}});
    ASSERT_FALSE(isEmptyTree(binaryToValueTree(good)));
    // Offsets: entry "a" at 16: path header 16, 'a' 20, value header 21, bytes 25..28.
    struct Case
    {
        const char* name;
        void (*apply)(std::vector<uint8_t>&);
    };
    // Offset 21 is entry "a"'s value header, as in the layout comment above. The limits mirror the
    // current form, with 16 in place of 32 as the header size; U is refused as a value tag even
    // with length 4.
    const Case cases[] = {
        {"value tagged U", [](auto& v) { putU32At(v, 21, (4u << 8) | 'U'); }},
        {"F with L = 2", [](auto& v) { putU32At(v, 21, (2u << 8) | 'F'); }},
        {"L with L = 0", [](auto& v) { putU32At(v, 21, (0u << 8) | 'L'); }},
        {"unknown tag", [](auto& v) { putU32At(v, 21, (4u << 8) | 'Z'); }},
        {"path tag not P", [](auto& v) { v[16] = 'T'; }},
        {"length past T", [](auto& v) { putU32At(v, 21, (1000u << 8) | 'B'); }},
        {"T below 16", [](auto& v) { putU64At(v, 8, 15); }},
        {"T above the bytes", [](auto& v) { putU64At(v, 8, v.size() + 1); }},
        {"N above (T - 16) / 8", [](auto& v) { putU64At(v, 0, 100); }},
        {"N one more than written", [](auto& v) { putU64At(v, 0, 3); }},
        {"16 bytes only", [](auto& v) { v.resize(16); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> v = good;
        c.apply(v);
        EXPECT_TRUE(isEmptyTree(binaryToValueTree(v)));
    }
}

TEST(ValueTreeBinaryTest, SymbolHashCollisionGivesEmptyTreeWithoutThrowing)
{
    // Register another text under the hash of "collide_bin", then read a form whose
    // path uses "collide_bin".
    testing::registerTextUnderHash(symbolHash("collide_bin"), "not_collide_bin");
    PropertyTree t;
    t.setFloatProperty("a/placeholder", 0.5f);
    std::vector<uint8_t> v = valueTreeToBinary(t);
    // The unedited form must read, so the empty result below comes from the collision alone.
    ASSERT_FALSE(isEmptyTree(binaryToValueTree(v)));
    // Path "a/placeholder" starts at 36, so offset 38 is where "placeholder" begins. Overwriting
    // in place with a name of equal length keeps every length field valid.
    std::memcpy(v.data() + 36 + 2, "collide_bin", 11); // same length as "placeholder"
    PropertyTree fromCurrent;
    EXPECT_NO_THROW(fromCurrent = binaryToValueTree(v));
    EXPECT_TRUE(isEmptyTree(fromCurrent));
    // The same collision, this time through the old-form reader.
    std::vector<uint8_t> w = makeOldBinaryForm({{"x/collide_bin", Value(1.f)}});
    PropertyTree result;
    EXPECT_NO_THROW(result = binaryToValueTree(w));
    EXPECT_TRUE(isEmptyTree(result));
}

// A filter keeps the entries it knows; the others are left out unread, counted, and none of
// their names is registered. Damage still gives an empty tree, with nothing counted.
TEST(ValueTreeBinaryTest, FilterKeepsKnownEntriesAndRegistersNothing)
{
    // Hyphenated, to match the form after the rewrite below.
    const Path known("filter-bin/known");
    std::vector<uint8_t> form;
    {
        PropertyTree t;
        // Three entries, two of which the filter rejects: one beside the known entry and one a
        // level deeper.
        t.setFloatProperty(Path("filter_bin/known"), 1.f);
        t.setFloatProperty(Path("filter_bin/made_up_1"), 2.f);
        t.setFloatProperty(Path("filter_bin/made_up_2/deeper"), 2.f);
        form = valueTreeToBinary(t);
    }
    // The same form with names nobody registered: '_' becomes '-' (no other byte is '_').
    for (uint8_t& b : form)
        if (b == '_') b = '-';
    // Taken after the writes, so only symbols made by the read would change the size.
    const size_t before = SymbolRegistry::instance().size();

    // Accepts only the exact known path and ignores the text argument.
    KeyFilter filter([&known](const Path& p, std::string_view) { return p == known; });
    const PropertyTree read = binaryToValueTree(form, &filter);
    EXPECT_EQ(SymbolRegistry::instance().size(), before);
    EXPECT_EQ(flattenTree(read).size(), 1u);
    EXPECT_EQ(read.valueAt(known), Value(1.f));
    EXPECT_EQ(filter.leftOut(), 2u);
    // rfind with a start of 0 is a prefix test, since either made-up entry may be the first one
    // left out.
    EXPECT_EQ(filter.firstLeftOut().rfind("filter-bin/made-up-", 0), 0u) << filter.firstLeftOut();

    std::vector<uint8_t> damaged = form;
    // The last entry, "filter-bin/made-up-2/deeper", ends with its float bytes. Cutting 20 bytes
    // removes the 16 trailing zeros and those 4 float bytes, and T is set to the new size, so only
    // that entry is damaged.
    damaged.resize(damaged.size() - 20);
    putU64At(damaged, 24, damaged.size());
    // Rejects everything, so an intact form would have counted three entries.
    KeyFilter again([](const Path&, std::string_view) { return false; });
    EXPECT_TRUE(isEmptyTree(binaryToValueTree(damaged, &again)));
    EXPECT_EQ(again.leftOut(), 0u) << "a failed read counts nothing";
}

} // namespace
} // namespace kq
