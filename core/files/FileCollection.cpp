#include "core/files/FileCollection.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/files/FileAccess.h"

namespace kq
{

namespace fs = std::filesystem;

namespace
{
Text nameOf(const fs::path& path)
{
    const std::u8string name = path.filename().u8string();
    return Text(reinterpret_cast<const char*>(name.data()), name.size());
}

bool endsWith(const Text& name, const Text& ending)
{
    const size_t n = name.lengthInBytes(), m = ending.lengthInBytes();
    return n >= m && std::memcmp(name.getText() + n - m, ending.getText(), m) == 0;
}

struct Walk
{
    const TextPath& root;
    const Text& extension;
    FileTree& tree;
    bool takesUndecodableNames;

    // Walks one folder whose path relative to the root is `relative` (real names) and whose key
    // path in the tree is `keys` (the names as keyed: cleaned when undecodable).
    void folder(const fs::path& path, const TextPath& relative, const TextPath& keys)
    {
        std::error_code ec;
        fs::directory_iterator it(path, ec);
        if (ec) return; // an unreadable folder hides only its own entries
        for (; it != fs::directory_iterator(); it.increment(ec))
        {
            if (ec) return;
            entry(*it, relative, keys);
        }
    }

    void entry(const fs::directory_entry& entry, const TextPath& relative, const TextPath& keys)
    {
        const Text name = nameOf(entry.path());
        if (name.lengthInBytes() == 0) return;
        const Text key = cleanUTF8(name);
        if (key != name && !takesUndecodableNames) return;
        // Every taken file's full path must fit in a text path.
        if (root.size() + relative.size() + 1 > TextPath::kMaxElements) return;
        TextPath childPath(relative);
        childPath.append(name);
        TextPath childKeys(keys);
        childKeys.append(key);
        // A cleaned name may meet a name already taken in this folder: the first one stays.
        if (key != name && tree.has(childKeys)) return;

        std::error_code ec;
        const bool isLink = entry.is_symlink(ec);
        if (!isLink && entry.is_directory(ec))
        {
            folder(entry.path(), childPath, childKeys);
            return;
        }
        if (name.getText()[0] == '.') return;
        if (!entry.is_regular_file(ec) || !endsWith(name, extension)) return;
        tree.add(childKeys, std::make_unique<TextPath>(TextPath::join(root, childPath)));
    }
};
} // namespace

FileCollection::FileCollection(TextPath root, Symbol extension)
    : mRoot(std::move(root)), mExtension(extension)
{
}

void FileCollection::scan()
{
    mFileTree.clear();
    mList.clear();
    if (!rootExists()) return;
    try
    {
        Walk walk{mRoot, mExtension.getText(), mFileTree, mTakesUndecodableNames};
        walk.folder(toFilesystemPath(mRoot), TextPath(), TextPath());
    }
    catch (const std::exception&)
    {
        // Out of memory or a name the platform cannot convert: keep the files found so far.
    }
    try
    {
        for (auto it = mFileTree.cbegin(); it != mFileTree.cend(); ++it)
        {
            // The real names below the root; the same as the key path unless a name was cleaned.
            const TextPath& full = **it;
            TextPath relative;
            for (size_t i = mRoot.size(); i < full.size(); ++i)
                relative.append(full[i]);
            mList.push_back(std::move(relative));
        }
    }
    catch (const std::exception&)
    {
        mList.clear();
        mFileTree.clear();
    }
}

TextPath FileCollection::getFilePath(size_t n) const
{
    return n < mList.size() ? mList[n] : TextPath();
}

bool FileCollection::rootExists() const
{
    std::error_code ec;
    const fs::file_status status = fs::status(toFilesystemPath(mRoot), ec);
    if (ec) return false;
    return status.type() != fs::file_type::none && status.type() != fs::file_type::not_found;
}

} // namespace kq
