#pragma once

// Follows the host's musical position: once per host block it takes the
// host's beat position, tempo and playing flag (update); once per 64-sample
// vector it produces the beat phase of every sample (run). While the transport
// runs it keeps its own phase and bends its increment towards the host's
// position, jumping only when the error exceeds 0.05 beat.
// Lives inside kq::AudioContext; used on the audio thread only, except reset
// and setSampleRate, which never overlap processing.

#include "dsp/signal/SignalVector.h"

#include <cstdint>

namespace kq
{

class HostSyncClock
{
public:
    // Largest phase error (in beats) that is corrected smoothly rather than jumped.
    static constexpr double kMaxCorrectedError = 0.05;
    // Shortest correction ramp, in samples.
    static constexpr int64_t kMinCorrectionSamples = 2048;

    HostSyncClock() = default;

    void setSampleRate(double rate) { mSampleRate = rate; }
    double sampleRate() const { return mSampleRate; }

    // position in beats at the first sample of the host block; buffered is the
    // number of samples received but not yet run as vectors. [audio-thread]
    void update(double position, double bpm, bool playing, int64_t buffered);

    // Fills the phase vector for the next vector and advances. [audio-thread]
    void run();

    // Counts host frames handed to the audio context since the last update.
    void addBlockSamples(int64_t frames) { mBlockSamplesSinceUpdate += frames; }

    // Zeroes the ramps and counters; tempo, sample rate and positions are kept.
    void reset();

    // Beats per sample at bpm, 0 unless both bpm and rate are above 0.
    static double beatIncrement(double bpm, double sampleRate);

    // beat phase of each sample of the current vector (-1 while stopped)
    const SignalVector& phaseVector() const { return mPhaseVector; }
    // beat position at the first sample of the current vector
    double vectorPosition() const { return mVectorPosition; }
    // beats per sample during the current vector, 0 when not running
    double vectorIncrement() const { return mVectorIncrement; }
    bool isRunning() const { return mRunning; }

    double bpm() const { return mBpm; }
    float phase() const { return mPhase; }
    double increment() const { return mIncrement; }
    double nominalIncrement() const { return mNominalIncrement; }
    int64_t correctionLeft() const { return mCorrectionLeft; }
    double nextPosition() const { return mNextPosition; }

private:
    SignalVector mPhaseVector;
    double mBpm{0.};
    double mSampleRate{0.};
    double mVectorPosition{0.};
    double mVectorIncrement{0.};
    bool mRunning{false};
    float mPhase{0.f}; // running beat phase in [0, 1]; -1 when stopped
    bool mLastPlaying{false};
    double mIncrement{0.};        // phase added per sample now
    double mNominalIncrement{0.}; // beats per sample at the current tempo
    int64_t mCorrectionLeft{0};   // samples for which the corrected increment still applies
    int64_t mVectorSamplesSinceUpdate{0};
    int64_t mBlockSamplesSinceUpdate{0};
    double mLastPosition{-1.0};
    double mNextPosition{0.}; // beat position at the first sample of the next vector
};

} // namespace kq
