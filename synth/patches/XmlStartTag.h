#pragma once

// A bounded reader of the attributes of one XML start tag, for text from
// outside the program (old patch files). Well-formedness is checked rather
// than guessed: any fault refuses the whole tag, nothing partial is returned.
// Pure function of its arguments: [thread-safe].

#include <cstddef>
#include <string>
#include <vector>

namespace kq
{

struct XmlAttribute
{
    std::string name;
    std::string value; // entities decoded, UTF-8
};

// Limits of a start tag; a longer tag or one with more attributes is refused.
inline constexpr size_t kMaxXmlStartTagBytes = size_t{1} << 20;
inline constexpr size_t kMaxXmlAttributes = 4096;

// Reads the attributes of a start tag from `text`, the first character after
// the element name, up to and including the closing '>' or "/>". Accepted:
// white space (space, tab, line feed, carriage return) before each attribute,
// names of XML name characters (ASCII letters, digits, '_', ':', '-', '.',
// and bytes 0x80 and above; no digit, '-' or '.' first), '=' with optional
// white space around it, values in double or single quotes holding neither
// '<' nor their own quote, the entities &lt; &gt; &amp; &quot; &apos; and
// character references &#N; and &#xH; of code points 1 to 0x10FFFF outside
// the surrogates. Everything after the tag is ignored.
// True and the attributes in order in `out`; false (out cleared) for a tag
// that is unclosed, malformed, longer than kMaxXmlStartTagBytes or with more
// than kMaxXmlAttributes attributes. A null text is refused.
bool readXmlStartTagAttributes(const char* text, std::vector<XmlAttribute>& out);

} // namespace kq
