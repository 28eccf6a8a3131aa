/*
 * Runs the curl command in a forked child that fetches a URL into a file, with curl's standard
 * output and error read back through one pipe. http_download checks the address and starts a Curl.
 * It then polls the child: it checks the cancel flag, reports progress every 100 ms and drains the
 * pipe until the child ends. Once curl has ended, read_curl_report splits the status mark from
 * curl's text, and the result is judged by file size, exit code and status. http_get wraps this
 * with a temporary file named after the process number, which remove_stale_fetch_files deletes
 * once that process is gone.
 */
#include "online/fetcher.h"

#include "base/file_io.h"
#include "base/paths.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace talvenmor::update {

namespace {

// curl_arguments writes this mark and read_curl_report looks for it, so both always use the same
// text.
constexpr std::string_view kStatusMark = "TALVENMOR_HTTP_STATUS=";
// remove_stale_fetch_files deletes only names that start with this.
constexpr std::string_view kFetchPrefix = "talvenmor-http-";
constexpr int kPollMs = 100;
// The feed and the checksum list are small texts; a larger answer is refused.
constexpr uint64_t kMaxTextBytes = 8u << 20;
// curl's exit code when --max-filesize refused a transfer.
constexpr int kCurlFileTooLarge = 63;
constexpr const char* kTooLarge = "The update server sent more than expected, so the download was stopped.";

uint64_t current_size(const std::filesystem::path& path) {
  std::error_code ec;
  uint64_t size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

// curl in a child process whose standard output and error come back through
// one pipe. The child is killed when the thread that started it ends, so it
// never outlives the program, even one killed with SIGKILL. (SDL's process
// functions cannot ask for that.)
class Curl {
 public:
  Curl() = default;
  Curl(const Curl&) = delete;
  Curl& operator=(const Curl&) = delete;
  // A child still running is killed and reaped here, so an early return in a caller leaves no
  // process or zombie behind.
  ~Curl() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait(true);
    }
    if (out_ >= 0) ::close(out_);
  }

  // False when curl could not be started (not found, no resources).
  // `max_file_bytes` above 0 caps every file the child writes.
  bool start(const std::vector<std::string>& arguments, uint64_t max_file_bytes) {
    // These pointers point into `arguments`, so it must stay alive until execvp has run.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // out carries curl's output to the parent; report carries errno back when exec fails. Both are
    // close-on-exec, so a successful exec closes the child's report end.
    int out[2], report[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    if (::pipe2(report, O_CLOEXEC) != 0) {
      ::close(out[0]);
      ::close(out[1]);
      return false;
    }
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Taken before fork so the child can tell whether the parent died before the death signal was
    // set.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls from here to exec.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);  // the program died already
      // The signal mask survives exec, so any signals blocked in the starting thread are unblocked
      // for curl.
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      // Past the cap a write fails with an error instead of a signal.
      ::signal(SIGXFSZ, SIG_IGN);
      if (max_file_bytes > 0) {
        struct rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // One byte over the cap, so a file of exactly max_file_bytes still fits. Example: a cap of
        // 100 gives a limit of 101, and a longer answer stops at 101 bytes, which http_download
        // then refuses as too large.
        const rlim_t wanted = static_cast<rlim_t>(max_file_bytes + 1);
        // A finite hard limit at or below the wanted value leaves the soft limit as it was.
        if (limit.rlim_max == RLIM_INFINITY || wanted < limit.rlim_max) limit.rlim_cur = wanted;
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      // Copies made by dup2 lose close-on-exec, so curl gets both output streams on the pipe while
      // the original descriptors close at exec.
      if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(out[1], 2) < 0) ::_exit(127);
      ::execvp(argv[0], argv.data());
      // Reached only when execvp failed; the parent reads this errno as the sign of failure.
      const int err = errno;
      (void)!::write(report[1], &err, sizeof err);
      ::_exit(127);
    }
    // The parent closes its write ends; otherwise the read below and read_output would never see
    // end of file.
    if (null >= 0) ::close(null);
    ::close(out[1]);
    ::close(report[1]);
    out_ = out[0];
    bool started = pid_ > 0;
    if (started) {
      // The report pipe closes without a word when exec succeeded.
      int err = 0;
      ssize_t got;
      do {
        got = ::read(report[0], &err, sizeof err);
      } while (got < 0 && errno == EINTR);
      // Bytes on the report pipe mean exec failed, so the child is reaped and start returns false.
      if (got > 0) {
        wait(true);
        started = false;
      }
    }
    ::close(report[0]);
    return started;
  }

  // Collects output for up to `ms` milliseconds, or until there is some.
  // False when nothing more came in that time.
  bool read_output(int ms) {
    pollfd fd{out_, POLLIN, 0};
    // With the pipe closed this only waits.
    if (::poll(out_ >= 0 ? &fd : nullptr, out_ >= 0 ? 1 : 0, ms) <= 0) return false;
    char buffer[4096];
    ssize_t got = ::read(out_, buffer, sizeof buffer);
    if (got > 0) {
      output_.append(buffer, static_cast<size_t>(got));
      return true;
    }
    // End of file: the child closed its output, so later calls only wait out their time.
    if (got == 0) {
      ::close(out_);
      out_ = -1;
    }
    return false;
  }

  // True once the child has ended; `exit_code()` is then its code (-1 after a signal).
  bool wait(bool block) {
    if (pid_ <= 0) return true;
    int status = 0;
    pid_t done;
    do {
      // With WNOHANG, waitpid returns 0 while the child still runs.
      done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) return false;
    exit_code_ = done == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Cleared so that the destructor and later waits never touch a reaped process number.
    pid_ = -1;
    return true;
  }

  // It also reaps the child, so exit_code() is -1 afterwards when the signal ended it.
  void kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    wait(true);
  }

  // The rest of the output once the child has ended.
  std::string take_output() {
    // Stops at end of file, or after 100 ms without new bytes.
    while (out_ >= 0 && read_output(kPollMs)) {
    }
    return std::move(output_);
  }
  int exit_code() const { return exit_code_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int exit_code_ = -1;
  std::string output_;
};

}  // namespace

// curl follows redirects itself, and --proto-redir holds them to the same schemes as the first
// address. The write-out text starts with a newline, so the mark begins its own line even after an
// error message without one.
std::vector<std::string> curl_arguments(const std::string& url, const std::filesystem::path& output,
                                        const HttpOptions& options) {
  std::string protocols = options.allow_http ? "=http,https" : "=https";
  std::vector<std::string> args = {"curl",
                                   "--silent",
                                   "--show-error",
                                   "--location",
                                   "--write-out",
                                   "\n" + std::string(kStatusMark) + "%{http_code}\n",
                                   "--proto",
                                   protocols,
                                   "--proto-redir",
                                   protocols,
                                   "--connect-timeout",
                                   "20",
                                   "--retry",
                                   "2",
                                   "--speed-limit",
                                   "1024",
                                   "--speed-time",
                                   "60",
                                   "--user-agent",
                                   options.user_agent,
                                   "--output",
                                   path_utf8(output)};
  // Lets curl refuse an answer whose announced size is over the cap; the file size limit in
  // Curl::start catches one that was not announced.
  if (options.max_bytes > 0) {
    args.push_back("--max-filesize");
    args.push_back(std::to_string(options.max_bytes));
  }
  if (!options.accept.empty()) {
    args.push_back("--header");
    args.push_back("Accept: " + options.accept);
  }
  args.push_back(url);
  return args;
}

// rfind takes the last mark. Example: "\nTALVENMOR_HTTP_STATUS=404\n" gives status 404 and an
// empty message.
CurlReport read_curl_report(std::string_view output) {
  CurlReport report;
  size_t mark = output.rfind(kStatusMark);
  if (mark != std::string_view::npos) {
    size_t pos = mark + kStatusMark.size();
    int status = 0;
    // The status < 100000 test stops after at most six digits, so the value cannot overflow an
    // int.
    while (pos < output.size() && output[pos] >= '0' && output[pos] <= '9' && status < 100000)
      status = status * 10 + (output[pos++] - '0');
    report.status = status;
    output = output.substr(0, mark);
  }
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.remove_suffix(1);
  report.message = std::string(output);
  return report;
}

// A status over 299, or a successful exit with a non-2xx status, is reported as the HTTP status;
// only otherwise is the exit code looked at.
std::string curl_failure_message(int exit_code, int status, const std::string& curl_message) {
  if (status > 299 || exit_code == 0)
    return "The update server answered with HTTP " + std::to_string(status) + ".";
  switch (exit_code) {
    case 6:
    case 7: return "Couldn't reach the update server. Check your internet connection.";
    case 35:
    case 51:
    case 58:
    case 60: return "The secure connection to the update server failed.";
    case 23: return "Couldn't write the download to disk.";
    case 28: return "The update server took too long to answer.";
    default: break;
  }
  std::string text = "Download failed (curl " + std::to_string(exit_code) + ")";
  // Example: code 99 with the text "bad" gives "Download failed (curl 99): bad".
  return curl_message.empty() ? text + "." : text + ": " + curl_message;
}

// Polls the child instead of blocking on it, so cancel and progress work while curl runs; each
// failure path removes the output file.
bool http_download(const std::string& url, const std::filesystem::path& output, const HttpOptions& options,
                   std::string* error) {
  auto set_error = [&](std::string text) {
    if (error) *error = std::move(text);
  };
  // Checked here as well as by --proto, so a plain http address fails before curl is started.
  if (!url.starts_with("https://") && !(options.allow_http && url.starts_with("http://"))) {
    set_error("Refusing to download from a non-HTTPS address.");
    return false;
  }
  // A leftover file from an earlier run would otherwise count in progress and in the size check.
  remove_quietly(output);

  Curl curl;
  if (!curl.start(curl_arguments(url, output, options), options.max_bytes)) {
    set_error("Downloading updates needs the curl command, which wasn't found.");
    return false;
  }
  auto next_poll = std::chrono::steady_clock::now();
  while (!curl.wait(false)) {
    if (options.cancel && options.cancel->load()) {
      curl.kill();
      remove_quietly(output);
      set_error("Cancelled.");
      return false;
    }
    if (std::chrono::steady_clock::now() >= next_poll) {
      // Stepped by a fixed 100 ms rather than from now, so progress keeps a steady rate.
      next_poll += std::chrono::milliseconds(kPollMs);
      if (options.progress) options.progress(current_size(output), options.expected_size);
    }
    // Waits up to 10 ms and keeps the pipe drained, so curl never blocks writing to it.
    curl.read_output(10);
  }
  const int exit_code = curl.exit_code();
  CurlReport report = read_curl_report(curl.take_output());
  // Checked before the exit code, so a file cut at the file size limit is reported as too large
  // whatever curl's exit code is.
  if (options.max_bytes > 0 && current_size(output) > options.max_bytes) {
    remove_quietly(output);
    set_error(kTooLarge);
    return false;
  }
  if (exit_code == 0 && report.status >= 200 && report.status <= 299) {
    if (options.progress) options.progress(current_size(output), options.expected_size);
    return true;
  }
  remove_quietly(output);
  // Set only when the status was over 299 or curl itself exited with 0; otherwise status_out is
  // left as it was.
  if ((report.status > 299 || exit_code == 0) && options.status_out) *options.status_out = report.status;
  set_error(exit_code == kCurlFileTooLarge ? std::string(kTooLarge)
                                           : curl_failure_message(exit_code, report.status, report.message));
  return false;
}

std::filesystem::path fetch_folder() {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path(".") : folder;
}

void remove_stale_fetch_files() {
  std::error_code ec;
  std::filesystem::directory_iterator it(fetch_folder(), ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kFetchPrefix)) continue;
    // strtol stops at the '-' after the number: "talvenmor-http-4242-17.tmp" gives 4242.
    const long pid = std::strtol(name.c_str() + kFetchPrefix.size(), nullptr, 10);
    // ESRCH means no such process; a process that exists but cannot be signalled keeps its file.
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) remove_quietly(it->path());
  }
}

bool http_get(const std::string& url, std::string& text, const HttpOptions& options, std::string* error) {
  const std::filesystem::path folder = fetch_folder();
  std::random_device random;
  // The process number lets a later start tell a leftover from a fetch at work.
  std::filesystem::path file =
      folder / (std::string(kFetchPrefix) + std::to_string(::getpid()) + "-" + std::to_string(random()) + ".tmp");
  // A copy, so the caller's options stay unchanged. Example: a max_bytes of 0 or 20 MiB becomes 8
  // MiB, while 1 MiB stays.
  HttpOptions capped = options;
  if (capped.max_bytes == 0 || capped.max_bytes > kMaxTextBytes) capped.max_bytes = kMaxTextBytes;
  bool ok = http_download(url, file, capped, error);
  if (ok) {
    std::vector<uint8_t> bytes;
    read_file(file, bytes, capped.max_bytes);
    text.assign(bytes.begin(), bytes.end());
  }
  remove_quietly(file);
  return ok;
}

}  // namespace talvenmor::update
