#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kq::test
{

// A fresh folder under the system's temporary folder, removed with everything in it (whatever
// its permissions) when the object goes.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return mPath; }
    std::string str() const { return mPath.string(); }

    // Writes a file (creating its folders) below the folder; returns its full path.
    std::filesystem::path write(const std::string& relative, const std::string& content = {}) const;
    // Reads a whole file below the folder (or at an absolute path); empty when missing.
    std::string read(const std::filesystem::path& path) const;

private:
    std::filesystem::path mPath;
};

// Sets an environment variable (null: unsets it) and restores the old state when it goes.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string mName;
    std::optional<std::string> mOld;
};

// Runs the function in a child process that has given up root (the "nobody" account) so that
// file permissions apply to it, and returns its result; nullopt when the child could not be run.
// The function must not use GoogleTest assertions: the child's result is the return value.
std::optional<bool> runUnprivileged(const std::function<bool()>& function);

} // namespace kq::test
