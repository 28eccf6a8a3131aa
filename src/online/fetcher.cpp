#include "online/fetcher.h"

#include <SDL3/SDL.h>

#include "files/file_io.h"
#include "platform/paths.h"

#include <random>
#include <system_error>

namespace talvenmor::update {

namespace {

constexpr std::string_view kStatusMark = "TALVENMOR_HTTP_STATUS=";
constexpr Uint32 kPollMs = 100;

uint64_t current_size(const std::filesystem::path& path) {
  std::error_code ec;
  uint64_t size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

void drain(SDL_IOStream* stream, std::string& output) {
  if (!stream) return;
  char buffer[4096];
  for (;;) {
    size_t got = SDL_ReadIO(stream, buffer, sizeof buffer);
    if (got == 0) return;
    output.append(buffer, got);
  }
}

SDL_Process* start_curl(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  SDL_PropertiesID props = SDL_CreateProperties();
  if (!props) return nullptr;
  SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, argv.data());
  SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDIN_NUMBER, SDL_PROCESS_STDIO_NULL);
  SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER, SDL_PROCESS_STDIO_APP);
  SDL_SetBooleanProperty(props, SDL_PROP_PROCESS_CREATE_STDERR_TO_STDOUT_BOOLEAN, true);
  SDL_Process* process = SDL_CreateProcessWithProperties(props);
  SDL_DestroyProperties(props);
  return process;
}

}  // namespace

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
  if (!options.accept.empty()) {
    args.push_back("--header");
    args.push_back("Accept: " + options.accept);
  }
  args.push_back(url);
  return args;
}

CurlReport read_curl_report(std::string_view output) {
  CurlReport report;
  size_t mark = output.rfind(kStatusMark);
  if (mark != std::string_view::npos) {
    size_t pos = mark + kStatusMark.size();
    int status = 0;
    while (pos < output.size() && output[pos] >= '0' && output[pos] <= '9' && status < 100000)
      status = status * 10 + (output[pos++] - '0');
    report.status = status;
    output = output.substr(0, mark);
  }
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.remove_suffix(1);
  report.message = std::string(output);
  return report;
}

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
  return curl_message.empty() ? text + "." : text + ": " + curl_message;
}

bool http_download(const std::string& url, const std::filesystem::path& output, const HttpOptions& options,
                   std::string* error) {
  auto set_error = [&](std::string text) {
    if (error) *error = std::move(text);
  };
  if (!url.starts_with("https://") && !(options.allow_http && url.starts_with("http://"))) {
    set_error("Refusing to download from a non-HTTPS address.");
    return false;
  }
  remove_quietly(output);

  SDL_Process* process = start_curl(curl_arguments(url, output, options));
  if (!process) {
    set_error("Downloading updates needs the curl command, which wasn't found.");
    return false;
  }
  SDL_IOStream* stream = SDL_GetProcessOutput(process);
  std::string captured;
  int exit_code = -1;
  for (;;) {
    drain(stream, captured);
    if (SDL_WaitProcess(process, false, &exit_code)) break;
    if (options.cancel && options.cancel->load()) {
      SDL_KillProcess(process, true);
      SDL_WaitProcess(process, true, nullptr);
      SDL_DestroyProcess(process);
      remove_quietly(output);
      set_error("Cancelled.");
      return false;
    }
    if (options.progress) options.progress(current_size(output), options.expected_size);
    SDL_Delay(kPollMs);
  }
  // What curl wrote last is still in the pipe.
  size_t rest_size = 0;
  if (void* rest = SDL_ReadProcess(process, &rest_size, nullptr)) {
    captured.append(static_cast<const char*>(rest), rest_size);
    SDL_free(rest);
  }
  SDL_DestroyProcess(process);

  CurlReport report = read_curl_report(captured);
  if (exit_code == 0 && report.status >= 200 && report.status <= 299) {
    if (options.progress) options.progress(current_size(output), options.expected_size);
    return true;
  }
  remove_quietly(output);
  if ((report.status > 299 || exit_code == 0) && options.status_out) *options.status_out = report.status;
  set_error(curl_failure_message(exit_code, report.status, report.message));
  return false;
}

bool http_get(const std::string& url, std::string& text, const HttpOptions& options, std::string* error) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) folder = ".";
  std::random_device random;
  std::filesystem::path file = folder / ("talvenmor-http-" + std::to_string(random()) + ".tmp");
  bool ok = http_download(url, file, options, error);
  if (ok) {
    std::vector<uint8_t> bytes;
    read_file(file, bytes);
    text.assign(bytes.begin(), bytes.end());
  }
  remove_quietly(file);
  return ok;
}

}  // namespace talvenmor::update
