#pragma once

#include <array>
#include <string>
#include <vector>

#include "nanovg.h"

#include "gui/framework/drawing/DrawContext.h"

namespace kq::test
{

// One path of a recorded fill or stroke, as NanoVG tessellated it.
struct RecordedPath
{
    std::vector<NVGvertex> fill;   // fill fan (fills only)
    std::vector<NVGvertex> stroke; // fringe or stroke strip
    int winding = 0;               // NVG_CCW solid, NVG_CW hole
    bool closed = false;
    bool convex = false;
};

// One call of NanoVG into its renderer.
struct RecordedCall
{
    enum class Kind
    {
        fill,
        stroke,
        triangles, // text glyph quads
    };
    Kind kind = Kind::fill;
    NVGpaint paint{};                         // innerColor is the colour of a plain colour paint
    NVGcompositeOperationState composite{};
    NVGscissor scissor{};                     // extent -1 when there is none
    float fringe = 0.f;
    float strokeWidth = 0.f;                  // strokes: in pixels, after the transform
    std::array<float, 4> bounds{0.f, 0.f, 0.f, 0.f}; // fills: min x, min y, max x, max y
    std::vector<RecordedPath> paths;          // fills and strokes
    std::vector<NVGvertex> vertices;          // triangles

    // Min x, min y, max x, max y over every vertex of the call (fill fans,
    // strokes and triangles); all zero when there is none.
    std::array<float, 4> vertexBounds() const;
};

// A NanoVG context whose renderer records what NanoVG hands it instead of
// drawing: fills, strokes, text triangles with their paints, scissors and
// vertices. For drawing tests that need geometry or paints but no pixels; no
// display or GL needed. A frame is begun at construction (and by clear()).
// Anti-aliasing is off by default, so strokes and fills carry no fringe.
class RecordingNanoVG
{
public:
    explicit RecordingNanoVG(float width = 1000.f, float height = 1000.f, float devicePixelRatio = 1.f,
                             bool antiAlias = false);
    ~RecordingNanoVG();

    RecordingNanoVG(const RecordingNanoVG&) = delete;
    RecordingNanoVG& operator=(const RecordingNanoVG&) = delete;

    NVGcontext* vg() const { return vg_; }
    bool ok() const { return vg_ != nullptr; }

    const std::vector<RecordedCall>& calls() const { return calls_; }
    // The calls of one kind, in order.
    std::vector<RecordedCall> callsOf(RecordedCall::Kind kind) const;
    // Forgets the recorded calls and begins a new frame (NanoVG's state is reset).
    void clear();

    // Loads a font file under the name; the NanoVG font id, or -1.
    int loadFont(const char* name, const std::string& path);

    // A drawing context over this NanoVG context.
    DrawContext drawContext(const GUICoordinates& coordinates = {}, PropertyTree* drawingProperties = nullptr) const;

    // A renderer texture of that size, as an image id; for tests that hand a
    // drawing code an image without loading one.
    int createImage(int width, int height);

    // Number of renderer textures alive (the font atlas counts).
    int liveTextures() const;

private:
    struct Renderer;
    Renderer* renderer_ = nullptr;
    NVGcontext* vg_ = nullptr;
    std::vector<RecordedCall> calls_;
    float width_, height_, ratio_;
};

} // namespace kq::test
