// The OpenGL 3 back end of NanoVG, compiled once for the editor. GL 3.2 core
// functions come straight from the system's libGL.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "nanovg.h"
#define NANOVG_GL3_IMPLEMENTATION
#include "nanovg_gl.h"
// The framebuffer helpers for the window's off-screen layer, on the same back end.
#include "nanovg_gl_utils.h"
