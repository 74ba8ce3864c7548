#pragma once

#include <vector>

#include "core/text/Path.h"
#include "core/values/Tree.h"

namespace kq
{

// A tree of lists of non-owning pointers: the editor keeps lists of objects
// per path in it. Destroying it frees the lists, never the objects. Iteration
// visits the nodes whose list is not empty.
template <class T>
class PointerListTree
    : public Tree<std::vector<T*>, Symbol, std::less<Symbol>, Path, PointerListTree<T>>
{
public:
    using Base = Tree<std::vector<T*>, Symbol, std::less<Symbol>, Path, PointerListTree<T>>;

    // Appends the pointer to the list at the path, creating missing nodes.
    PointerListTree& append(const Path& path, T* p)
    {
        auto& list = Base::operator[](path);
        list.push_back(p);
        return *Base::findNode(path);
    }
    // Appends the list's pointers (none for an empty list) at the path, creating
    // missing nodes: an empty list just makes the node.
    PointerListTree& append(const Path& path, const std::vector<T*>& pointers)
    {
        auto& list = Base::operator[](path);
        list.insert(list.end(), pointers.begin(), pointers.end());
        return *Base::findNode(path);
    }
};

} // namespace kq
