/*
 * Keeps a sorted list of normalized detent values and answers lookups against it: nearest snap,
 * continuous index position, a drag in index space and a step to a neighbour. rebuild fills the
 * list; until it runs, every lookup behaves as on an empty list. The lookups only read mValues,
 * and indexPosition and dragByIndex depend on it being ascending.
 */
#include "gui/widgets/kit/DetentList.h"

#include <algorithm>
#include <cmath>

namespace kq
{

void DetentList::rebuild(const PropertyTree& widgetProperties, ParameterTree& params, const Path& param)
{
    const Value& v = widgetProperties.valueAt("detents");
    // When there is no float array the count is 0, so the list is emptied rather than left with
    // old detents.
    const float* real = v.getFloatArrayPtr();
    const size_t count = real ? v.getFloatArraySize() : 0;
    const ParameterProjection& projection = params.projectionSlot(param);
    mValues.resize(count);
    for (size_t i = 0; i < count; ++i)
        mValues[i] = projection.realToNormalized(real[i]);
    // Sorting after projection keeps the list ascending even when the projection reverses order,
    // which the index-space lookups need.
    std::sort(mValues.begin(), mValues.end());
}

float DetentList::snap(float v) const
{
    if (mValues.empty()) return v;
    float best = mValues[0];
    float bestDistance = std::abs(v - best);
    for (size_t i = 1; i < mValues.size(); ++i)
    {
        const float d = std::abs(v - mValues[i]);
        // Strict less-than keeps the earlier, lower detent on a tie.
        if (d < bestDistance)
        {
            bestDistance = d;
            best = mValues[i];
        }
    }
    return best;
}

float DetentList::indexPosition(float w) const
{
    const size_t n = mValues.size();
    if (n == 0) return 0.f;
    const float last = static_cast<float>(n - 1);
    if (w <= mValues[0]) return 0.f;
    if (w >= mValues[n - 1]) return last;
    for (size_t i = 1; i < n; ++i)
    {
        if (w <= mValues[i])
        {
            const float gap = mValues[i] - mValues[i - 1];
            const float base = static_cast<float>(i - 1);
            // Example: detents 0.2 and 0.6 with w 0.5 give i 1 and base 0, so 0 + 0.3 / 0.4 =
            // 0.75. A zero gap from duplicate detents returns base instead of dividing by zero.
            return gap > 0.f ? base + (w - mValues[i - 1]) / gap : base;
        }
    }
    return last; // not reached: w < the last detent
}

DetentList::IndexDrag DetentList::dragByIndex(float w, float indexDelta) const
{
    const size_t n = mValues.size();
    if (n < 2) return {w, w};
    const float last = static_cast<float>(n - 1);
    // The clamp keeps o within [0, last], so k and k + 1 below stay inside the list.
    const float o = std::clamp(indexPosition(w) + indexDelta, 0.f, last);
    IndexDrag r;
    if (o <= 0.f)
    {
        r.working = mValues[0];
    }
    else if (o >= last)
    {
        r.working = mValues[n - 1];
    }
    else
    {
        const size_t k = static_cast<size_t>(o); // o in (0, last): k + 1 <= n − 1
        // Example: detents 0, 0.5, 1 and o 1.5 give k 1 and working 0.5 + 0.5 × 0.5 = 0.75.
        r.working = mValues[k] + (mValues[k + 1] - mValues[k]) * (o - static_cast<float>(k));
    }
    // std::round takes halves away from zero, so o 0.5 sends detent 1; the min guards the top
    // index.
    const size_t nearest = std::min(static_cast<size_t>(std::round(o)), n - 1);
    r.value = mValues[nearest];
    return r;
}

float DetentList::stepFrom(float t, int direction) const
{
    const size_t n = mValues.size();
    if (n == 0) return t;
    if (n == 1) return mValues[0];
    size_t k = 0;
    float bestDistance = std::abs(t - mValues[0]);
    for (size_t i = 1; i < n; ++i)
    {
        const float d = std::abs(t - mValues[i]);
        if (d < bestDistance)
        {
            bestDistance = d;
            k = i;
        }
    }
    // A direction of 0 returns the nearest detent itself.
    if (direction > 0 && k + 1 < n) ++k;
    if (direction < 0 && k > 0) --k;
    return mValues[k];
}

} // namespace kq
