#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/text/Path.h"
#include "core/text/Symbol.h"

namespace kq
{

// Whether a node's payload counts as holding a value: iteration visits only such
// nodes. A defined kq::Value, a non-null pointer, a non-empty list; for other
// types their bool conversion when they have one (an int: non-zero), else always.
// Specialize for payloads that need another rule.
template <class V> struct TreeValueTraits
{
    static bool holdsValue(const V& v)
    {
        if constexpr (requires { v.empty(); })
        {
            return !v.empty();
        }
        else if constexpr (std::is_constructible_v<bool, const V&>)
        {
            return static_cast<bool>(v);
        }
        else
        {
            return true;
        }
    }
};

// A tree addressed by paths. Each node is itself a tree: an ordered map from key
// to child node, then one payload. Symbol keys order by their unsigned 64-bit
// hash, so sibling order is stable but unrelated to the texts. Nodes made on
// the way to a deeper node carry an empty payload (V{}).
//
// Template arguments: payload V, key K with its order Less, the path type PathT
// (indexable, with size()), and Derived: when not void, the class that derives
// from this tree and is itself the child node type (kq::PropertyTree).
//
// No locking: one tree belongs to one thread at a time. Lookups allocate nothing.
template <class V, class K = Symbol, class Less = std::less<K>, class PathT = GenericPath<K>,
          class Derived = void>
class Tree
{
public:
    using Node = std::conditional_t<std::is_void_v<Derived>, Tree, Derived>;
    using ChildMap = std::map<K, Node, Less>;
    using ValueType = V;
    using KeyType = K;
    using PathType = PathT;

    Tree() = default;
    Tree(const Tree& other) = default; // deep copy of children and payload
    Tree& operator=(const Tree& other) = default;

    // Takes over the children and the payload; the source is left empty.
    Tree(Tree&& other) noexcept
        : mChildren(std::move(other.mChildren)), mValue(std::move(other.mValue))
    {
        other.mChildren.clear();
        other.mValue = V{};
    }
    // Destroys this tree's children first, then takes over the source's.
    Tree& operator=(Tree&& other) noexcept
    {
        if (this != &other)
        {
            mChildren.clear();
            mChildren.swap(other.mChildren);
            mValue = std::move(other.mValue);
            other.mValue = V{};
        }
        return *this;
    }
    // Payload first, then every descendant (member order).
    ~Tree() = default;

    // This node's own payload.
    const V& getValue() const { return mValue; }
    V& getValue() { return mValue; }
    bool hasValue() const { return TreeValueTraits<V>::holdsValue(mValue); }
    const ChildMap& children() const { return mChildren; }
    ChildMap& children() { return mChildren; }
    void clear()
    {
        mChildren.clear();
        mValue = V{};
    }

    // The node at the path, null when any element is missing. The empty path
    // gives this node. Creates nothing.
    const Node* findNode(const PathT& path) const
    {
        const Node* node = self();
        for (size_t i = 0; i < path.size(); ++i)
        {
            auto it = node->mChildren.find(path[i]);
            if (it == node->mChildren.end()) return nullptr;
            node = &it->second;
        }
        return node;
    }
    Node* findNode(const PathT& path)
    {
        return const_cast<Node*>(static_cast<const Tree*>(this)->findNode(path));
    }

    // True when every element of the path exists (also for intermediate nodes
    // and the empty path).
    bool has(const PathT& path) const { return findNode(path) != nullptr; }

    // The payload at the path, or one shared empty payload (made once, never
    // changed) when the path is absent. [thread-safe] for the shared payload.
    const V& valueAt(const PathT& path) const
    {
        const Node* node = findNode(path);
        return node ? node->mValue : sharedEmptyValue();
    }

    static const V& sharedEmptyValue()
    {
        static const V empty{};
        return empty;
    }

    // Stores the payload at the path, creating missing nodes with empty payloads,
    // and returns the node. An existing node takes the payload by move (its
    // children are kept). An empty path stores nothing: the payload is destroyed
    // and this node is returned.
    Node& add(const PathT& path, V value)
    {
        Node* node = self();
        if (path.size() == 0) return *node;
        for (size_t i = 0; i + 1 < path.size(); ++i)
            node = &node->mChildren[path[i]];
        auto [it, inserted] = node->mChildren.try_emplace(path[path.size() - 1]);
        it->second.mValue = std::move(value);
        return it->second;
    }

    // The payload slot at the path, made with an empty payload when absent. The
    // empty path gives this node's payload.
    V& operator[](const PathT& path)
    {
        Node* node = self();
        for (size_t i = 0; i < path.size(); ++i)
            node = &node->mChildren[path[i]];
        return node->mValue;
    }

    // Depth-first walk below a start node: pre-order (a node before its
    // children), siblings in key order, visiting only nodes that hold a value and
    // never the start itself. Keeps a stack of child maps and a stack of
    // positions, one level each.
    template <bool kConst> class IteratorT
    {
    public:
        using NodeRef = std::conditional_t<kConst, const Node&, Node&>;
        using ValueRef = std::conditional_t<kConst, const V&, V&>;
        using MapPtr = std::conditional_t<kConst, const ChildMap*, ChildMap*>;
        using Position = std::conditional_t<kConst, typename ChildMap::const_iterator,
                                            typename ChildMap::iterator>;

        IteratorT() = default;
        // Positioned at the first node below start that holds a value, or at the end.
        explicit IteratorT(std::conditional_t<kConst, const Tree*, Tree*> start)
        {
            MapPtr map = &start->mChildren;
            mMaps.push_back(map);
            mPositions.push_back(map->begin());
            skipToValue();
        }
        // The end position of a walk below start.
        static IteratorT endOf(std::conditional_t<kConst, const Tree*, Tree*> start)
        {
            IteratorT it;
            MapPtr map = &start->mChildren;
            it.mMaps.push_back(map);
            it.mPositions.push_back(map->end());
            return it;
        }

        bool atEnd() const
        {
            return mMaps.empty() || (mMaps.size() == 1 && mPositions.back() == mMaps.back()->end());
        }

        ValueRef operator*() const { return mPositions.back()->second.mValue; }
        auto* operator->() const { return &mPositions.back()->second.mValue; }
        NodeRef getCurrentNode() const { return mPositions.back()->second; }
        const K& getCurrentKey() const { return mPositions.back()->first; }
        // Levels below the start: 1 for the start's own children.
        size_t getDepth() const { return mMaps.size(); }
        // The keys from the start down to the current node (at most the path's
        // element limit).
        PathT getCurrentPath() const requires requires(PathT p, K k) { p.append(k); }
        {
            PathT path;
            for (const auto& pos : mPositions)
                path.append(pos->first);
            return path;
        }

        IteratorT& operator++()
        {
            step();
            skipToValue();
            return *this;
        }

        // Enters the current node's children: the position becomes its first child,
        // whether or not that child holds a value. Requires a current node.
        void descend()
        {
            MapPtr map = &mPositions.back()->second.mChildren;
            mMaps.push_back(map);
            mPositions.push_back(map->begin());
        }

        // Keeps only the start level, positioned at its end (no current node).
        // Requires an iterator made from a start node.
        void reset()
        {
            mMaps.resize(1);
            mPositions.resize(1);
            mPositions.back() = mMaps.back()->end();
        }

        // Resets, then walks the path from the start: at each level the child
        // equal to the element under the tree's own order (Less) becomes the
        // position, and the walk descends into it for the next element. True
        // with the node at the path current (no current node for the empty
        // path); false when an element is missing, the iterator then reset.
        bool seek(const PathT& path)
        {
            reset();
            for (size_t i = 0; i < path.size(); ++i)
            {
                if (i > 0) descend();
                MapPtr map = mMaps.back();
                Position found = map->find(path[i]);
                if (found == map->end())
                {
                    reset();
                    return false;
                }
                mPositions.back() = found;
            }
            return true;
        }

        // Seeks the path and positions at the first direct child of the node
        // there (of the start for the empty path), whether or not it holds a
        // value; walk the level with nextSibling until atLevelEnd. False, the
        // iterator reset, when the path is missing.
        bool seekChildren(const PathT& path)
        {
            if (!seek(path)) return false;
            if (path.size() == 0)
                mPositions.back() = mMaps.back()->begin();
            else
                descend();
            return true;
        }

        // The next sibling at the current level, neither descending nor
        // skipping nodes without a value. Requires a current node.
        void nextSibling() { ++mPositions.back(); }

        // The position is past the last node of the current level.
        bool atLevelEnd() const
        {
            return mMaps.empty() || mPositions.back() == mMaps.back()->end();
        }

        // The node at the current position has children.
        bool currentHasChildren() const
        {
            return !mPositions.back()->second.mChildren.empty();
        }

        friend bool operator==(const IteratorT& a, const IteratorT& b)
        {
            if (a.mMaps.size() != b.mMaps.size()) return false;
            if (a.mMaps.empty()) return true;
            return a.mMaps.back() == b.mMaps.back() && a.mPositions.back() == b.mPositions.back();
        }
        friend bool operator!=(const IteratorT& a, const IteratorT& b) { return !(a == b); }

    private:
        // One move of the walk: descend into children, else next sibling; at the
        // end of a map climb up and move to the parent's next sibling.
        void step()
        {
            Position& pos = mPositions.back();
            if (pos == mMaps.back()->end())
            {
                if (mMaps.size() == 1) return;
                mMaps.pop_back();
                mPositions.pop_back();
                ++mPositions.back();
                return;
            }
            if (!pos->second.mChildren.empty())
            {
                descend();
                return;
            }
            ++pos;
        }
        void skipToValue()
        {
            for (;;)
            {
                const Position& pos = mPositions.back();
                if (pos == mMaps.back()->end())
                {
                    if (mMaps.size() == 1) return;
                }
                else if (TreeValueTraits<V>::holdsValue(pos->second.mValue))
                {
                    return;
                }
                step();
            }
        }

        std::vector<MapPtr> mMaps;
        std::vector<Position> mPositions;
    };

    using Iterator = IteratorT<false>;
    using ConstIterator = IteratorT<true>;

    Iterator begin() { return Iterator(this); }
    Iterator end() { return Iterator::endOf(this); }
    ConstIterator begin() const { return ConstIterator(this); }
    ConstIterator end() const { return ConstIterator::endOf(this); }
    ConstIterator cbegin() const { return ConstIterator(this); }
    ConstIterator cend() const { return ConstIterator::endOf(this); }

protected:
    Node* self() { return static_cast<Node*>(this); }
    const Node* self() const { return static_cast<const Node*>(this); }

    ChildMap mChildren;
    V mValue{};
};

// An int per path: the host parameter index by parameter path. Iteration visits
// the non-zero entries; lookups see all.
using PathIndexTree = Tree<int>;

} // namespace kq
