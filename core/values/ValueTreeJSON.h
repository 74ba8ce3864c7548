#pragma once

#include "core/text/Path.h"
#include "core/values/KeyFilter.h"
#include "core/values/PropertyTree.h"
#include "core/text/Text.h"

struct cJSON;

namespace kq
{

// Owns exactly one parsed JSON item (a document's root); a new holder owns an
// empty object. Moved, never copied.
class JSONHolder
{
public:
    JSONHolder();
    explicit JSONHolder(cJSON* root); // takes ownership; null gives an empty object
    JSONHolder(JSONHolder&& other) noexcept;
    JSONHolder& operator=(JSONHolder&& other) noexcept;
    JSONHolder(const JSONHolder&) = delete;
    JSONHolder& operator=(const JSONHolder&) = delete;
    ~JSONHolder();

    const cJSON* get() const { return mRoot; }
    cJSON* get() { return mRoot; }

private:
    cJSON* mRoot;
};

// JSON form of a value tree: one object, one member per valued node in
// iteration order, keyed by the '/'-joined path text. float and int: number;
// text: string; blob: "!BLOB!" + base64; float array: array of numbers (NaN and
// infinity print as null). The root's own value is not written.
JSONHolder valueTreeToJSON(const PropertyTree& tree);

// The document printed with newlines and tab indentation; empty on failure.
Text JSONToText(const JSONHolder& json);

// The parsed document (whatever its kind), or an empty object when the text
// does not parse. Text after the document is ignored.
JSONHolder textToJSON(Text text);

// Reads the document's root children. Numbers become floats, strings texts
// ("!BLOB!" + base64: blobs), arrays float arrays (non-numbers read 0), nested
// objects contribute their members under their key as a prefix; booleans and
// null are skipped. Keys split at '/' (empty elements skipped); at most 15
// elements in all. Any failure (a symbol-hash collision in a key, exhausted
// memory) gives an empty tree, never a partial one. Without a filter every key
// element is registered (files the program wrote itself); with one, none is,
// and only the members the filter keeps are stored (data from outside: see
// KeyFilter).
PropertyTree JSONToValueTree(const JSONHolder& json, KeyFilter* filter = nullptr);

// Adds every item of the sibling list starting at first to the tree under the
// prefix. May throw on a symbol-hash collision; JSONToValueTree catches.
void readJSONItems(const cJSON* first, PropertyTree& tree, const Path& prefix,
                   KeyFilter* filter = nullptr);

} // namespace kq
