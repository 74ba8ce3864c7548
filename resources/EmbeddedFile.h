#pragma once

// A file built into the program: its bytes, made at build time from a file of
// the source tree or of a Debian package (see resources/CMakeLists.txt).
// Constant data: [thread-safe].

#include <cstddef>

struct EmbeddedFile
{
    const unsigned char* data; // followed by one NUL byte that size does not count
    size_t size;               // bytes
};

// One resource of the editor: the name it is stored under in the view
// resources and the file it is made from.
struct EmbeddedResource
{
    const char* name;
    const EmbeddedFile* file;
};
