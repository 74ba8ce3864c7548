#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/files/FileFilter.h"

namespace kq
{

// File dialogs on Linux: a desktop chooser program (zenity, or kdialog) is started with an
// argument vector, never through a shell, and prints the chosen path. No chooser, a cancel, a
// failure or an output that is not one absolute path all mean "nothing chosen".

enum class ChooserKind
{
    kZenity,
    kKDialog,
};

struct ChooserProgram
{
    ChooserKind kind = ChooserKind::kZenity;
    std::string path; // the executable found on PATH
};

// Longest output read from a chooser, in bytes; a longer one is refused.
constexpr size_t kMaxChooserOutputBytes = 8192;
// Longest start folder passed on, in bytes (PATH_MAX); a longer one is left out.
constexpr size_t kMaxDialogFolderBytes = 4095;
// Longest default file name passed on, in bytes (NAME_MAX); a longer one is cut at a character.
constexpr size_t kMaxDialogNameBytes = 255;

// Finds a chooser in the folders of a PATH value: zenity then kdialog, or kdialog first when the
// desktop value (XDG_CURRENT_DESKTOP, may be null) names KDE. False when none is there.
bool findChooserProgram(const char* pathVariable, const char* desktop, ChooserProgram& program);

// The argument vector, program path first, that asks the chooser for a dialog of the mode
// (FileDialogMode) at the start folder with the default name and filters (each may be null).
// Only an absolute start folder is used; home (may be null) stands in for a missing one.
std::vector<std::string> chooserArguments(const ChooserProgram& program, int mode,
                                          const char* startFolder, const char* defaultName,
                                          const DialogFilter* filters, const char* home);

// Runs the argument vector without a shell, its input and error output on /dev/null. Returns
// the first line of its output when it exits with status 0 and that line is an absolute path;
// empty otherwise. cancelled (may be null) is set true when the chooser exited with status 1,
// which zenity and kdialog give when their user closes the dialog without choosing; false for
// every other outcome.
std::string runChooser(const std::vector<std::string>& arguments, bool* cancelled = nullptr);

} // namespace kq
