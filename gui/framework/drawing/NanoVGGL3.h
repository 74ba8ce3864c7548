#pragma once

// The editor's NanoVG back end (OpenGL 3). Besides NanoVG's own functions
// (nanovg_gl.h), it clips every draw call with the GL scissor to the pixels
// that the call's NanoVG scissor lets through, which leaves the picture as it
// is and spares the renderer the pixels it would have shaded to nothing. A
// draw call under an empty scissor draws nothing, clipping on or off.

namespace kq
{

// Whether draw calls are clipped with the GL scissor; on unless turned off.
// Off gives the plain back end, to compare pictures with. Main thread.
void setNanoVGScissorClipping(bool on);
bool nanoVGScissorClipping();

} // namespace kq
