#pragma once

#include <memory>
#include <string_view>

#include "core/text/Text.h"
#include "core/text/TextOrder.h"
#include "core/text/TextPath.h"
#include "core/values/Tree.h"

namespace kq
{

// The order of names within one folder of a file tree: collateLess, and between names it does not
// tell apart (the same text composed differently, "café" with a precomposed or a combining accent)
// their bytes, so that every distinct name keeps its own node in a stable place.
struct FileNameLess
{
    bool operator()(const Text& a, const Text& b) const
    {
        if (collateLess(a, b)) return true;
        if (collateLess(b, a)) return false;
        return std::string_view(a.getText(), a.lengthInBytes()) <
               std::string_view(b.getText(), b.lengthInBytes());
    }
};

// Files below a folder, keyed by their path elements (folder and file names, well-formed UTF-8)
// in file-name order (FileNameLess). A file's node holds its full path; a folder's node holds
// null. Names that differ in any byte address different nodes. Walk it with begin(),
// which stops at nodes holding a file: a folder's files come at the folder's place among its
// siblings.
class FileTree : public Tree<std::unique_ptr<TextPath>, Text, FileNameLess, TextPath, FileTree>
{
public:
    using Base = Tree<std::unique_ptr<TextPath>, Text, FileNameLess, TextPath, FileTree>;

    FileTree() = default;
    FileTree(FileTree&&) noexcept = default;
    FileTree& operator=(FileTree&&) noexcept = default;

    // The file's full path at this node, null for a folder.
    const TextPath* getFile() const { return getValue().get(); }
};

} // namespace kq
