/*
 * Provides filesystem and process helpers for tests. ScratchFolder makes a unique folder with
 * mkdtemp and, on destruction, restores owner access to every subfolder before deleting the tree.
 * ScopedEnvironment saves one environment variable and puts it back. runUnprivileged forks a child
 * that drops root before calling the function, then decodes the child's answer from its exit
 * status.
 */
#include "tests/support/ScratchFolder.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace kq::test
{

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder()
{
    std::string pattern = (fs::temp_directory_path() / "kq-scratch-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable NUL-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    mPath = fs::path(buffer.data());
    // Open to everyone, so that an unprivileged child can reach what a test puts here.
    fs::permissions(mPath, fs::perms::all);
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ec;
    // A subfolder a test left unreadable or unsearchable would stop remove_all, so owner rights
    // are added first. Errors go into ec rather than being thrown from a destructor.
    for (auto it = fs::recursive_directory_iterator(mPath, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    {
        // Symlinked folders are skipped so that nothing outside the scratch folder changes
        // permissions.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(mPath, ec);
}

fs::path ScratchFolder::write(const std::string& relative, const std::string& content) const
{
    const fs::path file = mPath / relative;
    fs::create_directories(file.parent_path());
    // An existing file is truncated; write failures are not reported.
    std::ofstream out(file, std::ios::binary);
    out << content;
    return file;
}

std::string ScratchFolder::read(const fs::path& path) const
{
    std::ifstream in(path.is_absolute() ? path : mPath / path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : mName(name)
{
    // The old value is copied before setenv, because the pointer getenv returned may not survive
    // the change.
    if (const char* old = std::getenv(name)) mOld = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (mOld)
        setenv(mName.c_str(), mOld->c_str(), 1);
    else
        unsetenv(mName.c_str());
}

std::optional<bool> runUnprivileged(const std::function<bool()>& function)
{
    const pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0)
    {
        // setgroups must come first: after setgid and setuid the process no longer has the right
        // to drop supplementary groups. A child that is not root runs as it is.
        if (geteuid() == 0)
        {
            const gid_t nobody = 65534;
            if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(3);
        }
        // _exit skips the atexit handlers and buffered output inherited from the test process.
        _exit(function() ? 0 : 1);
    }
    int status = 0;
    // Retries when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0)
    {
        if (errno != EINTR) return std::nullopt;
    }
    // Only exit codes 0 and 1 carry the function's answer; a signal or code 3 from a failed drop
    // gives nullopt.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

} // namespace kq::test
