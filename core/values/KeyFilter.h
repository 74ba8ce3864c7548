#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/text/Path.h"

namespace kq
{

// Which entries of a tree read from outside the program (a host state, a preset, patch text) a
// reader keeps. The reader splits each key with Path::findOnly, so no name it reads is
// registered, and asks keep(); the names the program knows were registered by the program
// itself, so outside data never grows the process-wide symbol registry, and an entry of unknown
// names costs no tree node. Counts what it left out. One filter serves one read. [main-thread]
class KeyFilter
{
public:
    // known: true for an entry the program has a use for, given its path and its key as the
    // file wrote it.
    using Known = std::function<bool(const Path& path, std::string_view keyText)>;

    explicit KeyFilter(Known known) : mKnown(std::move(known)) {}

    // True to keep the entry; otherwise counts it and remembers the key text of the first.
    bool keep(const Path& path, std::string_view keyText);

    // Forgets what was left out: the reader failed as a whole and gives an empty tree.
    void forget()
    {
        mLeftOut = 0;
        mFirstLeftOut.clear();
    }

    size_t leftOut() const { return mLeftOut; }
    // The key of the first entry left out, as the file wrote it (at most 200 bytes).
    const std::string& firstLeftOut() const { return mFirstLeftOut; }

private:
    Known mKnown;
    size_t mLeftOut{0};
    std::string mFirstLeftOut;
};

} // namespace kq
