/*
 * Keeps a per-sample beat phase in step with host position reports. update, once per host block,
 * finds the beat position where the next vector starts. It either sets the phase there or bends
 * the increment for a while so the phase catches up. run writes the phase samples, ends expired
 * corrections and advances the vector position at the nominal tempo.
 */
#include "dsp/events/HostSyncClock.h"

#include <algorithm>
#include <cmath>

namespace kq
{

double HostSyncClock::beatIncrement(double bpm, double sampleRate)
{
    if (!(bpm > 0.) || !(sampleRate > 0.)) return 0.;
    return bpm * (1.0 / 60.0) / sampleRate;
}

void HostSyncClock::update(double position, double bpm, bool playing, int64_t buffered)
{
    if (!std::isfinite(position) || !std::isfinite(bpm)) return;

    const int64_t n =
        mBlockSamplesSinceUpdate != 0 ? mBlockSamplesSinceUpdate : mVectorSamplesSinceUpdate;

    if (mBlockSamplesSinceUpdate == 0 && mVectorSamplesSinceUpdate == 0 &&
        position == mLastPosition && playing == mLastPlaying)
    {
        mBpm = bpm;
        return;
    }

    mBpm = bpm;
    const bool wasRunning = mRunning;
    // A host that reports playing but does not move its position is treated as stopped.
    const bool running = playing && position != mLastPosition;
    const bool restart = playing && !mLastPlaying;

    if (running)
    {
        double d = beatIncrement(bpm, mSampleRate);
        if (!(d > 0.) && wasRunning && n > 0 && position > mLastPosition)
        {
            // no usable tempo: follow the host's own advance
            d = std::clamp((position - mLastPosition) / static_cast<double>(n), 0., 1.);
        }
        // beat position of the next vector to run, which starts buffered samples early
        const double e = position - static_cast<double>(buffered) * d;
        // a count-in shorter than a beat keeps its negative phase; further back only
        // the place within the beat counts, so the phase stays within (-1, 1)
        const double f = e > 0. || e <= -1. ? e - std::floor(e) : e;

        if (restart || !wasRunning)
        {
            mPhase = restart ? 0.f : static_cast<float>(f);
            mIncrement = d;
            mCorrectionLeft = 0;
        }
        else
        {
            // Rounding wraps the error into [-0.5, 0.5]: phase 0.98 against f = 0.02 gives 0.04,
            // not -0.96, so the phase is corrected smoothly.
            double g = f - static_cast<double>(mPhase);
            g -= std::round(g);
            if (std::fabs(g) > kMaxCorrectedError)
            {
                mPhase = static_cast<float>(f);
                mIncrement = d;
                mCorrectionLeft = 0;
            }
            else
            {
                // spread the error over h samples, keeping the rate within [d/2, 2d]
                const int64_t h = std::max<int64_t>(2 * n, kMinCorrectionSamples);
                const double inc = g / static_cast<double>(h) + d;
                mIncrement = inc < d / 2. ? d / 2. : std::min(inc, 2. * d);
                mCorrectionLeft = h;
            }
        }
        mNominalIncrement = d;
        mNextPosition = e;
    }
    else
    {
        mPhase = -1.f;
        mIncrement = 0.;
        mNominalIncrement = 0.;
        mCorrectionLeft = 0;
        mNextPosition = position;
    }

    mRunning = running;
    mLastPosition = position;
    mLastPlaying = playing;
    mBlockSamplesSinceUpdate = 0;
    mVectorSamplesSinceUpdate = 0;
}

void HostSyncClock::run()
{
    for (size_t i = 0; i < kFloatsPerDSPVector; ++i)
    {
        mPhaseVector[i] = mPhase;
        mPhase = static_cast<float>(static_cast<double>(mPhase) + mIncrement);
        if (mPhase > 1.f) mPhase -= 1.f;
    }
    if (mCorrectionLeft > 0)
    {
        mCorrectionLeft -= static_cast<int64_t>(kFloatsPerDSPVector);
        if (mCorrectionLeft <= 0) mIncrement = mNominalIncrement;
    }
    // The reported position advances at the nominal tempo, not at the corrected increment.
    mVectorPosition = mNextPosition;
    mVectorIncrement = mRunning ? beatIncrement(mBpm, mSampleRate) : 0.;
    mVectorSamplesSinceUpdate += static_cast<int64_t>(kFloatsPerDSPVector);
    mNextPosition += static_cast<double>(kFloatsPerDSPVector) * mVectorIncrement;
}

void HostSyncClock::reset()
{
    mIncrement = 0.;
    mNominalIncrement = 0.;
    mCorrectionLeft = 0;
    mVectorSamplesSinceUpdate = 0;
    mBlockSamplesSinceUpdate = 0;
    mRunning = false;
    // mLastPlaying becomes false, so the next update that finds the host playing and moving is a
    // restart with phase 0.
    mPhase = 0.f;
    mLastPlaying = false;
    mVectorIncrement = 0.;
}

} // namespace kq
