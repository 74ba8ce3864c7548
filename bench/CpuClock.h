#pragma once

// CPU time read off a POSIX clock (a thread's, the process's), for the
// benchmarks that measure shares of a core.

#include <time.h>

namespace bench
{

// The clock's reading in seconds.
inline double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

} // namespace bench
