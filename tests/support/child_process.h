// Test helpers that run code in a forked copy of the test process: to see
// that a call returns instead of blocking, and to kill a writer part-way.
#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace talvenmor::testing {

// Starts `body` in a child process that exits with its result.
inline pid_t start_child(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  return pid;
}

// The child's exit code once it has ended, or -1 when it was still running
// after `limit` (it is then killed) or died by a signal.
inline int wait_child(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  if (pid < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// `body`'s result when it returns within `limit` in a child process; -1 when it blocks.
inline int run_in_child(const std::function<int()>& body,
                        std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  return wait_child(start_child(body), limit);
}

}  // namespace talvenmor::testing
