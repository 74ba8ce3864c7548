#pragma once

#include <initializer_list>
#include <vector>

#include "core/values/Interval.h"
#include "core/text/Path.h"
#include "core/text/Text.h"
#include "core/values/Tree.h"
#include "core/values/Value.h"

namespace kq
{

// The tree of kq::Value: widget properties, parameter descriptions and values,
// presets and plug-in state. A node holds a value when its value is defined.
// Flags are int values 0 or 1 and read as set when present and non-zero as an
// int (a float 0.5 reads as not set). Lookups never fail and never create nodes;
// setters create missing nodes and reuse a value's storage when its size is
// unchanged. No locking.
class PropertyTree : public Tree<Value, Symbol, std::less<Symbol>, Path, PropertyTree>
{
public:
    using Base = Tree<Value, Symbol, std::less<Symbol>, Path, PropertyTree>;
    using Base::Base;
    using Base::operator[];
    using Base::valueAt;

    PropertyTree() = default;

    // The value slot at a path given as text: looked up by hash only, and parsed
    // with registration (the node made with an undefined value) only when absent.
    Value& operator[](const char* pathText);
    // The value at a path given as text, hashed only; never creates anything.
    const Value& valueAt(const char* pathText) const;

    // Absent path: the default; present: the value read as an int, non-zero.
    bool boolAt(const Path& path, bool defaultValue) const;
    // The value read as an int is non-zero; false when absent.
    bool flagAt(const char* pathText) const;
    // Absent: the default; present: Value::getFloatValue (0 for non-numbers).
    float floatAt(const Path& path, float defaultValue) const;
    // Absent: the default; present: the first two floats of a float array (missing
    // ones 0), (0, 0) for any other type.
    Interval intervalAt(const Path& path, Interval defaultValue) const;
    // The text of a text value; empty when absent or not text.
    Text textAt(const Path& path) const;
    // Absent: a copy of the default; present: the text of a text value, empty
    // for other types.
    Text textAtOrDefault(const Path& path, const Text& defaultValue) const;

    // Setters: store at the path, creating missing nodes. An empty path writes
    // this node's own value (which iteration never visits).
    void setProperty(const Path& path, Value v);
    void setIntProperty(const Path& path, int i);
    void setFloatProperty(const Path& path, float f);
    void setCStringProperty(const Path& path, const char* text);
    void setTextProperty(const Path& path, Text text);
    void setBoolProperty(const Path& path, bool b); // an int 0 or 1
};

// Same as PropertyTree::setProperty.
void setTreeValue(PropertyTree& tree, const Path& path, Value v);

// A name and a value: the literal form of a property tree in code, as in
// makeValueTree({{"units", "list"}, {"default", 0.5f}, {"log", true}}).
struct NamedValue
{
    Path name;
    Value value;

    NamedValue(const char* pathText, int i) : name(pathText), value(i) {}
    NamedValue(const char* pathText, float f) : name(pathText), value(f) {}
    NamedValue(const char* pathText, double d) : name(pathText), value(static_cast<float>(d)) {}
    NamedValue(const char* pathText, const char* text) : name(pathText), value(text) {}
    NamedValue(const char* pathText, Text text) : name(pathText), value(text) {}
    NamedValue(const char* pathText, bool b) : name(pathText), value(b ? 1 : 0) {}
    NamedValue(const char* pathText, Value v) : name(pathText), value(std::move(v)) {}
};

// A tree holding each entry's value at its name, in list order: a later entry
// with the same name replaces the earlier one; an empty name adds nothing.
PropertyTree makeValueTree(std::initializer_list<NamedValue> values);
PropertyTree makeValueTree(const std::vector<NamedValue>& values);

// A copy of the text with every '/' replaced by '-'.
Text slashesToDashes(const Text& text);

} // namespace kq
