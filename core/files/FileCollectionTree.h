#pragma once

#include <functional>
#include <memory>

#include "core/files/FileCollection.h"
#include "core/text/Path.h"
#include "core/text/Symbol.h"
#include "core/values/Tree.h"

namespace kq
{

// File collections by name ("presets", "scales"), each owned by its node. [main-thread]
class FileCollectionTree : public Tree<std::unique_ptr<FileCollection>, Symbol, std::less<Symbol>,
                                       Path, FileCollectionTree>
{
public:
    using Base =
        Tree<std::unique_ptr<FileCollection>, Symbol, std::less<Symbol>, Path, FileCollectionTree>;
    using Base::operator[];

    FileCollectionTree() = default;
    FileCollectionTree(FileCollectionTree&&) noexcept = default;
    FileCollectionTree& operator=(FileCollectionTree&&) noexcept = default;

    // The owning slot at a path given as text: looked up by hash only, and parsed with
    // registration (the node made empty) only when absent.
    std::unique_ptr<FileCollection>& operator[](const char* pathText);

    // The collection at a path given as text, null when there is none. Creates nothing.
    FileCollection* find(const char* pathText) const;
};

// Moves a new collection into a slot, destroying the one it held.
void assignFileCollection(std::unique_ptr<FileCollection>& slot,
                          std::unique_ptr<FileCollection> collection);

} // namespace kq
