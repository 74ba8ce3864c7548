/*
 * Backs a NanoVG context with callbacks that draw nothing. The constructor passes itself as
 * userPtr, and self() turns it back into the RecordingNanoVG. renderFill and renderStroke each
 * append one RecordedDraw with paint colour and image, scissor box and bounds; triangle draws are
 * ignored. Texture creation only records sizes, so image ids are 1-based indexes into textures.
 * beginFrame clears draws first, so draws holds one frame.
 */
#include "tests/support/RecordingNanoVG.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kq::test
{

namespace
{
RecordingNanoVG& self(void* p)
{
    return *static_cast<RecordingNanoVG*>(p);
}

// NanoVG marks "no scissor" with a negative extent. The box is the translation (xform[4],
// xform[5]) plus or minus the extent scaled by the diagonal terms, ignoring rotation. Extent 10×5
// at (50, 40) with unit scale gives Rect(40, 35, 20, 10).
void recordScissor(RecordedDraw& d, const NVGscissor* s)
{
    if (!s || s->extent[0] < -0.5f || s->extent[1] < -0.5f) return;
    const float hw = s->extent[0] * std::fabs(s->xform[0]);
    const float hh = s->extent[1] * std::fabs(s->xform[3]);
    d.scissored = true;
    d.scissor = Rect(s->xform[4] - hw, s->xform[5] - hh, 2.f * hw, 2.f * hh);
}

void recordPaint(RecordedDraw& d, const NVGpaint* paint)
{
    // Only the inner colour is kept, so a gradient's outer colour is not recorded.
    d.color = paint->innerColor;
    d.image = paint->image;
}

int renderCreate(void*, void*)
{
    // A non-zero result tells nvgCreateInternal that the back end started.
    return 1;
}

int renderCreateTexture(void* p, int, int w, int h, int, const unsigned char*)
{
    // Type, flags and pixel data are ignored; the id is the texture's position in textures plus
    // one.
    return self(p).createImage(w, h);
}

int renderDeleteTexture(void*, int)
{
    return 1;
}

int renderUpdateTexture(void*, int, int, int, int, int, const unsigned char*)
{
    return 1;
}

int renderGetTextureSize(void* p, int image, int* w, int* h)
{
    auto& t = self(p).textures;
    // Ids outside 1..textures.size() return 0 and leave w and h untouched.
    if (image < 1 || image > static_cast<int>(t.size())) return 0;
    *w = t[image - 1].width;
    *h = t[image - 1].height;
    return 1;
}

void renderViewport(void*, float, float, float) {}
void renderCancel(void*) {}
void renderFlush(void*) {}

void renderFill(void* p, NVGpaint* paint, NVGcompositeOperationState, NVGscissor* scissor, float,
                const float* bounds, const NVGpath*, int)
{
    RecordedDraw d;
    d.kind = RecordedDraw::kFill;
    recordPaint(d, paint);
    recordScissor(d, scissor);
    // NanoVG passes bounds as min x, min y, max x, max y; they become origin and size here.
    d.bounds = Rect(bounds[0], bounds[1], bounds[2] - bounds[0], bounds[3] - bounds[1]);
    self(p).draws.push_back(d);
}

void renderStroke(void* p, NVGpaint* paint, NVGcompositeOperationState, NVGscissor* scissor, float,
                  float strokeWidth, const NVGpath* paths, int npaths)
{
    RecordedDraw d;
    d.kind = RecordedDraw::kStroke;
    recordPaint(d, paint);
    recordScissor(d, scissor);
    d.strokeWidth = strokeWidth;
    // The box starts inverted so the first vertex sets every edge. With no stroke vertices, x1
    // stays below x0 and bounds keeps its default.
    float x0 = std::numeric_limits<float>::max(), y0 = x0;
    float x1 = -x0, y1 = -x0;
    for (int i = 0; i < npaths; ++i)
        for (int j = 0; j < paths[i].nstroke; ++j)
        {
            const NVGvertex& v = paths[i].stroke[j];
            x0 = std::min(x0, v.x);
            y0 = std::min(y0, v.y);
            x1 = std::max(x1, v.x);
            y1 = std::max(y1, v.y);
        }
    if (x1 >= x0) d.bounds = Rect(x0, y0, x1 - x0, y1 - y0);
    self(p).draws.push_back(d);
}

void renderTriangles(void*, NVGpaint*, NVGcompositeOperationState, NVGscissor*, const NVGvertex*, int,
                     float)
{
}

void renderDelete(void*) {}
} // namespace

RecordingNanoVG::RecordingNanoVG(float width, float height) : mWidth(width), mHeight(height)
{
    NVGparams params{};
    params.userPtr = this;
    // With antialiasing off NanoVG builds no fringe vertices, so stroke bounds follow the stroke
    // itself.
    params.edgeAntiAlias = 0;
    params.renderCreate = renderCreate;
    params.renderCreateTexture = renderCreateTexture;
    params.renderDeleteTexture = renderDeleteTexture;
    params.renderUpdateTexture = renderUpdateTexture;
    params.renderGetTextureSize = renderGetTextureSize;
    params.renderViewport = renderViewport;
    params.renderCancel = renderCancel;
    params.renderFlush = renderFlush;
    params.renderFill = renderFill;
    params.renderStroke = renderStroke;
    params.renderTriangles = renderTriangles;
    params.renderDelete = renderDelete;
    // May be null when creation fails, which the destructor checks.
    mContext = nvgCreateInternal(&params, nullptr);
}

RecordingNanoVG::~RecordingNanoVG()
{
    if (mContext) nvgDeleteInternal(mContext);
}

void RecordingNanoVG::beginFrame()
{
    draws.clear();
    nvgBeginFrame(mContext, mWidth, mHeight, 1.f);
}

void RecordingNanoVG::endFrame()
{
    nvgEndFrame(mContext);
}

int RecordingNanoVG::createImage(int width, int height)
{
    // Ids start at 1 because a paint image of 0 means a plain colour.
    textures.push_back({width, height});
    return static_cast<int>(textures.size());
}

} // namespace kq::test
