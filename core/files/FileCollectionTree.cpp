/*
 * Looks up file collections by a path given as text, hashing it first and parsing it into a path
 * only when a new slot has to be made.
 */
#include "core/files/FileCollectionTree.h"

#include <utility>

namespace kq
{

std::unique_ptr<FileCollection>& FileCollectionTree::operator[](const char* pathText)
{
    if (FileCollectionTree* node = findNode(Path::hashOnly(pathText))) return node->mValue;
    // Parsing happens only on this miss, so repeated lookups of a name already present skip it.
    return Base::operator[](Path::parse(pathText));
}

FileCollection* FileCollectionTree::find(const char* pathText) const
{
    const FileCollectionTree* node = findNode(Path::hashOnly(pathText));
    return node ? node->mValue.get() : nullptr;
}

void assignFileCollection(std::unique_ptr<FileCollection>& slot,
                          std::unique_ptr<FileCollection> collection)
{
    slot = std::move(collection);
}

} // namespace kq
