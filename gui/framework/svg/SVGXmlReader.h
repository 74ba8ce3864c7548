#pragma once

// A small pull reader for the XML of an SVG document: start and end tags with
// their attributes. Text, comments, CDATA, processing instructions and the
// document type are skipped (entities are never expanded, so no declaration
// can make the document grow). Names and values are views into the given
// text, which must outlive the reader; it is never read past its end.

#include <cstddef>
#include <string_view>
#include <vector>

namespace kq
{

class SVGXmlReader
{
public:
    struct Attribute
    {
        std::string_view name;
        std::string_view value;  // between the quotes, entities left as written
    };

    enum class Token
    {
        startElement,  // name() and attributes(); selfClosing() for <name ... />
        endElement,    // name()
        end,           // no more tags
        error,         // malformed or truncated markup; the reader stays here
    };

    // Attributes beyond this count on one element are dropped.
    static constexpr size_t kMaxAttributes = 64;

    SVGXmlReader(const char* text, size_t length) : mP(text), mEnd(text + length) {}

    Token next();

    std::string_view name() const { return mName; }
    const std::vector<Attribute>& attributes() const { return mAttributes; }
    bool selfClosing() const { return mSelfClosing; }
    // The value of the attribute of that name on the current start tag, or empty.
    std::string_view attribute(std::string_view name) const;
    bool hasAttribute(std::string_view name) const;

private:
    bool skipPast(std::string_view terminator);
    bool skipDeclaration();
    std::string_view readName();
    Token fail();

    const char* mP;
    const char* mEnd;
    bool mFailed = false;
    std::string_view mName;
    std::vector<Attribute> mAttributes;
    bool mSelfClosing = false;
};

}  // namespace kq
