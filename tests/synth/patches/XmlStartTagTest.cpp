/*
 * Checks kq::readXmlStartTagAttributes, which reads a start tag from just after the element name
 * and either returns every attribute up to the closing '>' or '/>' or refuses the whole tag. A
 * parameterized table pairs each input with the expected verdict and attribute list. Separate
 * tests cover a null pointer and the size and attribute-count limits. Every output vector starts
 * non-empty, so each case also shows that the output is replaced on success and emptied on
 * refusal.
 */
#include "synth/patches/XmlStartTag.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

using Pairs = std::vector<std::pair<std::string, std::string>>;

// One table row holds the text given to the reader, whether it must be accepted, and the
// attributes expected in order; label only names the row in failure messages.
struct TagCase
{
    const char* label;
    std::string text; // from the first character after the element name
    bool accepted;
    Pairs attributes; // when accepted
};

class XmlStartTagCases : public ::testing::TestWithParam<TagCase>
{
};

TEST_P(XmlStartTagCases, ReadsOrRefusesWholeTag)
{
    const TagCase& c = GetParam();
    // The vector is seeded with a stale entry, so a reader that appends instead of replacing, or
    // that leaves output behind after a refusal, fails the comparison below.
    std::vector<kq::XmlAttribute> out{{"stale", "x"}};
    const bool accepted = kq::readXmlStartTagAttributes(c.text.c_str(), out);
    // ASSERT ends the row on a wrong verdict, so the attributes are compared only when the
    // verdicts agree.
    ASSERT_EQ(accepted, c.accepted) << c.label;
    Pairs got;
    for (const auto& a : out)
        got.emplace_back(a.name, a.value);
    // A refused tag must leave the output empty, and an accepted one must hold exactly the
    // expected pairs, with order and duplicates included.
    EXPECT_EQ(got, c.accepted ? c.attributes : Pairs{}) << c.label;
}

// Accepted rows come first and refused rows follow the blank line. Text after the closing '>' is
// never read, while quotes keep '>' and '/' inside a value from ending the tag.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlStartTagCases,
    ::testing::Values(
        TagCase{"no attributes", ">", true, {}}, TagCase{"empty-element tag", "/>", true, {}},
        TagCase{"space before the end", " \t\r\n/>", true, {}},
        TagCase{"two attributes, rest ignored",
                R"( a="1" b="two words"><x y="z"/>)",
                true,
                {{"a", "1"}, {"b", "two words"}}},
        TagCase{"white space around '='", " a \n=\t\"1\">", true, {{"a", "1"}}},
        TagCase{"single quotes",
                " a='it \"is\"' b=\"it's\">",
                true,
                {{"a", "it \"is\""}, {"b", "it's"}}},
        TagCase{"'>' and '/' inside a value", R"( a="x>y/z"/>)", true, {{"a", "x>y/z"}}},
        TagCase{"empty value", R"( a="">)", true, {{"a", ""}}},
        TagCase{
            "predefined entities", R"( a="&lt;&gt;&amp;&quot;&apos;">)", true, {{"a", "<>&\"'"}}},
        TagCase{"character references",
                R"( a="&#65;&#x42;&#xe9;&#x20AC;&#x1F600;">)",
                true,
                {{"a", "AB\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"}}},
        TagCase{
            "entity text kept literally once decoded", R"( a="&amp;lt;">)", true, {{"a", "&lt;"}}},
        TagCase{"name characters", R"( _a:b-c.9="1">)", true, {{"_a:b-c.9", "1"}}},
        TagCase{"repeated name kept twice, in order",
                R"( a="1" a="2">)",
                true,
                {{"a", "1"}, {"a", "2"}}},

        TagCase{"empty text: unclosed", "", false, {}},
        TagCase{"unclosed tag", R"( a="1")", false, {}},
        TagCase{"'/' not followed by '>'", R"( a="1" / >)", false, {}},
        TagCase{"unterminated value", R"( a="1>)", false, {}},
        TagCase{"name without value", R"( a b="1">)", false, {}},
        TagCase{"name and '=' without value", R"( a=>)", false, {}},
        TagCase{"unquoted value", R"( a=1>)", false, {}},
        TagCase{"no space between attributes", R"( a="1"b="2">)", false, {}},
        TagCase{"no space after the element name", R"(a="1">)", false, {}},
        TagCase{"name starting with a digit", R"( 9a="1">)", false, {}},
        TagCase{"'/' in a name", R"( a/b="1">)", false, {}},
        TagCase{"'<' in a value", R"( a="x<y">)", false, {}},
        TagCase{"bare '&'", R"( a="x & y">)", false, {}},
        TagCase{"unknown entity", R"( a="&nbsp;">)", false, {}},
        TagCase{"unterminated entity", R"( a="&amp">)", false, {}},
        TagCase{"character reference 0", R"( a="&#0;">)", false, {}},
        TagCase{"surrogate reference", R"( a="&#xD800;">)", false, {}},
        TagCase{"reference past U+10FFFF", R"( a="&#x110000;">)", false, {}},
        TagCase{"huge decimal reference", R"( a="&#99999999999;">)", false, {}},
        TagCase{"reference without digits", R"( a="&#x;">)", false, {}}));

TEST(XmlStartTag, NullTextIsRefused)
{
    std::vector<kq::XmlAttribute> out;
    EXPECT_FALSE(kq::readXmlStartTagAttributes(nullptr, out));
}

TEST(XmlStartTag, LimitsOnSizeAndAttributeCount)
{
    std::vector<kq::XmlAttribute> out;

    // A value that runs the tag past the size limit: refused even though it closes.
    const std::string longValue(kq::kMaxXmlStartTagBytes, 'v');
    // The value alone is kMaxXmlStartTagBytes long, so the six characters around it push the tag
    // past the limit even though it closes properly.
    EXPECT_FALSE(kq::readXmlStartTagAttributes((" a=\"" + longValue + "\">").c_str(), out));
    // Sixteen bytes under the limit leaves room for those six characters, so this tag fits and its
    // value comes back whole.
    const std::string fits(kq::kMaxXmlStartTagBytes - 16, 'v');
    ASSERT_TRUE(kq::readXmlStartTagAttributes((" a=\"" + fits + "\">").c_str(), out));
    EXPECT_EQ(out.at(0).value.size(), fits.size());

    std::string many;
    for (size_t i = 0; i < kq::kMaxXmlAttributes; ++i)
        many += " a=\"\"";
    // Exactly kMaxXmlAttributes empty attributes, all named a, are accepted; one more refuses the
    // tag and clears the output.
    EXPECT_TRUE(kq::readXmlStartTagAttributes((many + ">").c_str(), out));
    EXPECT_EQ(out.size(), kq::kMaxXmlAttributes);
    EXPECT_FALSE(kq::readXmlStartTagAttributes((many + " a=\"\">").c_str(), out));
    EXPECT_TRUE(out.empty());
}

} // namespace
