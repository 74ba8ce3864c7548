#pragma once

#include <sys/types.h>

#include <string>

namespace kq::test
{

// A private virtual X server for one test. Xvfb picks a free display number itself
// (-displayfd), so tests running in parallel never collide; it listens on no TCP port and is
// terminated by the destructor. When the Xvfb program is not installed, installed() is false
// and the test should skip; when it is installed but fails to start, running() is false and
// problem() says why.
class XvfbDisplay
{
public:
    // screen: width x height x depth of screen 0.
    explicit XvfbDisplay(const std::string& screen = "320x240x24");
    ~XvfbDisplay();

    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool installed() const { return installed_; }
    bool running() const { return pid_ > 0 && !name_.empty(); }
    const std::string& name() const { return name_; } // ":N"
    const std::string& problem() const { return problem_; }

private:
    bool installed_ = false;
    pid_t pid_ = -1;
    std::string name_;
    std::string problem_;
};

// Full path of an executable found on $PATH, or empty.
std::string findProgramOnPath(const std::string& name);

} // namespace kq::test
