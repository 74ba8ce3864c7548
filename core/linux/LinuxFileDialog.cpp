/*
 * Implements nativeFileDialog on non-Windows systems by running an external chooser, zenity or
 * kdialog, found on PATH. findChooserProgram picks the program, trying kdialog first on KDE
 * desktops. chooserArguments turns mode, folder, name and filters into its command line.
 * runChooser spawns it with stdin and stderr on /dev/null, reads its stdout through a pipe and
 * waits for it to exit. The first output line is the chosen absolute path; exit status 1 counts as
 * the user's cancel, and any other failure gives no path.
 */
#if !defined(_WIN32)

#include "core/linux/LinuxFileDialog.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "core/files/FileDialogs.h"

// Handed to posix_spawn so that the chooser gets the host's environment.
extern char** environ;

namespace kq
{

namespace
{
std::string findOnPath(const char* pathVariable, const char* name)
{
    const std::string folders = pathVariable ? pathVariable : "";
    size_t start = 0;
    while (start <= folders.size())
    {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        // Only absolute folders: an empty or relative entry would search the working directory.
        if (!folder.empty() && folder[0] == '/')
        {
            const std::string candidate = folder + "/" + name;
            // X_OK asks whether this process may execute the file; the first hit in PATH order
            // wins.
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return {};
}

// The text cut to at most maxBytes without splitting a UTF-8 sequence.
std::string cutUtf8(const char* text, size_t maxBytes)
{
    std::string s(text);
    if (s.size() <= maxBytes) return s;
    size_t end = maxBytes;
    // Steps back over continuation bytes (10xxxxxx) so that the cut falls before a sequence
    // starts. For "é" (C3 A9) cut to 1 byte, s[1] is A9, end drops to 0 and the result is empty.
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        --end;
    return s.substr(0, end);
}

std::string usableFolder(const char* folder)
{
    // Only absolute folders up to kMaxDialogFolderBytes are used; anything else counts as no
    // folder.
    if (!folder || folder[0] != '/' || std::strlen(folder) > kMaxDialogFolderBytes) return {};
    std::string s(folder);
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

std::string joinFolderAndName(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    // The root already ends in '/', so "/" and "x" give "/x" rather than "//x".
    return folder == "/" ? folder + name : folder + "/" + name;
}

std::string patternsOf(const DialogFilter& filter)
{
    std::string patterns;
    for (const DialogPattern* p = filter.patterns; p; p = p->next)
    {
        if (!patterns.empty()) patterns += ' ';
        patterns += "*.";
        patterns += p->extension ? p->extension : "";
    }
    return patterns;
}

// A label without the characters that the choosers' filter syntax reserves.
std::string filterLabel(const DialogFilter& filter)
{
    std::string label = filter.label ? filter.label : "";
    for (char& c : label)
    {
        if (c == '|' || c == '\n') c = ' ';
    }
    return label;
}
} // namespace

bool findChooserProgram(const char* pathVariable, const char* desktop, ChooserProgram& program)
{
    const bool preferKDialog = desktop && std::strstr(desktop, "KDE");
    const ChooserKind order[2] = {preferKDialog ? ChooserKind::kKDialog : ChooserKind::kZenity,
                                  preferKDialog ? ChooserKind::kZenity : ChooserKind::kKDialog};
    for (ChooserKind kind : order)
    {
        std::string path =
            findOnPath(pathVariable, kind == ChooserKind::kZenity ? "zenity" : "kdialog");
        if (!path.empty())
        {
            program.kind = kind;
            program.path = std::move(path);
            return true;
        }
    }
    return false;
}

std::vector<std::string> chooserArguments(const ChooserProgram& program, int mode,
                                          const char* startFolder, const char* defaultName,
                                          const DialogFilter* filters, const char* home)
{
    // Without a usable start folder the home folder stands in: a chooser would otherwise open
    // the host's working directory.
    std::string folder = usableFolder(startFolder);
    if (folder.empty()) folder = usableFolder(home);
    // The name is ignored for folder choices, and otherwise cut to kMaxDialogNameBytes without
    // splitting a character.
    const std::string name = (mode == kChooseFolderDialog || !defaultName)
                                 ? std::string()
                                 : cutUtf8(defaultName, kMaxDialogNameBytes);
    const bool useFilters = mode != kChooseFolderDialog && filters;
    std::vector<std::string> args{program.path};

    if (program.kind == ChooserKind::kZenity)
    {
        args.push_back("--file-selection");
        if (mode == kChooseFolderDialog) args.push_back("--directory");
        if (mode == kSaveFileDialog)
        {
            args.push_back("--save");
            args.push_back("--confirm-overwrite");
        }
        // A folder ends in '/' so that the chooser opens it rather than selecting it.
        if (!name.empty())
            args.push_back("--filename=" + joinFolderAndName(folder, name));
        else if (!folder.empty())
            args.push_back("--filename=" + joinFolderAndName(folder, ""));
        for (const DialogFilter* f = useFilters ? filters : nullptr; f; f = f->next)
        {
            // Each filter becomes one argument such as "--file-filter=Images | *.png *.jpg".
            args.push_back("--file-filter=" + filterLabel(*f) + " | " + patternsOf(*f));
        }
        return args;
    }

    // kdialog takes the start as a positional argument, so only an absolute path goes there.
    const std::string& start = folder;
    if (mode == kChooseFolderDialog)
    {
        args.push_back("--getexistingdirectory");
        if (!start.empty()) args.push_back(start);
        return args;
    }
    args.push_back(mode == kSaveFileDialog ? "--getsavefilename" : "--getopenfilename");
    // Filters follow the start as a second positional argument, so without a start they are left
    // out as well.
    if (start.empty()) return args;
    args.push_back(mode == kSaveFileDialog && !name.empty() ? joinFolderAndName(start, name)
                                                            : start);
    std::string filterText;
    for (const DialogFilter* f = useFilters ? filters : nullptr; f; f = f->next)
    {
        if (!filterText.empty()) filterText += '\n';
        // kdialog takes all filters in one argument of lines such as "*.png *.jpg|Images", joined
        // by newlines.
        filterText += patternsOf(*f) + "|" + filterLabel(*f);
    }
    if (!filterText.empty()) args.push_back(filterText);
    return args;
}

std::string runChooser(const std::vector<std::string>& arguments, bool* cancelled)
{
    if (cancelled) *cancelled = false;
    // posix_spawn does not search PATH, so only an absolute program path, as findOnPath returns,
    // is run.
    if (arguments.empty() || arguments[0].empty() || arguments[0][0] != '/') return {};
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int output[2];
    // O_CLOEXEC keeps both pipe ends out of the chooser, except the write end duplicated onto its
    // stdout. It also keeps them out of any other child the host spawns.
    if (pipe2(output, O_CLOEXEC) != 0) return {};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The chooser starts with default signal handling and no blocked signals, whatever the host
    // has set up.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent's write end is closed before reading; otherwise read would never see end of file
    // after the chooser exits.
    close(output[1]);
    if (spawned != 0)
    {
        close(output[0]);
        return {};
    }

    std::string text;
    bool overflow = false;
    char chunk[1024];
    for (;;)
    {
        const ssize_t n = read(output[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (text.size() + static_cast<size_t>(n) > kMaxChooserOutputBytes)
            overflow = true; // keep draining so that the chooser is not blocked
        else
            text.append(chunk, static_cast<size_t>(n));
    }
    close(output[0]);

    int status = 0;
    pid_t waited;
    // Waits for this chooser, retrying on EINTR, so that it is reaped and its exit status can be
    // read.
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR)
    {
    }
    // Exit status 1 counts as cancel even when the output overflowed; the result is empty either
    // way, since the next check needs status 0.
    if (waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 1 && cancelled)
        *cancelled = true;
    if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || overflow) return {};

    // Only the first line counts. When there is no newline, find gives npos and substr takes the
    // whole text.
    const size_t lineEnd = text.find('\n');
    std::string line = text.substr(0, lineEnd);
    // The line must be an absolute path with no NUL, so the C string returned by nativeFileDialog
    // holds exactly these bytes.
    if (line.empty() || line[0] != '/' || line.find('\0') != std::string::npos) return {};
    return line;
}

char* nativeFileDialog(int mode, const char* startFolder, const char* defaultName,
                       const DialogFilter* filters, bool* cancelled)
{
    if (cancelled) *cancelled = false;
    try
    {
        ChooserProgram program;
        // getenv may return null; findOnPath, the desktop test and usableFolder each treat a null
        // value as empty or missing.
        if (!findChooserProgram(std::getenv("PATH"), std::getenv("XDG_CURRENT_DESKTOP"), program))
            return nullptr;
        const std::string chosen = runChooser(
            chooserArguments(program, mode, startFolder, defaultName, filters, std::getenv("HOME")),
            cancelled);
        // strdup gives the malloc'd copy the caller frees; if it fails, the result is null as for
        // any other failure.
        return chosen.empty() ? nullptr : strdup(chosen.c_str());
    }
    catch (const std::exception&)
    {
        // A std::exception, such as bad_alloc while building arguments or reading output, ends in
        // null.
        return nullptr;
    }
}

} // namespace kq

#endif // !_WIN32
