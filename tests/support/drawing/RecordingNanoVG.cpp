/*
 * Builds a NanoVG context on a renderer whose callbacks copy each fill, stroke and triangle batch
 * into a RecordedCall appended to the owner's calls_, and which tracks textures only by id, type
 * and size, holding no pixels. The constructor wires the callbacks, points the renderer at calls_
 * and begins a frame. clear() cancels and restarts that frame. The destructor cancels it, deletes
 * the context and only then frees the renderer. The viewport, cancel and flush callbacks do
 * nothing.
 */
#include "tests/support/drawing/RecordingNanoVG.h"

#include <algorithm>
#include <limits>
#include <map>

namespace kq::test
{

struct RecordingNanoVG::Renderer
{
    struct Texture
    {
        int type = 0, width = 0, height = 0;
    };
    // Points at RecordingNanoVG::calls_; set by the constructor before the context is created.
    std::vector<RecordedCall>* calls = nullptr;
    std::map<int, Texture> textures;
    // Ids start at 1 and are never reused, so a deleted id stays unknown to updateTexture and
    // textureSize.
    int nextTexture = 1;

    static Renderer& of(void* p) { return *static_cast<Renderer*>(p); }

    // Returning 1 reports success, which lets nvgCreateInternal go on.
    static int create(void*, void*) { return 1; }
    // Pixel data and flags are ignored; only type and size are kept, which is all textureSize and
    // liveTextures need.
    static int createTexture(void* p, int type, int w, int h, int, const unsigned char*)
    {
        Renderer& r = of(p);
        const int id = r.nextTexture++;
        r.textures[id] = {type, w, h};
        return id;
    }
    static int deleteTexture(void* p, int image) { return of(p).textures.erase(image) > 0 ? 1 : 0; }
    static int updateTexture(void* p, int image, int, int, int, int, const unsigned char*)
    {
        return of(p).textures.count(image) ? 1 : 0;
    }
    static int textureSize(void* p, int image, int* w, int* h)
    {
        const auto it = of(p).textures.find(image);
        // For an unknown id, w and h are left untouched and 0 is returned.
        if (it == of(p).textures.end()) return 0;
        *w = it->second.width;
        *h = it->second.height;
        return 1;
    }
    static void viewport(void*, float, float, float) {}
    static void cancel(void*) {}
    static void flush(void*) {}

    // Paint and scissor are dereferenced and copied, so the record keeps no pointer into NanoVG's
    // state.
    static RecordedCall begin(RecordedCall::Kind kind, const NVGpaint* paint, NVGcompositeOperationState op,
                              const NVGscissor* scissor, float fringe)
    {
        RecordedCall c;
        c.kind = kind;
        c.paint = *paint;
        c.composite = op;
        c.scissor = *scissor;
        c.fringe = fringe;
        return c;
    }
    static void addPaths(RecordedCall& c, const NVGpath* paths, int npaths)
    {
        for (int i = 0; i < npaths; ++i)
        {
            const NVGpath& p = paths[i];
            RecordedPath r;
            // Null or empty vertex arrays leave the vector empty.
            if (p.fill && p.nfill > 0) r.fill.assign(p.fill, p.fill + p.nfill);
            if (p.stroke && p.nstroke > 0) r.stroke.assign(p.stroke, p.stroke + p.nstroke);
            r.winding = p.winding;
            r.closed = p.closed != 0;
            r.convex = p.convex != 0;
            c.paths.push_back(std::move(r));
        }
    }
    static void fill(void* p, NVGpaint* paint, NVGcompositeOperationState op, NVGscissor* scissor, float fringe,
                     const float* bounds, const NVGpath* paths, int npaths)
    {
        RecordedCall c = begin(RecordedCall::Kind::fill, paint, op, scissor, fringe);
        std::copy(bounds, bounds + 4, c.bounds.begin());
        addPaths(c, paths, npaths);
        of(p).calls->push_back(std::move(c));
    }
    static void stroke(void* p, NVGpaint* paint, NVGcompositeOperationState op, NVGscissor* scissor, float fringe,
                       float strokeWidth, const NVGpath* paths, int npaths)
    {
        RecordedCall c = begin(RecordedCall::Kind::stroke, paint, op, scissor, fringe);
        c.strokeWidth = strokeWidth;
        addPaths(c, paths, npaths);
        of(p).calls->push_back(std::move(c));
    }
    static void triangles(void* p, NVGpaint* paint, NVGcompositeOperationState op, NVGscissor* scissor,
                          const NVGvertex* verts, int nverts, float fringe)
    {
        RecordedCall c = begin(RecordedCall::Kind::triangles, paint, op, scissor, fringe);
        if (verts && nverts > 0) c.vertices.assign(verts, verts + nverts);
        of(p).calls->push_back(std::move(c));
    }
    // NanoVG owns nothing of ours: the record is deleted by RecordingNanoVG.
    static void destroy(void*) {}
};

std::array<float, 4> RecordedCall::vertexBounds() const
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Starts inverted at +inf and −inf so the first vertex sets all four; e.g. vertices (3, 5) and
    // (1, 7) give {1, 5, 3, 7}.
    std::array<float, 4> b{inf, inf, -inf, -inf};
    bool any = false;
    const auto add = [&](const std::vector<NVGvertex>& vs) {
        for (const NVGvertex& v : vs)
        {
            any = true;
            b[0] = std::min(b[0], v.x);
            b[1] = std::min(b[1], v.y);
            b[2] = std::max(b[2], v.x);
            b[3] = std::max(b[3], v.y);
        }
    };
    for (const RecordedPath& p : paths)
    {
        add(p.fill);
        add(p.stroke);
    }
    add(vertices);
    // With no vertex the infinities would be returned, so zeros are returned instead.
    if (!any) return {0.f, 0.f, 0.f, 0.f};
    return b;
}

RecordingNanoVG::RecordingNanoVG(float width, float height, float devicePixelRatio, bool antiAlias)
    : renderer_(new Renderer), width_(width), height_(height), ratio_(devicePixelRatio)
{
    renderer_->calls = &calls_;
    // Value-initialised, so every callback and flag not set below stays null or zero.
    NVGparams params{};
    params.userPtr = renderer_;
    params.edgeAntiAlias = antiAlias ? 1 : 0;
    params.renderCreate = Renderer::create;
    params.renderCreateTexture = Renderer::createTexture;
    params.renderDeleteTexture = Renderer::deleteTexture;
    params.renderUpdateTexture = Renderer::updateTexture;
    params.renderGetTextureSize = Renderer::textureSize;
    params.renderViewport = Renderer::viewport;
    params.renderCancel = Renderer::cancel;
    params.renderFlush = Renderer::flush;
    params.renderFill = Renderer::fill;
    params.renderStroke = Renderer::stroke;
    params.renderTriangles = Renderer::triangles;
    params.renderDelete = Renderer::destroy;
    // When creation fails, vg_ stays null, ok() is false and no frame is begun.
    vg_ = nvgCreateInternal(&params, nullptr);
    if (vg_) nvgBeginFrame(vg_, width_, height_, ratio_);
}

RecordingNanoVG::~RecordingNanoVG()
{
    if (vg_)
    {
        nvgCancelFrame(vg_);
        // Deleting the context can call deleteTexture through renderer_, so the renderer is freed
        // only after this.
        nvgDeleteInternal(vg_);
    }
    delete renderer_;
}

std::vector<RecordedCall> RecordingNanoVG::callsOf(RecordedCall::Kind kind) const
{
    std::vector<RecordedCall> r;
    for (const RecordedCall& c : calls_)
        if (c.kind == kind) r.push_back(c);
    return r;
}

void RecordingNanoVG::clear()
{
    if (vg_)
    {
        // Drops NanoVG's open frame and its state before starting afresh; calls_ is cleared even
        // with no context.
        nvgCancelFrame(vg_);
        nvgBeginFrame(vg_, width_, height_, ratio_);
    }
    calls_.clear();
}

int RecordingNanoVG::loadFont(const char* name, const std::string& path)
{
    if (!vg_) return -1;
    return nvgCreateFont(vg_, name, path.c_str());
}

DrawContext RecordingNanoVG::drawContext(const GUICoordinates& coordinates, PropertyTree* drawingProperties) const
{
    DrawContext dc;
    dc.vg = vg_;
    dc.drawingProperties = drawingProperties;
    dc.coordinates = coordinates;
    return dc;
}

int RecordingNanoVG::createImage(int width, int height)
{
    // Calls the renderer directly, bypassing NanoVG, to get an id the renderer knows without any
    // pixel data.
    return Renderer::createTexture(renderer_, NVG_TEXTURE_RGBA, width, height, 0, nullptr);
}

// Counts textures created and not yet deleted, including those NanoVG creates itself.
int RecordingNanoVG::liveTextures() const { return static_cast<int>(renderer_->textures.size()); }

} // namespace kq::test
