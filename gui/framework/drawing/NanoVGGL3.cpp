// The OpenGL 3 back end of NanoVG, compiled once for the editor. GL 3.2 core
// functions come straight from the system's libGL.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "nanovg.h"
#define NANOVG_GL3_IMPLEMENTATION
#include "nanovg_gl.h"
