/*
 * Scans the attribute list of one start tag in a single left-to-right pass.
 * readXmlStartTagAttributes limits the text with strnlen and scan builds one XmlAttribute at a
 * time, decoding entities and character references into UTF-8 through decodeEntity,
 * characterReference and appendUtf8. scan stops at the first fault, and the caller then clears
 * what was collected, so out holds either every attribute or none.
 */
#include "synth/patches/XmlStartTag.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kq
{
namespace
{

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameStartChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    // Every byte from 0x80 up counts, so each byte of a multi-byte UTF-8 name passes on its own.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || u >= 0x80;
}

bool isNameChar(char c)
{
    return isNameStartChar(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

void appendUtf8(std::string& out, uint32_t cp)
{
    // One to four bytes by the size of cp; for example 0xE9 gives 0xC3 0xA9. cp is at most
    // 0x10FFFF here.
    if (cp < 0x80)
    {
        out.push_back(static_cast<char>(cp));
    }
    else if (cp < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// A character reference body ("#65", "#x41"): its code point, or 0 when it is
// malformed or names no allowed character.
uint32_t characterReference(std::string_view body)
{
    // "#" alone and, after the digits check, "#x" give 0, and so does "&#0;", so U+0000 is
    // refused.
    if (body.size() < 2 || body[0] != '#') return 0;
    // Only lowercase 'x' marks hex: in "#X41", 'X' is not a decimal digit and fails.
    const bool hex = body[1] == 'x';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    uint32_t cp = 0;
    for (char c : digits)
    {
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = static_cast<uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            d = static_cast<uint32_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            d = static_cast<uint32_t>(c - 'A' + 10);
        else
            return 0;
        cp = cp * (hex ? 16u : 10u) + d;
        // Checked per digit, so cp stays below 0x110000 before the next multiply and cannot wrap;
        // "#x110000" gives 0, while leading zeros are allowed.
        if (cp > 0x10FFFF) return 0;
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return cp;
}

// Decodes the entity whose '&' is at tag[i] into out; the index after its ';',
// or 0 when the reference is malformed.
size_t decodeEntity(std::string_view tag, size_t i, std::string& out)
{
    constexpr size_t kMaxEntityBody = 10; // "#x10FFFF" with room for leading zeros
    // The ';' must come within 10 body characters, so "&#x0010FFFF;" is read, while a longer or
    // unclosed reference fails without scanning the rest of the tag.
    const size_t limit = std::min(tag.size(), i + 2 + kMaxEntityBody);
    size_t semicolon = i + 1;
    while (semicolon < limit && tag[semicolon] != ';')
        ++semicolon;
    if (semicolon >= limit) return 0;
    const std::string_view body = tag.substr(i + 1, semicolon - i - 1);
    if (body == "lt")
        out.push_back('<');
    else if (body == "gt")
        out.push_back('>');
    else if (body == "amp")
        out.push_back('&');
    else if (body == "quot")
        out.push_back('"');
    else if (body == "apos")
        out.push_back('\'');
    else if (const uint32_t cp = characterReference(body))
        appendUtf8(out, cp);
    else
        return 0;
    // Always at least i + 2, so 0 can mean failure; names other than the five, such as "&nbsp;",
    // have already failed.
    return semicolon + 1;
}

bool scan(std::string_view tag, std::vector<XmlAttribute>& out)
{
    size_t i = 0;
    const size_t n = tag.size(); // the view ends at the text's NUL or at the length limit
    while (true)
    {
        const size_t spaceStart = i;
        while (i < n && isXmlSpace(tag[i]))
            ++i;
        // Both the text's end and the length limit land here.
        if (i >= n) return false; // unclosed tag
        if (tag[i] == '>') return true;
        // A '/' must be followed directly by '>'.
        if (tag[i] == '/') return i + 1 < n && tag[i + 1] == '>';
        // White space is needed before every attribute: after the element name, and between
        // values, so a="1"b="2" is refused.
        if (i == spaceStart) return false; // a name must follow white space
        if (!isNameStartChar(tag[i])) return false;

        XmlAttribute attribute;
        const size_t nameStart = i;
        while (i < n && isNameChar(tag[i]))
            ++i;
        attribute.name.assign(tag.substr(nameStart, i - nameStart));

        while (i < n && isXmlSpace(tag[i]))
            ++i;
        // This also catches a name cut off by the end of the view.
        if (i >= n || tag[i] != '=') return false; // an attribute without a value
        ++i;
        while (i < n && isXmlSpace(tag[i]))
            ++i;
        if (i >= n || (tag[i] != '"' && tag[i] != '\'')) return false;
        const char quote = tag[i++];
        while (true)
        {
            if (i >= n) return false; // unterminated value
            const char c = tag[i];
            if (c == quote) break;
            if (c == '<') return false;
            if (c == '&')
            {
                i = decodeEntity(tag, i, attribute.value);
                if (i == 0) return false;
                continue;
            }
            attribute.value.push_back(c);
            ++i;
        }
        ++i; // the closing quote
        // Tested before adding, so exactly kMaxXmlAttributes attributes are accepted and the next
        // one refuses the tag.
        if (out.size() >= kMaxXmlAttributes) return false;
        out.push_back(std::move(attribute));
    }
}

} // namespace

bool readXmlStartTagAttributes(const char* text, std::vector<XmlAttribute>& out)
{
    // Cleared first, so earlier contents never mix with this tag's attributes.
    out.clear();
    if (!text) return false;
    // A tag not closed within the limit is seen as unclosed.
    const std::string_view tag(text, strnlen(text, kMaxXmlStartTagBytes));
    if (scan(tag, out)) return true;
    out.clear();
    return false;
}

} // namespace kq
