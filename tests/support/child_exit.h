// Waiting for a child process of a test to end, with a deadline.
#pragma once

#include <chrono>
#include <sys/types.h>

namespace zelk::test {

// Waits for the child to end; SIGKILL once the deadline has passed. Its exit code, or -1
// when it was killed, ended by a signal or could not be waited for.
int waitForExit(pid_t pid, std::chrono::steady_clock::time_point deadline);

} // namespace zelk::test
