/*
 * Starts a private Xvfb with posix_spawn and learns its display number over a pipe. The server
 * writes the number it chose to descriptor 3, and the constructor reads it within a 20-second
 * deadline. installed_, pid_, name_ and problem_ record how far start-up got. The destructor sends
 * SIGTERM and reaps the server whenever one was spawned. findProgramOnPath tries PATH entries in
 * order.
 */
#include "tests/support/XvfbDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <vector>

// Passed to posix_spawn so Xvfb inherits the test's environment.
extern char** environ;

namespace kq::test
{

std::string findProgramOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The <= also examines the entry after the last colon, and empty entries are skipped. For PATH
    // "/a::/b" the folders tried are /a, then /b.
    while (start <= folders.size())
    {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty())
        {
            const std::string candidate = folder + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return {};
}

XvfbDisplay::XvfbDisplay(const std::string& screen)
{
    std::string program = findProgramOnPath("Xvfb");
    // Falls back to /usr/bin/Xvfb when PATH does not list it.
    if (program.empty() && access("/usr/bin/Xvfb", X_OK) == 0) program = "/usr/bin/Xvfb";
    if (program.empty()) return;
    installed_ = true;

    int fds[2];
    // O_CLOEXEC keeps both ends out of Xvfb; dup2 onto descriptor 3 gives the child a copy without
    // that flag.
    if (pipe2(fds, O_CLOEXEC) != 0)
    {
        problem_ = "pipe failed";
        return;
    }
    // The child writes the chosen display number to its descriptor 3.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // -noreset: the server keeps running when its last client leaves between two tests.
    std::vector<std::string> args = {program,    "-displayfd", "3", "-nolisten", "tcp",
                                     "-noreset", "-screen",    "0", screen};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed so that read sees end-of-file if Xvfb exits without
    // writing.
    close(fds[1]);
    if (spawned != 0)
    {
        close(fds[0]);
        problem_ = "could not start Xvfb";
        return;
    }
    pid_ = pid;

    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // Each poll waits only for the time left, so the whole read stays within 20 seconds.
        if (left <= 0) break;
        pollfd fd{fds[0], POLLIN, 0};
        const int polled = poll(&fd, 1, static_cast<int>(left));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) break;
        char c;
        const ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // A newline ends the number; end-of-file or an error before any digit leaves number empty.
        if (n <= 0 || c == '\n') break;
        number.push_back(c);
    }
    close(fds[0]);
    // pid_ stays set here, so running() is false only through name_ and the destructor still stops
    // the server.
    if (number.empty())
    {
        problem_ = "Xvfb did not report a display";
        return;
    }
    name_ = ":" + number;
}

XvfbDisplay::~XvfbDisplay()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Retries on EINTR so the server is always reaped rather than left as a zombie.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR)
    {
    }
}

} // namespace kq::test
