/*
 * Keeps an audio-side copy of a list of parameters in step with the main tree through two rings of
 * Change records. init copies descriptions and values into the audio tree and caches its node
 * addresses. syncFromMain first adopts records from mToMain, then stages every main value that
 * differs from the last one sent into mToAudio as one batch. On the audio side, receive applies
 * incoming records and the setters write values; both mark the index dirty, and publish reports
 * each dirty index once, carrying the count of main records applied. mInFlight counts main records
 * not yet acknowledged, so an audio report older than the latest main change is skipped.
 */
#include "synth/processor/ParamSync.h"

#include <algorithm>
#include <cstring>

#include "core/text/Text.h"
#include "core/text/TextUtils.h"

namespace kq
{

namespace
{

// Bitwise equality: a NaN equals itself, so an unchanged NaN is not resent.
bool sameValue(const Value& a, const Value& b)
{
    // Type, size and bytes must all match, so an int and a float of equal value differ.
    return a.getType() == b.getType() && a.size() == b.size() &&
           (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

bool isNumber(const Value& v)
{
    return v.getType() == Value::kFloat || v.getType() == Value::kInt;
}

// The list item selected by a projected value: truncated, kept inside the list.
size_t clampedItemIndex(float projected, size_t count)
{
    // NaN and anything below 1 give item 0. With count 3, 1.7 gives 1, and 2.4 or 5 give 2; count
    // must be above 0.
    if (!(projected >= 1.f)) return 0;
    const float last = static_cast<float>(count - 1);
    if (projected >= last) return count - 1;
    return static_cast<size_t>(projected);
}

} // namespace

ParamSync::ParamSync() = default;
ParamSync::~ParamSync() = default;

void ParamSync::init(const std::vector<Path>& paths, const ParameterTree& main,
                     ParameterTree& audio)
{
    static const Path kUnits("units");
    static const Path kListItems("listitems");
    static const Path kListAsInt("use_list_values_as_int");
    static const Path kIntegerValues("integer_values");
    static const Path kZeroThresh("zero_thresh");

    const size_t n = paths.size();
    mPaths = paths;
    mIndexTree.clear();
    // Stored plus one; indexOf subtracts it, so a node holding 0 reads as -1.
    for (size_t i = 0; i < n; ++i)
        mIndexTree[paths[i]] = static_cast<int>(i) + 1;

    audio = ParameterTree();
    mAudio.assign(n, AudioSlot{});
    mSentReal.assign(n, Value());
    mSentNormalized.assign(n, Value());
    mInFlight.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
    {
        const Path& path = paths[i];
        AudioSlot& slot = mAudio[i];
        if (const ParameterDescription* description = main.findDescription(path))
        {
            audio.addDescription(path, *description);
            slot.listAsInt = description->boolAt(kListAsInt, false);
            slot.integerValues = description->boolAt(kIntegerValues, false);
            slot.zeroThresh = description->boolAt(kZeroThresh, false);
            // For example listitems "1/2/4" gives listNumbers 1, 2, 4; realFromNormalized then
            // uses the projected value as an item position.
            if (slot.listAsInt)
                for (const Text& item : splitText(description->textAt(kListItems), U'/'))
                    slot.listNumbers.push_back(static_cast<float>(textToNaturalNumber(item)));
        }
        const Value& real = main.getRealValue(path);
        const Value& normalized = main.getNormalizedValue(path);
        audio.storeValues(path, real, normalized);
        // The copied values count as sent, so the first sync sends nothing for them.
        mSentReal[i] = real;
        mSentNormalized[i] = normalized;
    }
    // Node addresses are taken once every node exists: the maps never move them.
    for (size_t i = 0; i < n; ++i)
    {
        AudioSlot& slot = mAudio[i];
        slot.real = &audio.realValueNode(paths[i]);
        slot.normalized = &audio.normalizedValueNode(paths[i]);
        slot.projection = &audio.findProjection(paths[i]);
    }

    mDirty.assign(n, 0);
    mDirtyList.assign(n, 0);
    mAcks.assign(n, 0);
    mDirtyCount = 0;
    // Changes already counted here are not rescanned; the rings are drained so that records staged
    // before this init are not applied to the new layout.
    mScannedCount = main.changeCount();
    mScanUnfinished = false;
    Change drop{};
    while (mToAudio.pop(drop))
    {
    }
    while (mToMain.pop(drop))
    {
    }
}

int ParamSync::indexOf(const Path& path) const
{
    const Tree<int>* node = mIndexTree.findNode(path);
    // The empty path is -1 even if the root node holds a value.
    if (!node || path.empty()) return -1;
    return node->getValue() - 1;
}

void ParamSync::syncFromMain(ParameterTree& main)
{
    const uint64_t countBefore = main.changeCount();
    // Audio side first: its records carry the values it holds now.
    Change c{};
    while (mToMain.pop(c))
    {
        const auto i = static_cast<size_t>(c.index);
        if (i >= mPaths.size()) continue;
        // Each report acknowledges c.acks main records; the count never goes below zero.
        mInFlight[i] -= std::min(mInFlight[i], c.acks);
        if (mInFlight[i] != 0) continue; // a newer main change will overwrite the audio side
        const Path& path = mPaths[i];
        const Value real = c.realIsInt ? Value(c.realInt) : Value(c.realFloat);
        const Value normalized(c.normalized);
        const bool unsentLocalChange =
            !sameValue(main.getRealValue(path), mSentReal[i]) ||
            !sameValue(main.getNormalizedValue(path), mSentNormalized[i]);
        // A main value changed since the last send is kept and sent by the scan below. Because
        // mSent is set to the audio value either way, that kept value compares different and goes
        // out.
        if (!unsentLocalChange) main.storeValues(path, real, normalized);
        mSentReal[i] = real;
        mSentNormalized[i] = normalized;
    }
    // What was adopted above is what was sent: only writes made elsewhere
    // since the last scan can differ from it.
    if (countBefore == mScannedCount) mScannedCount = main.changeCount();
    // Nothing new and nothing left over from a full ring: no scan.
    if (main.changeCount() == mScannedCount && !mScanUnfinished) return;

    // Then every changed number, as one batch.
    mScannedCount = main.changeCount();
    mScanUnfinished = false;
    for (size_t i = 0; i < mPaths.size(); ++i)
    {
        const Value& real = main.getRealValue(mPaths[i]);
        const Value& normalized = main.getNormalizedValue(mPaths[i]);
        if (sameValue(real, mSentReal[i]) && sameValue(normalized, mSentNormalized[i])) continue;
        // Values that are not numbers never go to the audio side; they are only recorded as sent.
        if (isNumber(real))
        {
            Change change{};
            change.index = static_cast<int32_t>(i);
            // A normalized value that is not a float is derived from the real one.
            change.normalized = normalized.getType() == Value::kFloat
                                    ? normalized.getFloatValue()
                                    : main.realToNormalized(mPaths[i], real);
            change.realIsInt = real.getType() == Value::kInt ? 1 : 0;
            change.realInt = real.getType() == Value::kInt ? real.getIntValue() : 0;
            change.realFloat = real.getType() == Value::kFloat ? real.getFloatValue() : 0.f;
            if (!mToAudio.stage(change))
            {
                mScanUnfinished = true; // the rest goes with the next sync
                break;
            }
            ++mInFlight[i];
        }
        mSentReal[i] = real;
        mSentNormalized[i] = normalized;
    }
    // Makes the whole batch visible at once; the audio side sees none of it before this.
    mToAudio.commit();
}

void ParamSync::receive()
{
    Change c{};
    while (mToAudio.pop(c))
    {
        const auto i = static_cast<size_t>(c.index);
        // Records for an index past the list are skipped.
        if (i >= mAudio.size()) continue;
        AudioSlot& slot = mAudio[i];
        if (c.realIsInt)
            *slot.real = Value(c.realInt);
        else
            *slot.real = Value(c.realFloat);
        *slot.normalized = Value(c.normalized);
        // Counts main records applied since the last publish, sent back as acks.
        ++mAcks[i];
        markDirty(c.index);
    }
}

void ParamSync::publish()
{
    int sent = 0;
    for (; sent < mDirtyCount; ++sent)
    {
        const int32_t index = mDirtyList[static_cast<size_t>(sent)];
        const auto i = static_cast<size_t>(index);
        const AudioSlot& slot = mAudio[i];
        Change change{};
        change.index = index;
        change.acks = mAcks[i];
        change.normalized = slot.normalized->getFloatValue();
        change.realIsInt = slot.real->getType() == Value::kInt ? 1 : 0;
        change.realInt = change.realIsInt ? slot.real->getIntValue() : 0;
        change.realFloat = change.realIsInt ? 0.f : slot.real->getFloatValue();
        // When the ring is full, this index and the rest keep their dirty mark and acks for the
        // next publish.
        if (!mToMain.stage(change)) break;
        mAcks[i] = 0;
        mDirty[i] = 0;
    }
    mToMain.commit();
    // Keep what did not fit, in order.
    const int left = mDirtyCount - sent;
    for (int k = 0; k < left; ++k)
        mDirtyList[static_cast<size_t>(k)] = mDirtyList[static_cast<size_t>(sent + k)];
    mDirtyCount = left;
}

void ParamSync::markDirty(int index)
{
    const auto i = static_cast<size_t>(index);
    // The mark keeps each index in the list at most once, so the list never holds more than its n
    // entries.
    if (mDirty[i]) return;
    mDirty[i] = 1;
    mDirtyList[static_cast<size_t>(mDirtyCount++)] = index;
}

void ParamSync::storeAudio(int index, const Value& real, float normalized)
{
    // No bounds check here; both callers check the index first.
    AudioSlot& slot = mAudio[static_cast<size_t>(index)];
    *slot.real = real;
    *slot.normalized = Value(normalized);
    markDirty(index);
}

float ParamSync::realFromNormalized(const AudioSlot& slot, float normalized) const
{
    const float projected = slot.projection->normalizedToReal(normalized);
    if (!slot.listAsInt) return projected;
    // A list-valued parameter with no items gives 0.
    if (slot.listNumbers.empty()) return 0.f;
    return slot.listNumbers[clampedItemIndex(projected, slot.listNumbers.size())];
}

float ParamSync::normalizedFromReal(const AudioSlot& slot, float real) const
{
    if (!slot.listAsInt) return slot.projection->realToNormalized(real);
    // Only an exact match with an item counts; its position is projected back. A value in no item
    // gives 0.
    for (size_t k = 0; k < slot.listNumbers.size(); ++k)
        if (slot.listNumbers[k] == real)
            return slot.projection->realToNormalized(static_cast<float>(k));
    return 0.f;
}

bool ParamSync::setNormalizedFromAudio(int index, float normalized)
{
    // Before init, mAudio is empty and every call is refused.
    if (index < 0 || index >= size() || mAudio.empty()) return false;
    const AudioSlot& slot = mAudio[static_cast<size_t>(index)];
    const float real = realFromNormalized(slot, normalized);
    if (slot.integerValues)
    {
        // The stored real value is an int, cut toward zero; normalized is kept as given.
        storeAudio(index, Value(floatToIntTruncated(real)), normalized);
    }
    else
    {
        storeAudio(index, Value(real), normalized);
    }
    return true;
}

bool ParamSync::setRealFromAudio(int index, float real)
{
    if (index < 0 || index >= size() || mAudio.empty()) return false;
    const AudioSlot& slot = mAudio[static_cast<size_t>(index)];
    const float normalized = normalizedFromReal(slot, real);
    // With zero_thresh, a value that maps to normalized 0 is replaced by the real value of
    // normalized 0, so everything at the bottom stores one value.
    if (normalized == 0.f && slot.zeroThresh) real = realFromNormalized(slot, 0.f);
    storeAudio(index, Value(real), normalized);
    return true;
}

} // namespace kq
