/*
 * Builds a processor-state blob from a SignalProcessor and reads it back into a PropertyTree,
 * checking that only the processor-state group is carried. `makeProcessorStateBlob` produces a
 * zlib stream over the binary form of that group, and `restoreProcessorStateBlob` inflates it and
 * decides whether the result may land in the target tree. The fixture registers every parameter
 * description and sets each to its default, so every test starts from the same processor. The
 * tests cover exact round trips, rejection of broken or oversized input, the growing inflate
 * capacity, fuzzed input, the clipboard copy, filtered resets and `collectParamValues`.
 */
#include "synth/engine/ProcessorStateBlob.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "core/files/Clipboard.h"
#include "core/files/MemoryClipboard.h"
#include "core/params/ParameterGroups.h"
#include "core/text/TextUtils.h"
#include "core/values/ValueTreeBinary.h"
#include "synth/params/ParameterList.h"
#include "synth/processor/SignalProcessor.h"
#include "tests/support/ValuePrinting.h"

namespace
{

using kq::Path;
using kq::Value;

// A processor holding the synthesizer's parameter list at its defaults.
class ProcessorStateBlobTest : public ::testing::Test
{
protected:
    // Runs two passes: all descriptions are registered first, then each path is set from the
    // normalized default that `getParameterDefault` reads from `processor.params`, so that lookup
    // always sees the full list.
    void SetUp() override
    {
        for (const auto& d : makeParameterDescriptions())
            processor.params.addDescription(kq::pathFromText(d->textAt(Path("name"))), *d);
        for (const auto& d : makeParameterDescriptions())
        {
            const Path path = kq::pathFromText(d->textAt(Path("name")));
            processor.params.setFromNormalizedValue(
                path, kq::getParameterDefault(processor.params, path));
        }
    }

    // Compresses at zlib level 6 into a buffer of `compressBound` size, the worst case for that
    // input, then shrinks it to the length `compress2` writes back. EXPECT is used rather than
    // ASSERT because gtest's ASSERT macros only work in functions returning void.
    static std::vector<uint8_t> deflate(const std::vector<uint8_t>& bytes)
    {
        std::vector<uint8_t> out(compressBound(static_cast<uLong>(bytes.size())));
        uLongf length = static_cast<uLongf>(out.size());
        EXPECT_EQ(compress2(out.data(), &length, bytes.data(), static_cast<uLong>(bytes.size()), 6),
                  Z_OK);
        out.resize(length);
        return out;
    }

    // Each test gets a new fixture, so values set here never leak into another test.
    kq::SignalProcessor processor;
};

TEST_F(ProcessorStateBlobTest, DefaultPatchRoundTripsExactlyTheProcessorState)
{
    // Covers a float and two text values; `current_patch` is set on purpose, because it must not
    // travel in the blob.
    processor.params.setFromRealValue(Path("osc/index"), Value(0.625f));
    processor.params.setFromRealValue(Path("scale_file"), Value("Folder/my scale.scl"));
    processor.params.setFromRealValue(Path("current_patch"), Value("Bass/Deep.kqpreset"));

    const std::vector<uint8_t> blob = makeProcessorStateBlob(processor);
    // Six bytes is the smallest possible zlib stream: a two-byte header plus the four-byte
    // Adler-32 trailer.
    ASSERT_GE(blob.size(), 6u);
    EXPECT_EQ(blob[0], 0x78); // zlib header: deflate, 32 KiB window

    kq::PropertyTree restored;
    ASSERT_TRUE(restoreProcessorStateBlob(blob, restored));

    const std::vector<Path> paths = kq::paramsInGroup(processor.params, kq::kProcessorStateGroup);
    size_t valued = 0;
    // Counting the restored values and matching each group path below shows the tree holds exactly
    // the group and nothing more.
    for (auto it = restored.begin(); it != restored.end(); ++it)
        ++valued;
    EXPECT_EQ(valued, paths.size());
    for (const Path& p : paths)
        EXPECT_EQ(restored.valueAt(p), processor.params.getRealValue(p)) << p.toText().getText();
    // The patcher matrix must come back as a raw blob, not converted to another type.
    EXPECT_EQ(restored.valueAt(Path("patcher_matrix")).getType(), Value::kBlob);

    // These paths exist in the processor but lie outside the processor-state group, so none may
    // appear after a restore.
    for (const char* absent :
         {"current_patch", "view_size", "gui/numbers", "gui/scroll", "gui/animation", "gui/theme",
          "osc/index/lock", "osc/index/learn/input", "osc/index/learn/source"})
        EXPECT_FALSE(restored.has(Path(absent))) << absent;
}

TEST_F(ProcessorStateBlobTest, BadBlobsRestoreNothingAndLeaveTheTargetAlone)
{
    const std::vector<uint8_t> good = makeProcessorStateBlob(processor);
    std::vector<uint8_t> badChecksum = good;
    // Flipping one bit of the last byte corrupts the Adler-32 trailer, so the data inflates but
    // fails the checksum.
    badChecksum.back() ^= 0x01;
    std::vector<uint8_t> random(300);
    // A fixed seed keeps the random case the same on every run.
    std::mt19937 rng(7);
    for (uint8_t& b : random)
        b = static_cast<uint8_t>(rng());

    // Case order, which the index in each failure message refers to: 0 empty, 1 random bytes, 2
    // the first half of a good blob, 3 a bad checksum, 4 input too large to try.
    const std::vector<std::vector<uint8_t>> cases = {
        {},
        random,
        std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
        badChecksum,
        std::vector<uint8_t>(524288, 0), // 512 KiB or more: refused before inflating
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        // A fresh target with a "keep" sentinel each round shows that a failed restore leaves the
        // target as it was.
        kq::PropertyTree target = kq::makeValueTree({{"keep", 1.f}});
        EXPECT_FALSE(restoreProcessorStateBlob(cases[i], target)) << i;
        EXPECT_EQ(target.valueAt(Path("keep")), Value(1.f)) << i;
    }

    // A whole stream whose tree has no values: false, and the target is emptied.
    kq::PropertyTree target = kq::makeValueTree({{"keep", 1.f}});
    // Unlike the cases above, this stream decodes fully, so the target is replaced by the empty
    // tree even though the call still reports false.
    EXPECT_FALSE(restoreProcessorStateBlob(deflate(kq::valueTreeToBinary({})), target));
    EXPECT_FALSE(target.has(Path("keep")));
}

// The capacities offered are 4n, 8n, ... for an n-byte blob, the last being the
// first one at or above 1 MiB. Bytes after the end of the zlib stream are not
// read, so padding sets n: with n = 3072 the capacities run 12288 ... 786432,
// 1572864, and a tree whose binary form is 1572864 bytes is the largest that restores.
TEST_F(ProcessorStateBlobTest, InflateCapacityLimitIsTheFirstDoublingPastOneMebibyte)
{
    const Path key("big");
    constexpr size_t kBlobLength = 3072;
    constexpr size_t kLastCapacity = 1572864;
    const size_t overhead = kq::valueTreeToBinary(kq::makeValueTree({{"big", Value("")}})).size();
    const auto paddedBlobOfBinarySize = [&](size_t wanted)
    {
        const std::vector<uint8_t> payload(wanted - overhead, 0);
        kq::PropertyTree tree;
        tree.setProperty(key, Value(payload.data(), payload.size()));
        const std::vector<uint8_t> binary = kq::valueTreeToBinary(tree);
        EXPECT_EQ(binary.size(), wanted);
        std::vector<uint8_t> blob = deflate(binary);
        // Zero payloads compress far below 3072 bytes, and the zeros appended after the stream are
        // never read, so they set n without changing what decodes.
        EXPECT_LT(blob.size(), kBlobLength);
        blob.resize(kBlobLength, 0);
        return blob;
    };

    kq::PropertyTree restored;
    // 1572864 = 3072 × 512, the last capacity in the series 12288 × 2^k, and it still restores.
    EXPECT_TRUE(restoreProcessorStateBlob(paddedBlobOfBinarySize(kLastCapacity), restored));
    EXPECT_EQ(kq::valueTreeToBinary(restored).size(), kLastCapacity);

    kq::PropertyTree target = kq::makeValueTree({{"keep", 1.f}});
    // One byte past the last capacity fails, and the sentinel shows the target was not touched.
    EXPECT_FALSE(restoreProcessorStateBlob(paddedBlobOfBinarySize(kLastCapacity + 1), target));
    EXPECT_TRUE(target.has(Path("keep")));

    // A random payload barely compresses: a binary form of exactly 4n bytes fits the first try.
    std::mt19937 rng(3);
    // Random bytes barely compress, so the binary form starts close to the compressed size. The
    // loop grows the "pad" blob until the binary form is exactly four times the compressed length,
    // and the 5000 cap ends the loop if it never gets there.
    std::vector<uint8_t> noise(200);
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>(rng());
    kq::PropertyTree tree;
    tree.setProperty(key, Value(noise.data(), noise.size()));
    std::vector<uint8_t> small = deflate(kq::valueTreeToBinary(tree));
    size_t zeros = 0;
    while (4 * small.size() != kq::valueTreeToBinary(tree).size() && zeros < 5000)
    {
        // Zeros add about nothing to the compressed size and one byte each to the binary form.
        ++zeros;
        tree.setProperty(Path("pad"), Value(std::vector<uint8_t>(zeros, 0).data(), zeros));
        small = deflate(kq::valueTreeToBinary(tree));
    }
    // Stops here if the loop never reached the exact 4n boundary, so the next checks always test
    // that boundary.
    ASSERT_EQ(4 * small.size(), kq::valueTreeToBinary(tree).size());
    kq::PropertyTree exact;
    // A binary form of exactly 4n bytes fits the first capacity, so the limit includes its end
    // point.
    EXPECT_TRUE(restoreProcessorStateBlob(small, exact));
    EXPECT_EQ(exact.valueAt(key), tree.valueAt(key));
}

TEST_F(ProcessorStateBlobTest, TruncatedAndMutatedBlobsNeverCrash)
{
    processor.params.setFromRealValue(Path("osc/index"), Value(0.3f));
    const std::vector<uint8_t> good = makeProcessorStateBlob(processor);
    std::mt19937 rng(11);
    // Cuts step by 1 + size/97, giving about 97 prefixes starting with the empty one; every prefix
    // must fail and leave the sentinel.
    for (size_t cut = 0; cut < good.size(); cut += 1 + good.size() / 97)
    {
        kq::PropertyTree target = kq::makeValueTree({{"keep", 1.f}});
        EXPECT_FALSE(restoreProcessorStateBlob(
            std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)), target));
        EXPECT_TRUE(target.has(Path("keep")));
    }
    for (int round = 0; round < 300; ++round)
    {
        std::vector<uint8_t> mutated = good;
        // Each round XORs 1 to 8 random positions with a nonzero byte, so each flip changes its
        // byte; a position may be hit twice.
        const int flips = 1 + static_cast<int>(rng() % 8);
        for (int f = 0; f < flips; ++f)
            mutated[rng() % mutated.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
        kq::PropertyTree target;
        // The result is ignored because a mutated blob may still decode; only crashes or sanitizer
        // reports count.
        restoreProcessorStateBlob(mutated, target); // any outcome but a crash
    }
}

TEST_F(ProcessorStateBlobTest, ClipboardCopyIsBase64OfTheBlob)
{
    kq::MemoryClipboard clipboard;
    // `setClipboardBackend` returns the previous backend, which is put back at the end of the
    // test.
    kq::ClipboardBackend* old = kq::setClipboardBackend(&clipboard);
    processor.params.setFromRealValue(Path("filter/cutoff"), Value(1234.f));
    ASSERT_TRUE(copyProcessorStateToClipboard(processor));
    const std::string text = clipboard.heldText();
    // Every character of the copied text must be in the base64 alphabet or be padding.
    EXPECT_EQ(
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
        std::string::npos);
    kq::PropertyTree restored;
    ASSERT_TRUE(restoreProcessorStateBlob(kq::base64Decode(kq::Text(text.c_str())), restored));
    EXPECT_EQ(restored.valueAt(Path("filter/cutoff")),
              processor.params.getRealValue(Path("filter/cutoff")));

    // With the backend unreachable, the copy must report failure.
    clipboard.setReachable(false);
    EXPECT_FALSE(copyProcessorStateToClipboard(processor));
    kq::setClipboardBackend(old);
}

TEST_F(ProcessorStateBlobTest, ResetHonoursTheFilterAndTouchesOnlyTheProcessorState)
{
    const Path index("osc/index"), attack("env1/attack"), theme("gui/theme");
    const Value indexDefault = processor.params.getRealValue(index);
    const Value attackDefault = processor.params.getRealValue(attack);
    processor.params.setFromRealValue(index, Value(0.875f));
    processor.params.setFromRealValue(attack, Value(0.5f));
    processor.params.setFromRealValue(theme, Value(2.f));
    const Value attackNormalized = processor.params.getNormalizedValue(attack);

    // The filter returns false for attack only, so index goes back to its default while attack
    // keeps both its real and its normalized value.
    resetProcessorStateParams(processor, [&](Path p) { return p != attack; });
    EXPECT_EQ(processor.params.getRealValue(index), indexDefault);
    EXPECT_EQ(processor.params.getRealValue(attack), Value(0.5f));
    EXPECT_EQ(processor.params.getNormalizedValue(attack), attackNormalized);

    // A null filter resets every group path; the theme lies outside the processor-state group, so
    // it keeps 2.
    resetProcessorStateParams(processor, nullptr);
    EXPECT_EQ(processor.params.getRealValue(attack), attackDefault);
    EXPECT_EQ(processor.params.getRealValue(theme), Value(2.f)); // a view parameter
}

TEST(CollectParamValues, CopiesOnlyListedDefinedPaths)
{
    const kq::PropertyTree values = kq::makeValueTree({{"a", 1.f}, {"b/c", 2.f}, {"d", 3.f}});
    // `b` is an interior node with no value of its own and `missing` does not exist; neither is
    // copied, and no empty node is made for `missing`.
    const kq::PropertyTree picked =
        collectParamValues(values, {Path("b/c"), Path("d"), Path("missing"), Path("b")});
    EXPECT_EQ(picked.valueAt(Path("b/c")), Value(2.f));
    EXPECT_EQ(picked.valueAt(Path("d")), Value(3.f));
    EXPECT_FALSE(picked.valueAt(Path("a")));
    EXPECT_FALSE(picked.valueAt(Path("b")));
    EXPECT_FALSE(picked.has(Path("missing")));
}

} // namespace
