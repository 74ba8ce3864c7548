/*
 * Turns a parsed scale and keyboard mapping into a log-scaled frequency and a scale position for
 * each of the 256 keys. build first checks the inputs. It then computes every key's cents relative
 * to degree 0 on the middle note, marking unmapped keys with NaN and position -1. Finally it
 * anchors all keys to the reference key's frequency, and writes out only when every key comes
 * through. withUnmappedInterpolated fills the gaps of a finished table, and the two accessors read
 * it with range checks.
 */
#include "synth/tuning/ScalaTuning.h"

#include <cmath>
#include <limits>

namespace kq
{

namespace
{

// Integer division rounded toward negative infinity, so keys below the middle note fall into the
// previous pattern or period: floorDiv(-1, 12) is -1, where -1 / 12 gives 0. b must not be zero.
int floorDiv(int a, int b)
{
    const int q = a / b;
    // C++ division truncates toward zero, so a nonzero remainder with operands of opposite sign
    // means q was rounded up. For example, -13 / 12 gives q = -1 with remainder -1, so the result
    // is -2.
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Cents of any degree d: the degree's place in its period plus whole periods.
double degreeCents(const ScalaScale& scale, int d)
{
    const int n = scale.noteCount();
    // Example with 12-equal (cents 100 to 1200): d = -1 gives periods -1, within 11 and -1200 +
    // 1100 = -100 cents; d = 12 gives periods 1, within 0 and 1200 cents.
    const int periods = floorDiv(d, n);
    const int within = d - periods * n;
    // Degree 0 is the implicit 1/1 at 0 cents and is not stored, so degree w within the period
    // sits at cents[w - 1].
    const double base = within == 0 ? 0.0 : scale.cents[static_cast<size_t>(within - 1)];
    return periods * scale.cents.back() + base;
}

bool fail(std::string* error, const char* what)
{
    if (error) *error = what;
    return false;
}

} // namespace

ScalaTuning::ScalaTuning()
{
    for (int k = 0; k < kKeys; ++k)
    {
        // Key k lies k / 12 octaves above key 0, the origin of the log scale, so key 69 gets 5.75,
        // which is kLogScaledA440.
        mLogFrequency[static_cast<size_t>(k)] = k / 12.0;
        // The position is the key's distance from key 60 taken modulo 12: key 59 gives -1 - 12 *
        // (-1) = 11.
        mPosition[static_cast<size_t>(k)] = k - 60 - 12 * floorDiv(k - 60, 12);
    }
}

bool ScalaTuning::build(const ScalaScale& scale, const KeyboardMapping& mapping, ScalaTuning& out,
                        std::string* error)
{
    const int n = scale.noteCount();
    if (n < 1) return fail(error, "empty scale");
    const int m = mapping.mapSize;
    // Entries are indexed 0 to m - 1 below, so a keys list longer than mapSize is refused.
    if (m < 0 || static_cast<int>(mapping.keys.size()) > m) return fail(error, "bad keyboard map");
    if (!(mapping.referenceFrequency > 0.0) || !std::isfinite(mapping.referenceFrequency))
        return fail(error, "bad reference frequency");
    if (mapping.referenceNote < 0 || mapping.referenceNote >= kKeys || mapping.middleNote < 0 ||
        mapping.middleNote >= kKeys)
        return fail(error, "key out of range");
    // The octave degree is used only by a non-linear mapping, so it is checked only when m > 0.
    if (m > 0 && mapping.octaveDegree > n) return fail(error, "octave degree beyond the scale");
    for (int degree : mapping.keys)
        if (degree < 0 && degree != KeyboardMapping::kUnmapped) return fail(error, "bad key entry");

    // The shift per pattern is the cents of the octave degree, or of degree n (the whole period)
    // when the mapping is linear or octaveDegree is 0.
    const double formalOctave =
        degreeCents(scale, (m > 0 && mapping.octaveDegree > 0) ? mapping.octaveDegree : n);

    // Cents of every key relative to degree 0 on the middle note; NaN when unmapped.
    std::array<double, kKeys> cents{};
    std::array<int, kKeys> position{};
    for (int k = 0; k < kKeys; ++k)
    {
        const int offset = k - mapping.middleNote;
        int degree = offset; // linear mapping: may be negative
        double shift = 0.0;
        bool isMapped = true;
        if (m > 0)
        {
            // Example with m = 12 and middle note 60: key 47 has offset -13, so pattern -2 and
            // entry 11; it plays keys[11] shifted down two formal octaves. Entries at or beyond
            // keys.size() count as unmapped.
            const int pattern = floorDiv(offset, m);
            const int entry = offset - pattern * m;
            degree = entry < static_cast<int>(mapping.keys.size())
                         ? mapping.keys[static_cast<size_t>(entry)]
                         : KeyboardMapping::kUnmapped;
            isMapped = degree != KeyboardMapping::kUnmapped;
            shift = pattern * formalOctave;
        }
        if (!isMapped)
        {
            cents[static_cast<size_t>(k)] = std::numeric_limits<double>::quiet_NaN();
            position[static_cast<size_t>(k)] = -1;
        }
        else
        {
            cents[static_cast<size_t>(k)] = shift + degreeCents(scale, degree);
            // Reduces the degree into 0 to n - 1; with a linear mapping the degree can be
            // negative, hence floorDiv.
            position[static_cast<size_t>(k)] = degree - n * floorDiv(degree, n);
        }
    }

    // Every key is tuned relative to the reference key's cents, so that key must be mapped.
    if (position[static_cast<size_t>(mapping.referenceNote)] < 0)
        return fail(error, "reference note is unmapped");

    const double referenceCents = cents[static_cast<size_t>(mapping.referenceNote)];
    // Converts the reference frequency to the log scale: 261.6256 Hz gives -0.75 + 5.75 = 5.0, the
    // same value as key 60 in the default table.
    const double referenceLog = std::log2(mapping.referenceFrequency / 440.0) + kLogScaledA440;
    ScalaTuning result;
    for (int k = 0; k < kKeys; ++k)
    {
        const size_t i = static_cast<size_t>(k);
        result.mPosition[i] = position[i];
        if (position[i] < 0)
        {
            result.mLogFrequency[i] = std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        // Each key's distance from the reference in cents becomes octaves. Any non-finite result
        // refuses the whole build and leaves out unchanged.
        const double logFrequency = referenceLog + (cents[i] - referenceCents) / 1200.0;
        if (!std::isfinite(logFrequency)) return fail(error, "pitch out of range");
        result.mLogFrequency[i] = logFrequency;
    }
    out = result;
    return true;
}

ScalaTuning ScalaTuning::withUnmappedInterpolated() const
{
    ScalaTuning result = *this;
    int below = -1; // last mapped key seen
    for (int k = 0; k < kKeys; ++k)
    {
        if (mPosition[static_cast<size_t>(k)] >= 0)
        {
            below = k;
            continue;
        }
        int above = k + 1;
        while (above < kKeys && mPosition[static_cast<size_t>(above)] < 0)
            ++above;
        double& f = result.mLogFrequency[static_cast<size_t>(k)];
        if (below >= 0 && above < kKeys)
        {
            const double lo = mLogFrequency[static_cast<size_t>(below)];
            const double hi = mLogFrequency[static_cast<size_t>(above)];
            // Linear in log frequency: with key 60 at 5.0 and key 62 at 5.2, key 61 gets 5.1.
            f = lo + (hi - lo) * (k - below) / static_cast<double>(above - below);
        }
        else if (below >= 0)
        {
            f = mLogFrequency[static_cast<size_t>(below)];
        }
        else if (above < kKeys)
        {
            // When no key is mapped, none of the branches runs and f keeps the NaN copied from
            // this table.
            f = mLogFrequency[static_cast<size_t>(above)];
        }
    }
    return result;
}

double ScalaTuning::logScaledFrequency(int key) const
{
    // Keys outside 0-255 give NaN rather than indexing past the array.
    if (key < 0 || key >= kKeys) return std::numeric_limits<double>::quiet_NaN();
    return mLogFrequency[static_cast<size_t>(key)];
}

int ScalaTuning::scalePosition(int key) const
{
    if (key < 0 || key >= kKeys) return -1;
    return mPosition[static_cast<size_t>(key)];
}

} // namespace kq
