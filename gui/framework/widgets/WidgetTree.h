#pragma once

#include <functional>
#include <memory>
#include <type_traits>

#include "core/messages/Message.h"
#include "core/text/Path.h"
#include "core/values/Geometry.h"
#include "core/values/Tree.h"
#include "gui/framework/drawing/DrawContext.h"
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

    // Walks used by views and popups. They change widgets, never the tree, so
    // they run on any node, the shared empty subtree included (which visits
    // nothing).

    // Every widget below this node, at any depth: its resize operation with a
    // copy of the context.
    void resizeAll(const DrawContext& context) const;
    // Every widget below this node whose "action" text, split at '/', equals
    // the action: targetOffset becomes the offset that centres a box of the
    // given size on the widget's "bounds" (bounds centre - box size / 2). The
    // last match in walk order wins; without a match targetOffset is kept.
    void centreOnAction(const Path& action, Vec2 boxSize, Vec2& targetOffset) const;
    // A copy of the message, without a reply list, to every widget below this
    // node at any depth (not to this node's own widget).
    void sendMessageToSubtree(const Message& message) const;
    // A copy of the message, without a reply list, to each direct child; a
    // child view's children are left to that view.
    void sendMessageToAll(const Message& message) const;
    // Menu links of a popup: every widget below this node whose "param" is
    // "change_menu/<page>" with a page path that starts with "menu" gets
    // "enabled" (int 1 or 0) set to whether the page below the popup node has
    // an enabled parameter widget (a page that does not exist has none). A
    // widget whose "enabled" changes is marked dirty.
    void enableMenuLinks(const WidgetTree& popupNode) const;
    // Some widget below this node, at any depth, has a "param" property and an
    // "enabled" flag that is set (absent counts as set).
    bool hasEnabledParamWidget() const;
    // The direct children whose "visible" is non-zero as an int (absent counts
    // as 0): their animate operation with the milliseconds and a copy of the
    // context, the returned messages appended to out in child order. A child
    // view animates its own children.
    void animateVisible(MessageList& out, int milliseconds, const DrawContext& context) const;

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
