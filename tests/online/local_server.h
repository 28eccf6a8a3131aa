// Starts a server script of tests/servers (release_server.py unless another is
// named) on 127.0.0.1 for one test. The server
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
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace talvenmor::testing {

class LocalServer {
 public:
  explicit LocalServer(const std::filesystem::path& root, int lifetime_seconds = 120,
                       const std::string& script_name = "release_server.py",
                       const std::vector<std::string>& extra_args = {}) {
    int in_pipe[2];
    int out_pipe[2];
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
    posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    std::vector<std::string> args = {"python3", TALVENMOR_SOURCE_DIR "/tests/servers/" + script_name, "--root",
                                     root.string(), "--lifetime", std::to_string(lifetime_seconds)};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in_pipe[0]);
    close(out_pipe[1]);
    stdin_fd_ = in_pipe[1];
    if (rc != 0) {
      pid_ = -1;
      close(out_pipe[0]);
      return;
    }
    // Read "PORT <n>\n", waiting at most 10 seconds.
    std::string line;
    pollfd fd{out_pipe[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&fd, 1, 10000) > 0) {
      char buffer[64];
      ssize_t got = read(out_pipe[0], buffer, sizeof buffer);
      if (got <= 0) break;
      line.append(buffer, size_t(got));
    }
    close(out_pipe[0]);
    if (line.starts_with("PORT ")) port_ = std::atoi(line.c_str() + 5);
  }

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
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
};

}  // namespace talvenmor::testing
