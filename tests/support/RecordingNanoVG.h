#pragma once

#include <vector>

#include "core/values/Geometry.h"
#include "nanovg.h"

namespace kq::test
{

// One fill or stroke that reached the NanoVG back end.
struct RecordedDraw
{
    enum Kind
    {
        kFill,
        kStroke
    };
    Kind kind{kFill};
    NVGcolor color{};      // the paint's inner colour
    int image{0};          // the paint's image, 0 for a plain colour
    bool scissored{false}; // a scissor was set
    Rect scissor;          // the scissor in pixels (axis-aligned transforms only)
    Rect bounds;           // the drawn vertices' bounding box in pixels
    float strokeWidth{0.f};
};

// A NanoVG context over a back end that draws nothing and records every fill
// and stroke with its paint, scissor and bounds; images are fake texture ids
// of known sizes. For drawing tests that need no pixels.
class RecordingNanoVG
{
public:
    RecordingNanoVG(float width = 800.f, float height = 600.f);
    ~RecordingNanoVG();
    RecordingNanoVG(const RecordingNanoVG&) = delete;
    RecordingNanoVG& operator=(const RecordingNanoVG&) = delete;

    NVGcontext* vg() const { return mContext; }
    // nvgBeginFrame over the whole size; forgets what was recorded.
    void beginFrame();
    void endFrame();
    // A texture id for an image of that size.
    int createImage(int width, int height);

    // The draws since the last beginFrame, in order.
    std::vector<RecordedDraw> draws;

    struct Texture
    {
        int width;
        int height;
    };
    std::vector<Texture> textures; // id i + 1 is textures[i]

private:
    NVGcontext* mContext{nullptr};
    float mWidth;
    float mHeight;
};

} // namespace kq::test
