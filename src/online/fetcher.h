// Downloads for the updater, done by the curl command in a child process so
// that they can be cancelled and watched without the network library. The
// child ends with the program, however the program ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace talvenmor::update {

struct HttpOptions {
  std::string user_agent;
  std::string accept;  // sent as an Accept header when not empty
  bool allow_http = false;
  const std::atomic<bool>* cancel = nullptr;
  std::function<void(uint64_t done, uint64_t expected)> progress;
  uint64_t expected_size = 0;
  int* status_out = nullptr;
  uint64_t max_bytes = 0;  // a larger answer fails; 0: no limit
};

// Fetches url into output. On failure the output file is gone and *error
// holds a message for the user.
bool http_download(const std::string& url, const std::filesystem::path& output, const HttpOptions& options,
                   std::string* error);

// Fetches url into text through a temporary file; answers over 8 MiB (or
// options.max_bytes, when smaller) are refused.
bool http_get(const std::string& url, std::string& text, const HttpOptions& options, std::string* error);

// Removes the temporary files of fetches whose program has ended.
void remove_stale_fetch_files();

// The command line handed to curl.
std::vector<std::string> curl_arguments(const std::string& url, const std::filesystem::path& output,
                                        const HttpOptions& options);

// curl's output split at the status mark written after the transfer.
struct CurlReport {
  int status = 0;       // 0 when the mark is missing
  std::string message;  // curl's own text before the mark
};
CurlReport read_curl_report(std::string_view output);

// The message for a transfer that did not end with exit code 0 and a 2xx status.
std::string curl_failure_message(int exit_code, int status, const std::string& curl_message);

}  // namespace talvenmor::update
