#include "gui/framework/widgets/WidgetTree.h"

namespace kq
{

WidgetTree& WidgetTree::add(const Path& path, Slot widget)
{
    // Move-assigning the owning pointer stores the new widget before the old
    // one is destroyed; an empty path lets the offered widget go with the
    // argument.
    return Base::add(path, std::move(widget));
}

WidgetTree::Slot& WidgetTree::getOrCreateSlot(const Path& path)
{
    if (WidgetTree* node = findNode(path)) return node->getValue();
    return add(path, nullptr).getValue();
}

const WidgetTree::Slot& WidgetTree::slotAt(WidgetTree* tree, const Path& path)
{
    return tree ? tree->getOrCreateSlot(path) : sharedEmptySlot();
}

Widget* WidgetTree::widgetAt(const Path& path) const
{
    const WidgetTree* node = findNode(path);
    return node ? node->getValue().get() : nullptr;
}

Widget* WidgetTree::widgetAt(const WidgetTree* tree, const Path& path)
{
    return tree ? tree->widgetAt(path) : nullptr;
}

const WidgetTree& WidgetTree::subtreeAt(const Path& path) const
{
    const WidgetTree* node = findNode(path);
    return node ? *node : sharedEmptyTree();
}

const WidgetTree& WidgetTree::subtreeAt(const WidgetTree* tree, const Path& path)
{
    return tree ? tree->subtreeAt(path) : sharedEmptyTree();
}

const WidgetTree::Slot& WidgetTree::sharedEmptySlot()
{
    static const Slot empty;
    return empty;
}

const WidgetTree& WidgetTree::sharedEmptyTree()
{
    static const WidgetTree empty;
    return empty;
}

void invokeMessageCallback(const WidgetTree::Slot& slot, const Message& message)
{
    invokeMessageCallback(slot.get(), message);
}

void invokeMessageCallback(Widget* widget, const Message& message)
{
    if (widget) widget->handleMessage(message, nullptr);
}

} // namespace kq
