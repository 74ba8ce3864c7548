// The OpenGL 3 back end of NanoVG, compiled once for the editor. GL 3.2 core
// functions come straight from the system's libGL.
#include "gui/framework/drawing/NanoVGGL3.h"

//
// NanoVG clips to its scissor in the fragment shader: a path drawn under a
// small scissor is still rasterised and shaded over its whole extent, and a
// software renderer pays for every one of those pixels. So, as the back end
// binds each draw call's uniforms, the call's NanoVG scissor is also set as
// the GL scissor: the rectangle of whole pixels outside which the shader's
// scissor mask is 0. A pixel left out would have been blended with zero
// coverage, so the picture is the same, only cheaper to make.
//
// A draw call whose scissor is empty (the intersection of scissors that do
// not meet) draws nothing at all, with or without that clipping: NanoVG's
// mask would still let half a pixel through along the empty rectangle's
// edge, where that edge lies depends on the scissors intersected, and a
// widget would not look the same under every scissor it is drawn under.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{

// The uniforms of the flush under way, as the back end uploads them.
struct FlushUniforms
{
    const unsigned char* data = nullptr;
    size_t size = 0;
    size_t stride = 0; // the back end's aligned size of one block
    float viewWidth = 0.f, viewHeight = 0.f;
    GLint viewport[4] = {0, 0, 0, 0};
};
FlushUniforms gFlush; // the GL context is current on one thread: the editor's
bool gClipping = true;
constexpr float kFar = 1e6f; // pixels; keeps a stray transform within GLint

void clipBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
void clipUniform2fv(GLint location, GLsizei count, const GLfloat* value);
void clipBindBufferRange(GLenum target, GLuint index, GLuint buffer, GLintptr offset, GLsizeiptr size);
void clipUseProgram(GLuint program);

} // namespace

#define glBufferData clipBufferData
#define glUniform2fv clipUniform2fv
#define glBindBufferRange clipBindBufferRange
#define glUseProgram clipUseProgram

#include "nanovg.h"
#define NANOVG_GL3_IMPLEMENTATION
#include "nanovg_gl.h"

#undef glBufferData
#undef glUniform2fv
#undef glBindBufferRange
#undef glUseProgram

// The framebuffer helpers for the window's off-screen layer, on the same back end.
#include "nanovg_gl_utils.h"

namespace
{

// Whether the block has a scissor at all: without one, NanoVG leaves the
// scissor matrix all zero.
bool hasScissor(const GLNVGfragUniforms& frag)
{
    const float* m = frag.scissorMat; // view -> scissor space, three columns of four
    return m[0] != 0.f || m[1] != 0.f || m[4] != 0.f || m[5] != 0.f;
}

// The GL scissor for one block of fragment uniforms; false when the block
// clips nothing (or its scissor cannot be inverted), so no GL scissor is due.
bool scissorBox(const GLNVGfragUniforms& frag, GLint box[4])
{
    if (!hasScissor(frag)) return false;
    const float* m = frag.scissorMat;
    const float a = m[0], b = m[1], c = m[4], d = m[5], e = m[8], f = m[9];
    const float det = a * d - b * c;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12f) return false;
    const float sx = frag.scissorScale[0], sy = frag.scissorScale[1];
    if (!(sx > 0.f) || !(sy > 0.f)) return false;
    // The mask is above 0 only where |scissor space| < extent + 0.5 / scale.
    const float hx = frag.scissorExt[0] + 0.5f / sx;
    const float hy = frag.scissorExt[1] + 0.5f / sy;
    if (!std::isfinite(hx) || !std::isfinite(hy)) return false; // NanoVG keeps extents >= 0
    // Scissor space back to view space: the inverse of (a c e; b d f).
    const float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    const float ie = -(ia * e + ic * f), iff = -(ib * e + id * f);
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const float u : {-hx, hx})
        for (const float v : {-hy, hy})
        {
            const float x = ia * u + ic * v + ie, y = ib * u + id * v + iff;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    const FlushUniforms& fl = gFlush;
    if (!(fl.viewWidth > 0.f) || !(fl.viewHeight > 0.f)) return false;
    const float kx = static_cast<float>(fl.viewport[2]) / fl.viewWidth;
    const float ky = static_cast<float>(fl.viewport[3]) / fl.viewHeight;
    // View y runs down, window y up. A pixel of margin on every side.
    const float left = static_cast<float>(fl.viewport[0]) + x0 * kx;
    const float right = static_cast<float>(fl.viewport[0]) + x1 * kx;
    const float bottom = static_cast<float>(fl.viewport[1]) + (fl.viewHeight - y1) * ky;
    const float top = static_cast<float>(fl.viewport[1]) + (fl.viewHeight - y0) * ky;
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(bottom) || !std::isfinite(top)) return false;
    const auto whole = [](float v, bool up) {
        return static_cast<GLint>(std::clamp(up ? std::ceil(v) + 1.f : std::floor(v) - 1.f, -kFar, kFar));
    };
    box[0] = whole(left, false);
    box[1] = whole(bottom, false);
    box[2] = std::max(0, whole(right, true) - box[0]);
    box[3] = std::max(0, whole(top, true) - box[1]);
    return true;
}

// A scissor that lets nothing through: NanoVG stores an empty intersection
// as a rectangle of zero width or height.
bool emptyScissor(const GLNVGfragUniforms& frag)
{
    return hasScissor(frag) && (!(frag.scissorExt[0] > 0.f) || !(frag.scissorExt[1] > 0.f));
}

void clipBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    glBufferData(target, size, data, usage);
    if (target != GL_UNIFORM_BUFFER) return;
    // The start of a flush: its uniform blocks, and the block stride as the
    // back end computes it.
    GLint align = 4;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
    const size_t block = sizeof(GLNVGfragUniforms);
    gFlush.data = static_cast<const unsigned char*>(data);
    gFlush.size = size > 0 ? static_cast<size_t>(size) : 0;
    gFlush.stride = align > 0 ? block + static_cast<size_t>(align) - block % static_cast<size_t>(align) : block;
    glGetIntegerv(GL_VIEWPORT, gFlush.viewport);
}

void clipUniform2fv(GLint location, GLsizei count, const GLfloat* value)
{
    glUniform2fv(location, count, value);
    // The only vec2 the back end sets: the view size of the frame.
    if (value && count == 1)
    {
        gFlush.viewWidth = value[0];
        gFlush.viewHeight = value[1];
    }
}

void clipBindBufferRange(GLenum target, GLuint index, GLuint buffer, GLintptr offset, GLsizeiptr size)
{
    glBindBufferRange(target, index, buffer, offset, size);
    if (target != GL_UNIFORM_BUFFER || !gFlush.data || offset < 0) return;
    const auto at = [](size_t o) -> const GLNVGfragUniforms* {
        if (o + sizeof(GLNVGfragUniforms) > gFlush.size) return nullptr;
        return reinterpret_cast<const GLNVGfragUniforms*>(gFlush.data + o);
    };
    const GLNVGfragUniforms* frag = at(static_cast<size_t>(offset));
    // A fill's stencil pass uses a plain block without a scissor; the block
    // after it holds the fill's paint and scissor. The pass that writes the
    // stencil and the one that clears it must be clipped alike.
    if (frag && frag->type == NSVG_SHADER_SIMPLE) frag = at(static_cast<size_t>(offset) + gFlush.stride);
    GLint box[4];
    if (frag && emptyScissor(*frag))
    {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 0, 0);
    }
    else if (frag && gClipping && scissorBox(*frag, box))
    {
        glEnable(GL_SCISSOR_TEST);
        glScissor(box[0], box[1], box[2], box[3]);
    }
    else
        glDisable(GL_SCISSOR_TEST);
}

void clipUseProgram(GLuint program)
{
    glUseProgram(program);
    if (program != 0) return;
    // The end of a flush: the GL scissor goes with it.
    glDisable(GL_SCISSOR_TEST);
    gFlush = FlushUniforms();
}

} // namespace

namespace kq
{

void setNanoVGScissorClipping(bool on)
{
    gClipping = on;
}

bool nanoVGScissorClipping()
{
    return gClipping;
}

} // namespace kq
