#pragma once

#include <functional>
#include <memory>
#include <type_traits>

#include "core/messages/Message.h"
#include "core/text/Path.h"
#include "core/values/Tree.h"
#include "gui/framework/widgets/Widget.h"

namespace kq
{

// The editor's widgets, owned, keyed by path: each node an ordered map from
// symbol to child node (by hash, not by text) and one owning widget pointer,
// which may be null. A view shows the children of one node; a child view is
// stored in the same tree at its own node, and its children are that node's
// children. Destroying a node destroys its widget (through the virtual
// destructor), then its child nodes.
//
// What the tree hands out for missing entries (the empty slot, the empty
// subtree) is shared and read-only: every such answer is a const reference,
// so no caller can store a widget into it. Widgets reached through a const
// reference can still be messaged and drawn.
// [main-thread] no locks.
class WidgetTree
    : public Tree<std::unique_ptr<Widget>, Symbol, std::less<Symbol>, Path, WidgetTree>
{
public:
    using Base = Tree<std::unique_ptr<Widget>, Symbol, std::less<Symbol>, Path, WidgetTree>;
    using Slot = std::unique_ptr<Widget>;

    WidgetTree() = default;
    WidgetTree(WidgetTree&&) noexcept = default;
    WidgetTree& operator=(WidgetTree&&) noexcept = default;

    // Stores the widget at the path, creating missing nodes with null widgets,
    // and returns the node at the path. A widget already there is destroyed
    // after the new one is stored. An empty path destroys the offered widget,
    // stores nothing and returns this node.
    WidgetTree& add(const Path& path, Slot widget);

    // The slot at the path, its nodes created (null widgets) when missing; the
    // empty path gives this node's own slot. The way to store into a slot.
    Slot& getOrCreateSlot(const Path& path);

    // The same slot, read-only; with a null tree the shared empty slot.
    static const Slot& slotAt(WidgetTree* tree, const Path& path);
    const Slot& slotAt(const Path& path) { return getOrCreateSlot(path); }

    // The widget at the path; null when the tree is null, the path absent or
    // its slot empty. Creates nothing.
    Widget* widgetAt(const Path& path) const;
    static Widget* widgetAt(const WidgetTree* tree, const Path& path);

    // The node at the path (this node for the empty path), or the shared,
    // always empty node when the tree is null or an element is missing.
    const WidgetTree& subtreeAt(const Path& path) const;
    static const WidgetTree& subtreeAt(const WidgetTree* tree, const Path& path);

    static const Slot& sharedEmptySlot();
    static const WidgetTree& sharedEmptyTree();

    // Walks below this node (never visiting it): forEachWidget every non-null
    // widget at any depth, in pre-order and child order; forEachChild only the
    // direct children holding a widget, in child order, leaving a child view's
    // children to that view. The action takes (Widget&) or (Widget&, const
    // Path&) with the visited node's path below this node. The action must not
    // remove nodes of the walked tree. Walking allocates nothing.
    template <class F> void forEachWidget(F&& action) const
    {
        walkWidgets(*this, Path(), action);
    }
    template <class F> void forEachChild(F&& action) const
    {
        for (const auto& [key, child] : children())
        {
            Widget* w = child.getValue().get();
            if (!w) continue;
            if constexpr (std::is_invocable_v<F, Widget&, const Path&>)
            {
                Path path;
                path.append(key);
                action(*w, path);
            }
            else
                action(*w);
        }
    }

private:
    // Pre-order, child order: the same visits as Tree's iterator, without its
    // heap-allocated stacks.
    template <class F> static void walkWidgets(const WidgetTree& node, const Path& prefix, F& action)
    {
        for (const auto& [key, child] : node.children())
        {
            Path path;
            if constexpr (std::is_invocable_v<F, Widget&, const Path&>)
            {
                path = prefix;
                path.append(key);
            }
            if (Widget* w = child.getValue().get())
            {
                if constexpr (std::is_invocable_v<F, Widget&, const Path&>)
                    action(*w, path);
                else
                    action(*w);
            }
            walkWidgets(child, path, action);
        }
    }
};

// When the slot holds a widget, hands it a copy of the message without a reply
// list; an empty slot does nothing.
void invokeMessageCallback(const WidgetTree::Slot& slot, const Message& message);
void invokeMessageCallback(Widget* widget, const Message& message);

} // namespace kq
