// rovov-testhost: renders the demo phrase or a Standard MIDI File through a
// CLAP plug-in into a WAV file (see --help, or tools/TestHostCli.h).

#include <cstdio>

#include "tools/TestHostCli.h"

int main(int argc, char** argv)
{
    return testhost::runTestHost(argc, argv, stdout, stderr);
}
