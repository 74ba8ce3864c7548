/*
 * Converts a property tree to and from a cJSON object, with JSONHolder owning the cJSON root and
 * deleting it. Writing puts each valued node under one key, its '/'-joined path, and stores blobs
 * as prefixed base64 strings. Reading walks the object recursively, joins nested keys into paths,
 * and adds numbers, strings and arrays as values. Text goes through cJSON's printer and parser,
 * and any exception while reading gives an empty tree.
 */
#include "core/values/ValueTreeJSON.h"

#include <cjson/cJSON.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "core/text/TextUtils.h"

namespace kq
{

namespace
{

constexpr char kBlobPrefix[] = "!BLOB!";
constexpr size_t kBlobPrefixBytes = sizeof(kBlobPrefix) - 1;

// double to float with a defined result outside the float range: +-infinity.
float narrowToFloat(double d)
{
    // Example: 1e300 gives +infinity and -1e300 gives -infinity, instead of an out-of-range
    // narrowing conversion.
    if (d > static_cast<double>(FLT_MAX)) return INFINITY;
    if (d < -static_cast<double>(FLT_MAX)) return -INFINITY;
    return static_cast<float>(d);
}

} // namespace

JSONHolder::JSONHolder() : mRoot(cJSON_CreateObject()) {}

// A null root, as from a failed parse, is replaced by an empty object, so a holder built here
// starts with a root.
JSONHolder::JSONHolder(cJSON* root) : mRoot(root ? root : cJSON_CreateObject()) {}

// The moved-from holder is left with a null root.
JSONHolder::JSONHolder(JSONHolder&& other) noexcept : mRoot(std::exchange(other.mRoot, nullptr)) {}

JSONHolder& JSONHolder::operator=(JSONHolder&& other) noexcept
{
    if (this != &other)
    {
        cJSON_Delete(mRoot);
        mRoot = std::exchange(other.mRoot, nullptr);
    }
    return *this;
}

JSONHolder::~JSONHolder()
{
    cJSON_Delete(mRoot);
}

JSONHolder valueTreeToJSON(const PropertyTree& tree)
{
    JSONHolder holder;
    cJSON* root = holder.get();
    if (!root) return holder;
    for (auto it = tree.begin(); it != tree.end(); ++it)
    {
        const Text key = it.getCurrentPath().toText('/');
        const Value& v = *it;
        switch (v.getType())
        {
        case Value::kFloat:
            cJSON_AddNumberToObject(root, key.getText(), static_cast<double>(v.getFloatValue()));
            break;
        case Value::kInt:
            // JSON numbers carry no int or float tag, so an int written here is read back as a
            // float.
            cJSON_AddNumberToObject(root, key.getText(), static_cast<double>(v.getIntValue()));
            break;
        case Value::kText:
            cJSON_AddStringToObject(root, key.getText(), v.getTextValue().getText());
            break;
        case Value::kBlob:
        {
            const std::vector<uint8_t> bytes(v.data(), v.data() + v.size());
            // The prefix marks the string as a blob; readJSONItems looks for it to decode the
            // bytes back.
            const Text encoded = concat(kBlobPrefix, base64Encode(bytes));
            cJSON_AddStringToObject(root, key.getText(), encoded.getText());
            break;
        }
        case Value::kFloatArray:
        {
            const std::vector<float> floats = v.getFloatVector();
            // cJSON refuses a null pointer, which an empty vector may give.
            const float none = 0.f;
            cJSON* array = cJSON_CreateFloatArray(floats.empty() ? &none : floats.data(),
                                                  static_cast<int>(floats.size()));
            if (array) cJSON_AddItemToObject(root, key.getText(), array);
            break;
        }
        default:
            break;
        }
    }
    return holder;
}

Text JSONToText(const JSONHolder& json)
{
    if (!json.get()) return Text();
    char* printed = cJSON_Print(json.get());
    if (!printed) return Text();
    Text result(printed);
    cJSON_free(printed);
    return result;
}

JSONHolder textToJSON(Text text)
{
    cJSON* root = cJSON_ParseWithLengthOpts(text.getText(), text.lengthInBytes() + 1, nullptr, 0);
    return JSONHolder(root);
}

void readJSONItems(const cJSON* first, PropertyTree& tree, const Path& prefix, KeyFilter* filter)
{
    for (const cJSON* item = first; item; item = item->next)
    {
        Path path = prefix;
        // Unnamed items, such as array members, keep the prefix path. Named items append their key
        // parsed as a path, so a '/'-joined key written by valueTreeToJSON gives back the nested
        // path.
        if (item->string)
            path = prefix + (filter ? Path::findOnly(item->string) : Path::parse(item->string));
        if (cJSON_IsObject(item))
        {
            // Objects add only path elements; their members are read with the extended path.
            readJSONItems(item->child, tree, path, filter);
            continue;
        }
        const bool holdsValue = cJSON_IsNumber(item) || cJSON_IsString(item) || cJSON_IsArray(item);
        // The filter is asked only about items that would be stored, and it is given the item's
        // own key text.
        if (filter && holdsValue && !filter->keep(path, item->string ? item->string : ""))
            continue;
        if (cJSON_IsNumber(item))
        {
            tree.add(path, Value(narrowToFloat(item->valuedouble)));
        }
        else if (cJSON_IsString(item) && item->valuestring)
        {
            const char* s = item->valuestring;
            const size_t n = std::strlen(s);
            // Any string starting with the prefix is decoded from base64 as a blob; every other
            // string is stored as text.
            if (n >= kBlobPrefixBytes && std::memcmp(s, kBlobPrefix, kBlobPrefixBytes) == 0)
            {
                const std::vector<uint8_t> bytes =
                    base64Decode(Text(s + kBlobPrefixBytes, n - kBlobPrefixBytes));
                tree.add(path, Value(bytes.data(), bytes.size()));
            }
            else
            {
                tree.add(path, Value(Text(s, n)));
            }
        }
        else if (cJSON_IsArray(item))
        {
            std::vector<float> floats;
            for (const cJSON* e = item->child; e; e = e->next)
            {
                // Non-numeric elements become 0, so the array keeps its length: [1, "x", 3] reads
                // as 1, 0, 3.
                floats.push_back(cJSON_IsNumber(e) ? narrowToFloat(e->valuedouble) : 0.f);
            }
            tree.add(path, Value(floats));
        }
    }
}

PropertyTree JSONToValueTree(const JSONHolder& json, KeyFilter* filter)
{
    PropertyTree tree;
    if (!json.get()) return tree;
    try
    {
        // Reading starts at the root's children, so only a root with members yields entries.
        // Booleans and nulls match no branch and are skipped everywhere.
        readJSONItems(json.get()->child, tree, Path(), filter);
    }
    catch (const std::exception&)
    {
        // An exception, such as a symbol-hash collision while parsing a key, discards the partial
        // tree and calls the filter's forget.
        if (filter) filter->forget();
        return PropertyTree();
    }
    return tree;
}

} // namespace kq
