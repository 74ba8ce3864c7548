/*
 * Implements the widget tree's lookups and walks: add and getOrCreateSlot are the only ones that
 * create nodes, while the other lookups answer a missing tree, node or slot with the shared
 * read-only empty slot or tree. The walks reach every widget below a node or only its direct
 * children, and they message, resize, animate, centre on or re-enable widgets by reading their
 * "action", "param", "enabled" and "visible" properties, changing widgets but never the nodes.
 */
#include "gui/framework/widgets/WidgetTree.h"

#include <iterator>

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
    // An existing node is used as it is, so a widget already stored there stays; only a missing
    // path is created, through add with an empty slot.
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
    // A function-local static, built on first use and shared by every caller; being const, it can
    // never receive a widget.
    static const Slot empty;
    return empty;
}

const WidgetTree& WidgetTree::sharedEmptyTree()
{
    static const WidgetTree empty;
    return empty;
}

namespace
{
// The text value at the key split at '/', hashed only (nothing registered);
// empty when absent or not text.
Path textPathAt(const Widget& widget, const char* key)
{
    const Value& v = widget.valueAt(key);
    if (v.getType() != Value::kText) return Path();
    const Text text = v.getTextValue();
    return Path::hashOnly(text.getText());
}

bool enabledFlag(const Widget& widget)
{
    const Value& v = widget.valueAt("enabled");
    // An absent "enabled" counts as set; a present one is set when its int value is non-zero.
    return !v || v.getIntValue() != 0;
}
} // namespace

void WidgetTree::resizeAll(const DrawContext& context) const
{
    forEachWidget([&context](Widget& w) { w.resize(context); });
}

void WidgetTree::centreOnAction(const Path& action, Vec2 boxSize, Vec2& targetOffset) const
{
    forEachWidget([&](Widget& w) {
        if (textPathAt(w, "action") != action) return;
        const Rect b = Widget::getBoundsProperty(w);
        // Example: bounds (2, 1, 4, 2) and box size (3, 1) give centre (4, 2) minus (1.5, 0.5), an
        // offset of (2.5, 1.5).
        targetOffset = Vec2(b.x() + b.width() / 2.f - boxSize.x() / 2.f,
                            b.y() + b.height() / 2.f - boxSize.y() / 2.f);
    });
}

void WidgetTree::sendMessageToSubtree(const Message& message) const
{
    forEachWidget([&message](Widget& w) { w.handleMessage(message, nullptr); });
}

void WidgetTree::sendMessageToAll(const Message& message) const
{
    forEachChild([&message](Widget& w) { w.handleMessage(message, nullptr); });
}

void WidgetTree::enableMenuLinks(const WidgetTree& popupNode) const
{
    static const Symbol changeMenu("change_menu");
    static const Symbol menu("menu");
    forEachWidget([&](Widget& w) {
        const Path param = textPathAt(w, "param");
        if (param.first() != changeMenu) return;
        // Example: "change_menu/menu/main" leaves the page "menu/main", which is looked up below
        // the popup node.
        const Path page = param.tail();
        if (page.first() != menu) return;
        const int enabled = popupNode.subtreeAt(page).hasEnabledParamWidget() ? 1 : 0;
        const Value& old = w.valueAt("enabled");
        // An unchanged int value returns early, so a link that is already right is not marked
        // dirty and repainted.
        if (old.getType() == Value::kInt && old.getIntValue() == enabled) return;
        w.setIntProperty(Path("enabled"), enabled);
        w.dirty = true;
    });
}

bool WidgetTree::hasEnabledParamWidget() const
{
    bool result = false;
    forEachWidget([&result](Widget& w) {
        // Once a match is found, later widgets are not tested, though the walk still visits them
        // all.
        if (!result && w.valueAt("param") && enabledFlag(w)) result = true;
    });
    return result;
}

void WidgetTree::animateVisible(MessageList& out, int milliseconds, const DrawContext& context) const
{
    forEachChild([&](Widget& w) {
        if (w.valueAt("visible").getIntValue() == 0) return;
        MessageList messages = w.animate(milliseconds, context);
        out.insert(out.end(), std::make_move_iterator(messages.begin()),
                   std::make_move_iterator(messages.end()));
    });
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
