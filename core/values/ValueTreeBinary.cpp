/*
 * Writes a property tree as little-endian path and value items behind a 32-byte header, and reads
 * it back from that form or from an older tagged one. Writing makes two passes over the tree: the
 * first sizes the buffer and counts entries, the second fills the buffer. Both passes skip the
 * same oversized entries, so the header matches the body. Reading enters through
 * binaryToValueTree, which picks the form from the first two words and checks the header.
 * readEntries then walks a BinaryCursor through the pairs, and any failed item turns the whole
 * result into an empty tree.
 */
#include "core/values/ValueTreeBinary.h"

#include <cstring>
#include <exception>

#include "core/text/Text.h"

namespace kq
{

namespace
{

constexpr size_t kHeaderBytes = 32;
constexpr size_t kTrailerBytes = 16;
// This is the largest path length that fits the 24 bits above the tag byte in a path header.
constexpr size_t kMaxPathBytes = (size_t{1} << 24) - 1;
// This is the largest value size that fits the 28 bits above the 4-bit type code in a value
// header.
constexpr size_t kMaxValueBytes = (size_t{1} << 28) - 1;
constexpr uint32_t kPathTag = 'P';

void putU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void putU64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Bytes are assembled from the highest one down, so 01 00 00 00 reads as 1, the inverse of putU32.
uint32_t getU32(const uint8_t* p)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

uint64_t getU64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Once the cursor is marked failed, remaining() reports 0, so every later read on it fails too.
bool fail(BinaryCursor& c)
{
    c.ok = false;
    return false;
}

bool readU32(BinaryCursor& c, uint32_t& out)
{
    if (c.remaining() < 4) return fail(c);
    out = getU32(c.pos);
    c.pos += 4;
    return true;
}

// The path of an entry: L bytes cleaned to valid UTF-8, split at '/'. Without a filter every
// element is registered; with one, no element is (Path::findOnly) and keep tells whether the
// filter takes the entry. Both may throw on a symbol-hash collision.
Path pathFromBytes(const uint8_t* bytes, size_t n, KeyFilter* filter, bool& keep)
{
    const Text cleaned = cleanUTF8(Text(reinterpret_cast<const char*>(bytes), n));
    keep = true;
    if (!filter) return Path::parse(cleaned.getText(), cleaned.lengthInBytes());
    Path path = Path::findOnly(cleaned.getText(), cleaned.lengthInBytes());
    keep = filter->keep(path, cleaned.view());
    return path;
}

// Reads a path item (header, tag 'P', L bytes).
bool readPath(BinaryCursor& c, Path& out, KeyFilter* filter, bool& keep)
{
    uint32_t header;
    if (!readU32(c, header)) return false;
    // Example: the 3-byte path "a/b" has the header (3 << 8) | 'P'; any other low byte is an
    // error.
    if ((header & 0xFF) != kPathTag) return fail(c);
    const size_t n = header >> 8;
    if (c.remaining() < n) return fail(c);
    out = pathFromBytes(c.pos, n, filter, keep);
    c.pos += n;
    return true;
}

void setText(Value& out, const uint8_t* bytes, size_t n)
{
    const Text cleaned = cleanUTF8(Text(reinterpret_cast<const char*>(bytes), n));
    out.setData(Value::kText, cleaned.getText(), cleaned.lengthInBytes());
}

// The path text of the iterator's node: the key texts joined by '/' ("?" for a
// key never registered). Trees built through paths are at most 15 deep.
template <class It> Text entryPathText(const It& it)
{
    return it.getCurrentPath().toText('/');
}

} // namespace

bool readBinaryValue(BinaryCursor& c, Value& out)
{
    uint32_t header;
    if (!readU32(c, header)) return false;
    // The low 4 bits hold the type and the upper 28 bits the size, so a float value's header is (4
    // << 4) | 1.
    const uint32_t type = header & 0xF;
    const size_t n = header >> 4;
    if (type > Value::kInt) return fail(c);
    // Sizes must match the type: undefined carries no bytes, float and int exactly four, and a
    // float array a multiple of four.
    if (type == Value::kUndefined && n != 0) return fail(c);
    if ((type == Value::kFloat || type == Value::kInt) && n != 4) return fail(c);
    if (type == Value::kFloatArray && n % 4 != 0) return fail(c);
    if (c.remaining() < n) return fail(c);
    if (type == Value::kText)
    {
        setText(out, c.pos, n);
    }
    else
    {
        // Exhausted memory leaves the value undefined; the node is still stored.
        out.setData(static_cast<Value::Type>(type), c.pos, n);
    }
    c.pos += n;
    return true;
}

bool readOldBinaryValue(BinaryCursor& c, Value& out)
{
    uint32_t header;
    if (!readU32(c, header)) return false;
    const uint32_t tag = header & 0xFF;
    const size_t n = header >> 8;
    // Float and int items may be longer than four bytes. Only the first four are stored, but the
    // cursor still skips all n.
    if ((tag == 'F' || tag == 'L') && n < 4) return fail(c);
    if (c.remaining() < n) return fail(c);
    switch (tag)
    {
    case 'B':
        out.setData(Value::kBlob, c.pos, n);
        break;
    case 'F':
        out.setData(Value::kFloat, c.pos, 4);
        break;
    case 'L':
        out.setData(Value::kInt, c.pos, 4);
        break;
    case 'T':
        setText(out, c.pos, n);
        break;
    default: // 'U' and unknown tags
        return fail(c);
    }
    if (!out) return fail(c); // no memory for a large value
    c.pos += n;
    return true;
}

std::vector<uint8_t> valueTreeToBinary(const PropertyTree& tree)
{
    // Counting pass.
    uint64_t entries = 0;
    size_t total = kHeaderBytes + kTrailerBytes;
    for (auto it = tree.begin(); it != tree.end(); ++it)
    {
        const size_t pathBytes = entryPathText(it).lengthInBytes();
        // Entries whose sizes overflow their header fields are skipped here and again in the
        // writing pass, so the count and total agree with what is written.
        if (pathBytes > kMaxPathBytes || it->size() > kMaxValueBytes) continue;
        total += 8 + pathBytes + it->size();
        ++entries;
    }

    // The buffer starts zero-filled, which leaves the trailing 16 bytes zero without writing them.
    std::vector<uint8_t> out(total, 0);
    putU64(out.data(), 0);
    putU64(out.data() + 8, 1);
    putU64(out.data() + 16, entries);
    // The total counts the header, the entries and the trailer alike.
    putU64(out.data() + 24, total);

    uint8_t* p = out.data() + kHeaderBytes;
    for (auto it = tree.begin(); it != tree.end(); ++it)
    {
        const Text pathText = entryPathText(it);
        const size_t pathBytes = pathText.lengthInBytes();
        const Value& v = *it;
        if (pathBytes > kMaxPathBytes || v.size() > kMaxValueBytes) continue;
        putU32(p, static_cast<uint32_t>(pathBytes << 8) | kPathTag);
        p += 4;
        if (pathBytes) std::memcpy(p, pathText.getText(), pathBytes);
        p += pathBytes;
        putU32(p, static_cast<uint32_t>(v.size() << 4) | static_cast<uint32_t>(v.getType()));
        p += 4;
        if (v.size()) std::memcpy(p, v.data(), v.size());
        p += v.size();
    }
    return out;
}

namespace
{

// The tree of a checked header: `entries` path and value pairs after headerBytes, within
// total bytes. Any damage, a symbol-hash collision or exhausted memory gives an empty tree.
PropertyTree readEntries(const uint8_t* bytes, size_t headerBytes, uint64_t entries, uint64_t total,
                         bool (*readValue)(BinaryCursor&, Value&), KeyFilter* filter)
{
    // Every failure path calls the filter's forget before returning the empty tree.
    const auto failed = [filter]
    {
        if (filter) filter->forget();
        return PropertyTree();
    };
    try
    {
        // Each entry takes at least 8 bytes for its two headers, so a count beyond that room is
        // rejected before reading. For example, with a total of 48 and a 32-byte header, at most 2
        // entries fit.
        if (entries > (total - headerBytes) / 8) return failed();
        BinaryCursor c{bytes + headerBytes, bytes + total};
        PropertyTree result;
        Path path;
        Value value;
        bool keep = true;
        for (uint64_t i = 0; i < entries; ++i)
        {
            if (!readPath(c, path, filter, keep) || !readValue(c, value)) return failed();
            // An entry the filter rejects is still read in full, which keeps the cursor on the
            // start of the next entry.
            if (keep) result[path] = value;
        }
        return result;
    }
    catch (const std::exception&)
    {
        return failed();
    }
}

} // namespace

PropertyTree readCurrentBinaryTree(const uint8_t* bytes, size_t count, KeyFilter* filter)
{
    if (!bytes || count < kHeaderBytes) return PropertyTree();
    const uint64_t entries = getU64(bytes + 16);
    const uint64_t total = getU64(bytes + 24);
    // total must cover at least the header and lie within the given bytes; bytes past total are
    // ignored.
    if (total < kHeaderBytes || total > count) return PropertyTree();
    return readEntries(bytes, kHeaderBytes, entries, total, readBinaryValue, filter);
}

PropertyTree readOldBinaryTree(const uint8_t* bytes, size_t count, KeyFilter* filter)
{
    constexpr size_t kOldHeaderBytes = 16;
    // The older form needs more bytes than its 16-byte header.
    if (!bytes || count <= kOldHeaderBytes) return PropertyTree();
    const uint64_t entries = getU64(bytes);
    const uint64_t total = getU64(bytes + 8);
    if (total < kOldHeaderBytes || total > count) return PropertyTree();
    return readEntries(bytes, kOldHeaderBytes, entries, total, readOldBinaryValue, filter);
}

PropertyTree binaryToValueTree(const uint8_t* bytes, size_t count, KeyFilter* filter)
{
    if (!bytes || count < 20) return PropertyTree();
    // Only words 0 and 1 being 0 and 1 select the current form; any other start is read as the
    // older form's entry count and total.
    if (count >= 16 && getU64(bytes) == 0 && getU64(bytes + 8) == 1)
    {
        return readCurrentBinaryTree(bytes, count, filter);
    }
    return readOldBinaryTree(bytes, count, filter);
}

PropertyTree binaryToValueTree(const std::vector<uint8_t>& bytes, KeyFilter* filter)
{
    return binaryToValueTree(bytes.data(), bytes.size(), filter);
}

} // namespace kq
