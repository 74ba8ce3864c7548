#pragma once

// The detents of a dial or slider: normalized values, sorted ascending, built
// from the widget's "detents" property (real units) through the parameter's
// real-to-normalized projection. Every lookup stays inside the list: an empty
// list snaps and steps nothing (the value comes back unchanged). [main-thread]

#include <vector>

#include "core/params/ParameterTree.h"
#include "core/text/Path.h"
#include "core/values/PropertyTree.h"

namespace kq
{

class DetentList
{
public:
    // The "detents" float array of the widget's properties mapped through the
    // projection of param in params (a default projection is installed there
    // when the parameter has none), sorted ascending. Empty when absent.
    void rebuild(const PropertyTree& widgetProperties, ParameterTree& params, const Path& param);

    const std::vector<float>& values() const { return mValues; }
    size_t size() const { return mValues.size(); }
    bool empty() const { return mValues.empty(); }

    // The nearest detent to v, the lower one on equal distances; v itself when
    // the list is empty.
    float snap(float v) const;

    // The drag across detents by index: every gap between neighbours takes the
    // same distance, whatever its size. From the continuous position w, moves
    // indexDelta (in detent indices) and answers the new continuous position
    // and the detent to send, the nearest index rounded half away from zero.
    // Needs at least two detents; with fewer, w comes back as both.
    struct IndexDrag
    {
        float working;
        float value;
    };
    IndexDrag dragByIndex(float w, float indexDelta) const;

    // w's position in index space: 0 at or below the first detent, size − 1 at
    // or above the last, linear in between.
    float indexPosition(float w) const;

    // From the detent nearest to t (the first of equal distances), the
    // neighbour in the direction's sign, clamped to the list; t unchanged when
    // the list is empty; the single detent when there is one.
    float stepFrom(float t, int direction) const;

private:
    std::vector<float> mValues;
};

} // namespace kq
