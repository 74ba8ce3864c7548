#pragma once

#include "core/files/FileFilter.h"
#include "core/text/Text.h"
#include "core/text/TextPath.h"

namespace kq
{

// The desktop's open-file, choose-folder and save-file dialogs, in UTF-8 terms. Modal: they
// block the calling thread until the user is done. [main-thread]

enum FileDialogMode : int
{
    kOpenFileDialog = 0,
    kChooseFolderDialog = 1,
    kSaveFileDialog = 2,
};

// Shows a dialog. startFolder and defaultName may be null; defaultName and filters are ignored
// for folders. Returns the chosen path as a malloc'd UTF-8 string that the caller frees, or null
// when the user cancels, no dialog can be shown or it fails. cancelled (may be null) tells the
// user's cancel (true) from the rest (false). Defined by the platform's file
// (LinuxFileDialog.cpp).
char* nativeFileDialog(int mode, const char* startFolder, const char* defaultName,
                       const DialogFilter* filters, bool* cancelled = nullptr);

// Shows the save dialog at the start folder with the default file name and the filter
// filter text ("Preset files:kqpreset"); an empty filter text takes the built-in entry of
// the default name's extension ("WAV audio:wav", "Peldor partials:pld") or none. Returns the
// chosen path with its extension ensured (ensureExtension), or the empty path when nothing was
// chosen; cancelled (may be null) is then true when the user cancelled, false when no dialog
// could be shown or it failed.
TextPath showSaveFileDialog(TextPath startFolder, Text defaultName, Text filterSpec,
                            bool* cancelled = nullptr);

} // namespace kq
