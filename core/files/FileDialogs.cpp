/*
 * Shows the save dialog from path, name and filter text. It converts the start folder to native
 * text and picks a filter text, falling back to a built-in one. It turns that text into a dialog
 * filter list for nativeFileDialog, then converts the chosen path back and gives it an extension.
 */
#include "core/files/FileDialogs.h"

#include <cstdlib>
#include <string>

#include "core/files/FileAccess.h"
#include "core/text/TextUtils.h"

namespace kq
{

namespace
{
// Filters offered when the caller gives none, chosen by the default name's extension.
const char* const kBuiltInFilters[] = {"WAV audio:wav", "Peldor partials:pld"};

Text builtInFilterFor(const Text& extension)
{
    for (const char* entry : kBuiltInFilters)
    {
        const std::string spec(entry);
        // The extension is what follows the last ':'. With no ':' rfind gives npos, and npos + 1
        // wraps to 0, so the whole entry is compared.
        const std::string after = spec.substr(spec.rfind(':') + 1);
        if (extension == Text(after.c_str())) return Text(entry);
    }
    return Text();
}
} // namespace

TextPath showSaveFileDialog(TextPath startFolder, Text defaultName, Text filterSpec,
                            bool* cancelled)
{
    const Text folderText = toNativePathText(startFolder);
    if (filterSpec.lengthInBytes() == 0)
        filterSpec = builtInFilterFor(getFileExtension(defaultName));

    DialogFilter* filters =
        filterSpec.lengthInBytes() > 0 ? parseDialogFilters(filterSpec.getText()) : nullptr;
    char* chosen = nativeFileDialog(kSaveFileDialog,
                                    folderText.lengthInBytes() > 0 ? folderText.getText() : nullptr,
                                    defaultName.getText(), filters, cancelled);
    freeDialogFilters(filters);

    TextPath result;
    if (chosen)
    {
        result = fromNativePathText(Text(chosen));
        std::free(chosen);
    }
    return ensureExtension(std::move(result), defaultName, filterSpec);
}

} // namespace kq
