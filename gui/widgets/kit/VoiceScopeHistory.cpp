/*
 * Keeps two sample rings per voice for the voice scopes. add checks a scope signal, sizes the
 * rings on first use, writes each frame and tracks whether anything moved. copyNewest copies the
 * newest stretch of one voice's rings into the fixed buffers the owner draws from. add must have
 * succeeded at least once before copyNewest can find data.
 */
#include "gui/widgets/kit/VoiceScopeHistory.h"

#include <algorithm>
#include <cmath>

namespace kq
{

// Out-of-range counts are clamped, so -3 gives no rings and 40 gives kMaxVoices.
VoiceScopeHistory::VoiceScopeHistory(int ringCount) : mRingCount(std::clamp(ringCount, 0, kMaxVoices)) {}

bool VoiceScopeHistory::sizeRings()
{
    // Every ring is resized even after one fails, and any shortfall makes the whole sizing fail.
    bool ok = true;
    for (int i = 0; i < mRingCount; ++i)
    {
        const size_t index = static_cast<size_t>(i);
        // resize reports the size it got; anything below kFrames counts as failure.
        if (mLow[index].resize(kFrames) < kFrames) ok = false;
        if (mHigh[index].resize(kFrames) < kFrames) ok = false;
    }
    return ok;
}

bool VoiceScopeHistory::add(const Value& value, int voices, const Projection& realToNormalized)
{
    // A signal for more voices than there are rings is refused before anything is read.
    if (voices < 1 || voices > mRingCount) return false;
    const float* data = value.getFloatArrayPtr();
    if (value.getType() != Value::kFloatArray || !data) return false;
    const size_t frameSize = 2 * static_cast<size_t>(voices);
    // Example: 2 voices and 10 floats give frameSize 4 and 2 frames; the 2 floats left over are
    // ignored.
    const size_t frames = value.getFloatArraySize() / frameSize;
    if (frames == 0) return false;
    if (!mReady)
    {
        mReady = sizeRings();
        if (!mReady) return false;
    }
    // The first accepted signal always counts as a change, whatever the values.
    bool changed = !mReceived;
    for (size_t f = 0; f < frames; ++f)
    {
        const float* frame = data + f * frameSize;
        for (size_t v = 0; v < static_cast<size_t>(voices); ++v)
        {
            const float lo = realToNormalized(frame[2 * v]);
            const float hi = realToNormalized(frame[2 * v + 1]);
            // The 1e-4 test is on normalized values, so real-unit noise that maps within it does
            // not restart the countdown.
            if (std::abs(lo - mLastLow[v]) > 1e-4f || std::abs(hi - mLastHigh[v]) > 1e-4f)
            {
                changed = true;
                mLastLow[v] = lo;
                mLastHigh[v] = hi;
            }
            // Each frame is written whether or not it moved, so the rings always hold the newest
            // samples.
            mLow[v].write(&lo, 1);
            mHigh[v].write(&hi, 1);
        }
    }
    mReceived = true;
    // Example with 4 frames per signal: a move sets 128; each later steady call returns true and
    // subtracts 4; after 32 such calls it reaches 0, and the 33rd returns false.
    if (changed) mRedrawCountdown = kFrames;
    if (mRedrawCountdown <= 0) return false;
    if (!changed) mRedrawCountdown -= static_cast<int>(frames);
    return true;
}

bool VoiceScopeHistory::copyNewest(int voice, int points)
{
    if (voice < 0 || voice >= mRingCount || points < 1 || points > kFrames) return false;
    const size_t v = static_cast<size_t>(voice);
    const size_t n = static_cast<size_t>(points);
    // Only the low ring decides success; the high ring may hold fewer samples and is then left
    // uncopied.
    if (mLow[v].getReadAvailable() < n) return false;
    mLow[v].readNewest(mLowBuffer.data(), n);
    if (mHigh[v].getReadAvailable() >= n) mHigh[v].readNewest(mHighBuffer.data(), n);
    return true;
}

} // namespace kq
