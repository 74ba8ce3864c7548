/*
 * Implements PropertyTree's text-path access, typed readers and setters on top of Tree. Readers go
 * through findNode and return the caller's default when the node is absent, so they never create
 * nodes. Every setter goes through Base::operator[], which creates missing nodes before assigning.
 * makeValueTree adds each NamedValue in list order.
 */
#include "core/values/PropertyTree.h"

#include <algorithm>
#include <cstring>

namespace kq
{

Value& PropertyTree::operator[](const char* pathText)
{
    // The hash-only lookup runs first, so an existing path costs no parsing. Path::parse with
    // registration runs only when the node is missing, and Base::operator[] then creates the node.
    if (PropertyTree* node = findNode(Path::hashOnly(pathText))) return node->mValue;
    return Base::operator[](Path::parse(pathText));
}

const Value& PropertyTree::valueAt(const char* pathText) const
{
    return Base::valueAt(Path::hashOnly(pathText));
}

bool PropertyTree::boolAt(const Path& path, bool defaultValue) const
{
    const PropertyTree* node = findNode(path);
    // Any present node, even an intermediate one with an undefined value, is read through
    // getIntValue and never falls back to the default.
    return node ? node->mValue.getIntValue() != 0 : defaultValue;
}

bool PropertyTree::flagAt(const char* pathText) const
{
    return valueAt(pathText).getIntValue() != 0;
}

float PropertyTree::floatAt(const Path& path, float defaultValue) const
{
    const PropertyTree* node = findNode(path);
    return node ? node->mValue.getFloatValue() : defaultValue;
}

Interval PropertyTree::intervalAt(const Path& path, Interval defaultValue) const
{
    const PropertyTree* node = findNode(path);
    if (!node) return defaultValue;
    float f[2] = {0.f, 0.f};
    const size_t n = std::min<size_t>(2, node->mValue.getFloatArraySize());
    // When n is 0 the memcpy is skipped, so no float pointer is read and the result stays (0, 0).
    if (n) std::memcpy(f, node->mValue.getFloatArrayPtr(), n * sizeof(float));
    return Interval{f[0], f[1]};
}

Text PropertyTree::textAt(const Path& path) const
{
    return valueAt(path).getTextValue();
}

Text PropertyTree::textAtOrDefault(const Path& path, const Text& defaultValue) const
{
    const PropertyTree* node = findNode(path);
    return node ? node->mValue.getTextValue() : defaultValue;
}

void PropertyTree::setProperty(const Path& path, Value v)
{
    Base::operator[](path) = v;
}

void PropertyTree::setIntProperty(const Path& path, int i)
{
    Base::operator[](path) = Value(i);
}

void PropertyTree::setFloatProperty(const Path& path, float f)
{
    Base::operator[](path) = Value(f);
}

void PropertyTree::setCStringProperty(const Path& path, const char* text)
{
    Base::operator[](path) = Value(text);
}

void PropertyTree::setTextProperty(const Path& path, Text text)
{
    Base::operator[](path) = Value(text);
}

void PropertyTree::setBoolProperty(const Path& path, bool b)
{
    Base::operator[](path) = Value(b ? 1 : 0);
}

void setTreeValue(PropertyTree& tree, const Path& path, Value v)
{
    tree.setProperty(path, std::move(v));
}

PropertyTree makeValueTree(std::initializer_list<NamedValue> values)
{
    PropertyTree tree;
    for (const NamedValue& nv : values)
        tree.add(nv.name, nv.value);
    return tree;
}

PropertyTree makeValueTree(const std::vector<NamedValue>& values)
{
    PropertyTree tree;
    for (const NamedValue& nv : values)
        tree.add(nv.name, nv.value);
    return tree;
}

Text slashesToDashes(const Text& text)
{
    std::vector<char> bytes(text.getText(), text.getText() + text.lengthInBytes());
    // Works on raw bytes. '/' is ASCII and never occurs inside a multi-byte UTF-8 sequence, so
    // replacing it leaves the encoding intact.
    std::replace(bytes.begin(), bytes.end(), '/', '-');
    return Text(bytes.data(), bytes.size());
}

} // namespace kq
