// Build-time tool: turns one file into a C++ source that holds its bytes.
//
//   rovov-embed-file <input file> <output .cpp> <variable name>
//
// The output defines `const EmbeddedFile <variable name>` (resources/EmbeddedFile.h):
// the bytes as one string literal (compiled far faster than a list of numbers)
// followed by a NUL that the size does not count, so text files can be read as
// C strings. Exit status 1, with a message, when a file cannot be read or written.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// One byte inside a string literal: printable ASCII as it is, except the
// characters that end or escape a literal; everything else as a three-digit
// octal escape, which no following character can extend.
void appendByte(std::string& out, unsigned char c)
{
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?')
    {
        out.push_back(static_cast<char>(c));
        return;
    }
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned>(c));
    out.append(escape);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: %s <input> <output.cpp> <variable>\n", argv[0]);
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    const std::string name = argv[3];

    std::string out;
    out.reserve(bytes.size() * 3 + 1024);
    out += "// Generated at build time from ";
    out += argv[1];
    out += "; do not edit.\n#include \"resources/EmbeddedFile.h\"\n\nnamespace\n{\n";
    out += "alignas(16) const unsigned char kBytes[] =\n";
    constexpr size_t kPerLine = 96;
    if (bytes.empty()) out += "    \"\"";
    for (size_t i = 0; i < bytes.size(); i += kPerLine)
    {
        out += "    \"";
        for (size_t j = i; j < bytes.size() && j < i + kPerLine; ++j)
            appendByte(out, bytes[j]);
        out += "\"\n";
    }
    out += ";\n} // namespace\n\nextern const EmbeddedFile " + name + ";\n";
    out += "const EmbeddedFile " + name + "{kBytes, " + std::to_string(bytes.size()) + "u};\n";

    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << out;
    if (!file)
    {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
