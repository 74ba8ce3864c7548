/*
 * Reads the tags of a bounded buffer one at a time: next() jumps to each '<', skips comments,
 * CDATA, declarations and processing instructions, then parses an end tag or a start tag with
 * quoted attributes into views held in mName and mAttributes. Any malformed or truncated markup
 * goes through fail(), which latches mFailed so every later next() returns error. attribute() and
 * hasAttribute() search the current tag's attributes in order.
 */
#include "gui/framework/svg/SVGXmlReader.h"

#include "gui/framework/svg/SVGValues.h"

#include <cstring>

namespace kq
{

namespace
{

bool startsWith(const char* p, const char* end, std::string_view prefix)
{
    // The length is checked first, so memcmp never reads past end.
    return static_cast<size_t>(end - p) >= prefix.size() && std::memcmp(p, prefix.data(), prefix.size()) == 0;
}

bool isNameChar(char c)
{
    // A name stops at space, tag punctuation or a quote, so in "fill=" the name is "fill".
    return !svgIsSpace(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\'';
}

}  // namespace

SVGXmlReader::Token SVGXmlReader::fail()
{
    mFailed = true;
    // Clearing the name and attributes means a caller that reads them after an error sees none.
    mName = {};
    mAttributes.clear();
    return Token::error;
}

bool SVGXmlReader::skipPast(std::string_view terminator)
{
    // On success mP lands just past the terminator; on failure mP is left unchanged.
    const std::string_view rest(mP, static_cast<size_t>(mEnd - mP));
    const size_t at = rest.find(terminator);
    if (at == std::string_view::npos)
        return false;
    mP += at + terminator.size();
    return true;
}

// <!DOCTYPE ...> and other <!...> declarations, with an internal subset in [ ].
bool SVGXmlReader::skipDeclaration()
{
    // Quotes hide brackets and '>', so <!DOCTYPE svg [ <!ENTITY e "a>b"> ]> ends only at its last
    // '>'; an unmatched ']' keeps the count at zero.
    int brackets = 0;
    char quote = 0;
    for (; mP < mEnd; ++mP)
    {
        const char c = *mP;
        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[')
        {
            ++brackets;
        }
        else if (c == ']')
        {
            brackets = brackets > 0 ? brackets - 1 : 0;
        }
        else if (c == '>' && brackets == 0)
        {
            ++mP;
            return true;
        }
    }
    return false;
}

std::string_view SVGXmlReader::readName()
{
    const char* start = mP;
    while (mP < mEnd && isNameChar(*mP))
        ++mP;
    return {start, static_cast<size_t>(mP - start)};
}

SVGXmlReader::Token SVGXmlReader::next()
{
    // Once failed, the reader stays at error however often it is called.
    if (mFailed)
        return Token::error;
    mName = {};
    mAttributes.clear();
    mSelfClosing = false;
    for (;;)
    {
        // Text between tags is skipped by jumping straight to the next '<'.
        const void* lt = std::memchr(mP, '<', static_cast<size_t>(mEnd - mP));
        if (lt == nullptr)
        {
            mP = mEnd;
            return Token::end;
        }
        mP = static_cast<const char*>(lt) + 1;
        if (startsWith(mP, mEnd, "!--"))
        {
            // The "!--" is stepped over before searching, so "<!-->" is not taken as a closed
            // comment.
            mP += 3;
            if (!skipPast("-->"))
                return fail();
        }
        else if (startsWith(mP, mEnd, "![CDATA["))
        {
            if (!skipPast("]]>"))
                return fail();
        }
        else if (startsWith(mP, mEnd, "!"))
        {
            // Tested after the comment and CDATA cases, which also start with '!'; in another
            // order they would be treated as declarations.
            if (!skipDeclaration())
                return fail();
        }
        else if (startsWith(mP, mEnd, "?"))
        {
            if (!skipPast("?>"))
                return fail();
        }
        else
        {
            break;
        }
    }
    // An end tag takes only a name, optional spaces and '>'.
    if (mP < mEnd && *mP == '/')
    {
        ++mP;
        mName = readName();
        svgSkipSpaces(mP, mEnd);
        if (mName.empty() || mP == mEnd || *mP != '>')
            return fail();
        ++mP;
        return Token::endElement;
    }
    mName = readName();
    if (mName.empty())
        return fail();
    for (;;)
    {
        svgSkipSpaces(mP, mEnd);
        if (mP == mEnd)
            return fail();
        if (*mP == '>')
        {
            ++mP;
            return Token::startElement;
        }
        if (*mP == '/')
        {
            // A '/' must be followed at once by '>', otherwise the tag is malformed.
            if (mP + 1 == mEnd || mP[1] != '>')
                return fail();
            mP += 2;
            mSelfClosing = true;
            return Token::startElement;
        }
        const std::string_view attrName = readName();
        svgSkipSpaces(mP, mEnd);
        if (attrName.empty() || mP == mEnd || *mP != '=')
            return fail();
        ++mP;
        svgSkipSpaces(mP, mEnd);
        if (mP == mEnd || (*mP != '"' && *mP != '\''))
            return fail();
        const char quote = *mP++;
        // The value ends at the first matching quote, so the other quote may appear inside, as in
        // title="it's".
        const void* close = std::memchr(mP, quote, static_cast<size_t>(mEnd - mP));
        if (close == nullptr)
            return fail();
        const char* valueEnd = static_cast<const char*>(close);
        // Attributes past the limit are still parsed and checked, only not stored.
        if (mAttributes.size() < kMaxAttributes)
            mAttributes.push_back({attrName, {mP, static_cast<size_t>(valueEnd - mP)}});
        mP = valueEnd + 1;
    }
}

std::string_view SVGXmlReader::attribute(std::string_view name) const
{
    // With duplicate names the first one wins.
    for (const Attribute& a : mAttributes)
        if (a.name == name)
            return a.value;
    return {};
}

bool SVGXmlReader::hasAttribute(std::string_view name) const
{
    for (const Attribute& a : mAttributes)
        if (a.name == name)
            return true;
    return false;
}

}  // namespace kq
