#pragma once

// The command line of rovov-testhost, callable in-process: renders the demo
// phrase or a Standard MIDI File through a CLAP plug-in into a WAV file, or
// lists the plug-in's parameters. Reports go to out, errors (naming the file
// and the cause) to err. Main-thread only.

#include <cstdio>

namespace testhost
{

// Exit codes of the command.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1; // the plug-in, the MIDI file or the output failed
constexpr int kExitUsage = 2;  // an unknown option or an unusable value

int runTestHost(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

} // namespace testhost
