// Starts tests/servers/release_server.py on 127.0.0.1 for one test. The server
// stops when this object closes its standard input (or the test process
// dies), and in any case after its lifetime.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_dir.h"

// environ is passed so python3 inherits this process's environment, including the PATH that
// posix_spawnp searches.
extern char** environ;

namespace talvenmor::testing {

class LocalServer {
 public:
  explicit LocalServer(const std::filesystem::path& root, int lifetime_seconds = 120) {
    int in_pipe[2];
    int out_pipe[2];
    // Both pipes are close-on-exec, and the dup2 actions give the child inheritable copies on
    // descriptors 0 and 1.
    if (pipe2(in_pipe, O_CLOEXEC) != 0) return;
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
      close(in_pipe[0]);
      close(in_pipe[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    // The child drops its copy of the stdin write end, so end-of-file reaches the server when this
    // object closes stdin_fd_.
    posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    std::string script = TALVENMOR_SOURCE_DIR "/tests/servers/release_server.py";
    std::string root_text = root.string();
    std::string lifetime = std::to_string(lifetime_seconds);
    const char* argv[] = {"python3", script.c_str(), "--root", root_text.c_str(), "--lifetime", lifetime.c_str(),
                          nullptr};
    int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in_pipe[0]);
    close(out_pipe[1]);
    // stdin_fd_ is kept even when the spawn fails, so the destructor still closes it.
    stdin_fd_ = in_pipe[1];
    if (rc != 0) {
      pid_ = -1;
      close(out_pipe[0]);
      return;
    }
    // Read "PORT <n>\n", waiting at most 10 seconds.
    std::string line;
    pollfd fd{out_pipe[0], POLLIN, 0};
    // Each poll waits up to 10 s for more output, and end-of-file or a read error ends the loop.
    // Without a "PORT " line, port_ stays 0 and ok() is false.
    while (line.find('\n') == std::string::npos && poll(&fd, 1, 10000) > 0) {
      char buffer[64];
      ssize_t got = read(out_pipe[0], buffer, sizeof buffer);
      if (got <= 0) break;
      line.append(buffer, size_t(got));
    }
    close(out_pipe[0]);
    if (line.starts_with("PORT ")) port_ = std::atoi(line.c_str() + 5);
  }

  // Closing stdin asks the server to exit. It gets 50 × 20 ms = 1 s before SIGKILL, and the final
  // waitpid reaps it either way.
  ~LocalServer() {
    if (stdin_fd_ >= 0) close(stdin_fd_);
    if (pid_ <= 0) return;
    for (int i = 0; i < 50; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  bool ok() const { return port_ > 0; }
  int port() const { return port_; }
  std::string url(const std::string& path) const {
    // Always plain http on loopback, so callers downloading from it must set allow_http.
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
};

}  // namespace talvenmor::testing
