#include "synth/tuning/ScalaFiles.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kq
{

namespace
{

bool isBlankChar(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlankChar(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlankChar(s.back()))
        s.remove_suffix(1);
    return s;
}

// Walks the lines of a text; LF, CR LF and a lone CR all end a line.
// A UTF-8 byte-order mark at the start is skipped.
class LineReader
{
public:
    explicit LineReader(std::string_view text) : mText(text)
    {
        if (mText.substr(0, 3) == "\xEF\xBB\xBF") mText.remove_prefix(3);
    }

    // The next line without its line end, trimmed; false at the end of the text.
    bool next(std::string_view& line)
    {
        if (mPos >= mText.size()) return false;
        size_t end = mPos;
        while (end < mText.size() && mText[end] != '\n' && mText[end] != '\r')
            ++end;
        line = trimmed(mText.substr(mPos, end - mPos));
        mPos = end;
        if (mPos < mText.size())
        {
            const bool crlf =
                mText[mPos] == '\r' && mPos + 1 < mText.size() && mText[mPos + 1] == '\n';
            mPos += crlf ? 2 : 1;
        }
        ++mLineNumber;
        return true;
    }

    // The next line that is not a comment (and, with skipBlank, not blank).
    bool nextContent(std::string_view& line, bool skipBlank)
    {
        while (next(line))
        {
            if (!line.empty() && line.front() == '!') continue;
            if (skipBlank && line.empty()) continue;
            return true;
        }
        return false;
    }

    int lineNumber() const { return mLineNumber; }

private:
    std::string_view mText;
    size_t mPos{0};
    int mLineNumber{0};
};

// The value token at the start of a (trimmed) line: up to white space or '!'.
std::string_view leadingToken(std::string_view line)
{
    size_t end = 0;
    while (end < line.size() && !isBlankChar(line[end]) && line[end] != '!')
        ++end;
    return line.substr(0, end);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Unsigned decimal digits only, the whole of s; false when empty or too large.
bool parseUnsigned(std::string_view s, uint64_t& out)
{
    if (s.empty()) return false;
    uint64_t v = 0;
    for (char c : s)
    {
        if (!isDigit(c)) return false;
        const uint64_t d = static_cast<uint64_t>(c - '0');
        if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return false;
        v = v * 10 + d;
    }
    out = v;
    return true;
}

// An integer token with an optional sign, limited to +-1e9.
bool parseInteger(std::string_view s, int& out)
{
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-'))
    {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    uint64_t v = 0;
    if (!parseUnsigned(s, v) || v > 1000000000u) return false;
    out = negative ? -static_cast<int>(v) : static_cast<int>(v);
    return true;
}

// A decimal number: optional sign, digits with at most one '.', at least one
// digit. No exponents, no "inf" or "nan".
bool parseDecimal(std::string_view s, double& out)
{
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-'))
    {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int digits = 0, points = 0;
    for (char c : s)
    {
        if (isDigit(c))
            ++digits;
        else if (c == '.')
            ++points;
        else
            return false;
    }
    if (digits == 0 || points > 1) return false;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
    out = negative ? -v : v;
    return true;
}

// A pitch token: cents when it contains '.', else a ratio "a/b" or an integer
// "a" (a/1); both parts positive.
bool parsePitch(std::string_view token, double& cents)
{
    if (token.find('.') != std::string_view::npos) return parseDecimal(token, cents);
    const size_t slash = token.find('/');
    uint64_t num = 0, den = 1;
    if (!parseUnsigned(token.substr(0, slash), num)) return false;
    if (slash != std::string_view::npos && !parseUnsigned(token.substr(slash + 1), den))
        return false;
    if (num == 0 || den == 0) return false;
    cents = 1200.0 * (std::log2(static_cast<double>(num)) - std::log2(static_cast<double>(den)));
    return std::isfinite(cents);
}

bool fail(std::string* error, const LineReader& reader, const char* what)
{
    if (error)
    {
        *error = what;
        if (reader.lineNumber() > 0)
            *error += " (line " + std::to_string(reader.lineNumber()) + ")";
    }
    return false;
}

bool fail(std::string* error, const char* what)
{
    if (error) *error = what;
    return false;
}

} // namespace

KeyboardMapping defaultKeyboardMapping()
{
    return KeyboardMapping{};
}

bool parseScalaScale(std::string_view text, ScalaScale& out, std::string* error)
{
    if (text.size() > kMaxScalaTextBytes) return fail(error, "scale text too large");
    LineReader reader(text);
    std::string_view line;

    // The first line that is not a comment is the description, even when blank.
    if (!reader.nextContent(line, false)) return fail(error, "no description line");
    out.description.assign(line.data(), line.size());

    if (!reader.nextContent(line, true)) return fail(error, reader, "no note count");
    int count = 0;
    if (!parseInteger(leadingToken(line), count)) return fail(error, reader, "bad note count");
    if (count < 1) return fail(error, reader, "note count below 1");
    if (count > kMaxScaleNotes) return fail(error, reader, "note count too large");

    out.cents.clear();
    out.cents.reserve(static_cast<size_t>(count));
    while (static_cast<int>(out.cents.size()) < count)
    {
        if (!reader.nextContent(line, true))
            return fail(error, reader, "fewer pitch lines than the note count");
        double cents = 0;
        if (!parsePitch(leadingToken(line), cents)) return fail(error, reader, "bad pitch value");
        out.cents.push_back(cents);
    }
    if (reader.nextContent(line, true))
        return fail(error, reader, "more pitch lines than the note count");
    return true;
}

bool parseKeyboardMapping(std::string_view text, KeyboardMapping& out, std::string* error)
{
    if (text.size() > kMaxScalaTextBytes) return fail(error, "mapping text too large");
    LineReader reader(text);
    std::string_view line;

    auto readInt = [&](int& value, int lo, int hi)
    {
        return reader.nextContent(line, true) && parseInteger(leadingToken(line), value) &&
               value >= lo && value <= hi;
    };

    if (!readInt(out.mapSize, 0, kMaxKeyboardMapSize)) return fail(error, reader, "bad map size");
    if (!readInt(out.firstNote, 0, kMaxMappedKey)) return fail(error, reader, "bad first note");
    if (!readInt(out.lastNote, out.firstNote, kMaxMappedKey))
        return fail(error, reader, "bad last note");
    if (!readInt(out.middleNote, 0, kMaxMappedKey)) return fail(error, reader, "bad middle note");
    if (!readInt(out.referenceNote, 0, kMaxMappedKey))
        return fail(error, reader, "bad reference note");

    if (!reader.nextContent(line, true) ||
        !parseDecimal(leadingToken(line), out.referenceFrequency) ||
        !(out.referenceFrequency > 0.0))
        return fail(error, reader, "bad reference frequency");

    if (!readInt(out.octaveDegree, 0, kMaxScaleNotes))
        return fail(error, reader, "bad octave degree");

    out.keys.clear();
    out.keys.reserve(static_cast<size_t>(out.mapSize));
    while (reader.nextContent(line, true))
    {
        if (static_cast<int>(out.keys.size()) >= out.mapSize)
            return fail(error, reader, "more key entries than the map size");
        const std::string_view token = leadingToken(line);
        int degree = 0;
        if (token == "x" || token == "X")
            out.keys.push_back(KeyboardMapping::kUnmapped);
        else if (parseInteger(token, degree) && degree >= 0)
            out.keys.push_back(degree);
        else
            return fail(error, reader, "bad key entry");
    }
    return true;
}

} // namespace kq
