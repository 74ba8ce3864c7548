#pragma once

// rovov-testhost's window mode: a top-level X11 window with the plug-in's
// editor embedded through "clap.gui", the host timers run, notes played from
// the computer keyboard (or a MIDI file) rendered in real time and discarded
// (no sound device is needed), and optionally a PNG of the window written
// after a number of frames. Main-thread only.

#include <cstdint>
#include <cstdio>
#include <string>

namespace testhost
{

class Phrase;

struct WindowModeOptions
{
    std::string plugin;
    std::string screenshot;         // PNG to write; empty: none
    int frames{0};                  // frame periods before the screenshot and exit; 0: until closed
    double scale{0.};               // set_scale before set_parent; 0: the plug-in's own
    double rate{48000.};
    uint32_t block{256};
    const Phrase* phrase{nullptr};  // played from the start when given
    bool verbose{false};
};

// 0 on success, 1 when the display, the plug-in, its editor or the PNG fails.
int runWindowMode(const WindowModeOptions& options, std::FILE* out, std::FILE* err);

// The PNG of a window as it shows on screen, its child windows included.
// False with the reason in error.
bool writeWindowPNG(void* display, unsigned long window, const std::string& path, std::string* error);

} // namespace testhost
