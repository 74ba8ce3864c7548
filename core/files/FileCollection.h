#pragma once

#include <cstddef>
#include <vector>

#include "core/files/FileTree.h"
#include "core/text/Symbol.h"
#include "core/text/TextPath.h"

namespace kq
{

// All files of one kind below a root folder: every file whose name ends with the extension
// text, found by a recursive walk and listed in the file tree's order. Empty until scanned.
// [main-thread]
class FileCollection
{
public:
    // The extension symbol's text is the file-name ending that selects files, without a dot
    // ("kqpreset"); no dot is required before it, and an empty text takes every file.
    FileCollection(TextPath root, Symbol extension);

    // Rebuilds the tree and the list from disk. Entries whose own name begins with '.' are not
    // taken, but folders so named are walked; symbolic links to folders are not followed. A
    // folder that cannot be read hides only its own entries; a missing root gives an empty
    // collection. Files whose relative path is not well-formed UTF-8 (unless undecodable names
    // are taken, below), or whose full path would not fit in a text path, are not taken: no
    // path could name them. Never throws.
    void scan();

    // Takes, from the next scan on, entries whose names are not well-formed UTF-8. Such a name
    // is keyed in the tree by its cleaned text (cleanUTF8: each stray byte shown as U+FFFD),
    // which keeps the tree's order sound, while the file's node still holds its real full path
    // and the list its real relative path, so that what is shown opens the right file. An
    // entry whose cleaned name is already taken in its folder is left out. Off by default.
    void setTakesUndecodableNames(bool take) { mTakesUndecodableNames = take; }
    bool takesUndecodableNames() const { return mTakesUndecodableNames; }

    // A copy of the n-th relative path of the list, or the empty path when n is past its end.
    TextPath getFilePath(size_t n) const;

    // True when the root exists on disk (a failed status query counts as missing).
    bool rootExists() const;

    size_t size() const { return mList.size(); }
    const FileTree& getFileTree() const { return mFileTree; }
    const TextPath& getRoot() const { return mRoot; }
    Symbol getExtension() const { return mExtension; }
    // Relative paths of every file, in tree order.
    const std::vector<TextPath>& getList() const { return mList; }

private:
    FileTree mFileTree;
    TextPath mRoot;
    Symbol mExtension;
    std::vector<TextPath> mList;
    bool mTakesUndecodableNames{false};
};

} // namespace kq
