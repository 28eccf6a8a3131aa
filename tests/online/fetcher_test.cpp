/*
 * Tests the updater's curl-based downloader from several sides. They cover how the curl command
 * line is built, how the status marker that curl writes after the body is read back, and how exit
 * codes and HTTP statuses become user-facing messages. End-to-end downloads run against a local
 * python3 server, and those tests skip when it cannot start. The remaining tests check
 * cancellation from the progress callback, the size cap on text answers and their temporary files,
 * and that the curl process ends when the program that spawned it is killed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <csignal>

#include <unistd.h>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "online/fetcher.h"
#include "online/local_server.h"

namespace talvenmor::update {
namespace {

using talvenmor::testing::LocalServer;
using talvenmor::testing::TempDir;

// The expected vector pins the whole argument order: the fixed flags, then the user agent, the
// output path, the optional Accept header, and the URL last. A path containing a space stays a
// single element.
TEST(Fetcher, CurlArguments) {
  HttpOptions options;
  options.user_agent = "Talvenmor/1.7.1 (updater)";
  options.accept = "application/vnd.github+json";
  std::vector<std::string> expected = {"curl", "--silent", "--show-error", "--location", "--write-out",
                                       "\nTALVENMOR_HTTP_STATUS=%{http_code}\n", "--proto", "=https",
                                       "--proto-redir", "=https", "--connect-timeout", "20", "--retry", "2",
                                       "--speed-limit", "1024", "--speed-time", "60", "--user-agent",
                                       "Talvenmor/1.7.1 (updater)", "--output", "/tmp/out file", "--header",
                                       "Accept: application/vnd.github+json", "https://example.test/feed"};
  EXPECT_EQ(curl_arguments("https://example.test/feed", "/tmp/out file", options), expected);

  // Clearing accept drops the "--header" pair, so 25 arguments become 23. allow_http widens both
  // protocol lists, at indices 7 and 9 after "--proto" and "--proto-redir", and the output path
  // and URL move to 21 and 22.
  options.accept.clear();
  options.allow_http = true;
  std::vector<std::string> args = curl_arguments("http://127.0.0.1/x", "o", options);
  ASSERT_EQ(args.size(), 23u);
  EXPECT_EQ(args[7], "=http,https");
  EXPECT_EQ(args[9], "=http,https");
  EXPECT_EQ(args[21], "o");
  EXPECT_EQ(args[22], "http://127.0.0.1/x");
}

TEST(Fetcher, ReadsCurlsReport) {
  struct Case {
    std::string output;
    int status;
    std::string message;
  };
  // Status comes from the last marker line, so the 301-then-404 case yields 404 and keeps the
  // earlier marker as message text. "000" parses to 0. Text before the marker loses its trailing
  // CR and newlines, and with no marker the status is 0.
  const Case cases[] = {
      {"\nTALVENMOR_HTTP_STATUS=200\n", 200, ""},
      {"curl: (7) Failed to connect\r\n\nTALVENMOR_HTTP_STATUS=000\n", 0, "curl: (7) Failed to connect"},
      {"TALVENMOR_HTTP_STATUS=301\nTALVENMOR_HTTP_STATUS=404\n", 404, "TALVENMOR_HTTP_STATUS=301"},
      {"curl: (6) Could not resolve host\n", 0, "curl: (6) Could not resolve host"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    CurlReport report = read_curl_report(c.output);
    EXPECT_EQ(report.status, c.status) << c.output;
    EXPECT_EQ(report.message, c.message) << c.output;
  }
}

TEST(Fetcher, FailureMessages) {
  struct Case {
    int exit_code;
    int status;
    std::string curl_message;
    std::string expected;
  };
  // Exit 0 and 22 report the HTTP status whatever its value, even 0 or 199. Codes 6 and 7 ignore
  // curl's text. Unlisted codes quote curl's message when there is one, and -9 shows only the
  // number.
  const Case cases[] = {
      {22, 404, "", "The update server answered with HTTP 404."},
      {0, 0, "", "The update server answered with HTTP 0."},
      {0, 199, "", "The update server answered with HTTP 199."},
      {6, 0, "x", "Couldn't reach the update server. Check your internet connection."},
      {7, 0, "x", "Couldn't reach the update server. Check your internet connection."},
      {35, 0, "", "The secure connection to the update server failed."},
      {51, 0, "", "The secure connection to the update server failed."},
      {58, 0, "", "The secure connection to the update server failed."},
      {60, 0, "", "The secure connection to the update server failed."},
      {23, 0, "", "Couldn't write the download to disk."},
      {28, 0, "", "The update server took too long to answer."},
      {18, 0, "curl: (18) transfer closed", "Download failed (curl 18): curl: (18) transfer closed"},
      {-9, 0, "", "Download failed (curl -9)."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(curl_failure_message(c.exit_code, c.status, c.curl_message), c.expected) << c.exit_code;
}

TEST(Fetcher, RefusesPlainAddressesUnlessAllowed) {
  TempDir dir;
  testing::write_text(dir / "out", "old");
  HttpOptions options;
  std::string error;
  for (const char* url : {"http://127.0.0.1:1/x", "ftp://127.0.0.1/x", "HTTPS://127.0.0.1/x"}) {
    EXPECT_FALSE(http_download(url, dir / "out", options, &error)) << url;
    EXPECT_EQ(error, "Refusing to download from a non-HTTPS address.") << url;
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "out")) << "a refused address touches nothing";
}

TEST(Fetcher, NeedsTheCurlCommand) {
  TempDir dir;
  // With curl absent from PATH, the missing-command message wins over the connection error that
  // port 1 would give.
  testing::ScopedEnv path("PATH", dir.path().c_str());  // a search path without curl
  HttpOptions options;
  std::string error;
  EXPECT_FALSE(http_download("https://127.0.0.1:1/x", dir / "out", options, &error));
  EXPECT_EQ(error, "Downloading updates needs the curl command, which wasn't found.");
}

TEST(Fetcher, DownloadsAndReportsFailures) {
  TempDir dir;
  LocalServer server(dir.path());
  if (!server.ok()) GTEST_SKIP() << "python3 could not start the local test server";
  testing::write_text(dir / "data.bin", std::string(10000, 'z'));
  HttpOptions options;
  options.allow_http = true;
  options.user_agent = "T/1";
  // expected_size comes back as the second progress argument, which the callback checks on every
  // call.
  options.expected_size = 10000;
  std::vector<uint64_t> seen;
  options.progress = [&](uint64_t done, uint64_t expected) {
    EXPECT_EQ(expected, 10000u);
    seen.push_back(done);
  };
  std::string error;
  ASSERT_TRUE(http_download(server.url("/files/data.bin"), dir / "got.bin", options, &error)) << error;
  EXPECT_EQ(testing::read_text(dir / "got.bin"), std::string(10000, 'z'));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 10000u) << "the last progress call reports the whole file";

  std::string text;
  // http_get follows the server's redirect and returns the body in memory, and 10000 bytes shows
  // the whole file arrived.
  ASSERT_TRUE(http_get(server.url("/redirect/files/data.bin"), text, options, &error)) << error;
  EXPECT_EQ(text.size(), 10000u);

  int status = 0;
  // status_out receives the status even when the request fails. progress is cleared so the earlier
  // lambda, which expects 10000, does not run for these failing requests.
  options.status_out = &status;
  options.progress = nullptr;
  EXPECT_FALSE(http_download(server.url("/status/404"), dir / "got.bin", options, &error));
  EXPECT_EQ(error, "The update server answered with HTTP 404.");
  EXPECT_EQ(status, 404);
  // The failed download removes got.bin, even though the first download had left a complete copy
  // there.
  EXPECT_FALSE(std::filesystem::exists(dir / "got.bin")) << "a failed download leaves no file";

  status = 0;
  // Port 1 on loopback refuses the connection, so status stays 0 and the connection message is
  // returned.
  EXPECT_FALSE(http_get("http://127.0.0.1:1/feed", text, options, &error));
  EXPECT_EQ(error, "Couldn't reach the update server. Check your internet connection.");
  EXPECT_EQ(status, 0);

  // /cut ends the transfer early, which curl reports as exit 18, so the message falls through to
  // the generic form that quotes curl's text.
  EXPECT_FALSE(http_download(server.url("/cut/data.bin"), dir / "got.bin", options, &error));
  EXPECT_TRUE(error.starts_with("Download failed (curl 18): ")) << error;
  EXPECT_FALSE(std::filesystem::exists(dir / "got.bin"));
}

TEST(Fetcher, CancelStopsTheTransfer) {
  TempDir dir;
  LocalServer server(dir.path());
  if (!server.ok()) GTEST_SKIP() << "python3 could not start the local test server";
  testing::write_text(dir / "big.bin", std::string(400 * 1024, 'b'));  // ten seconds when trickled
  std::atomic<bool> cancel{false};
  HttpOptions options;
  options.allow_http = true;
  // The progress callback sets this flag once any bytes arrive, and the downloader then stops with
  // "Cancelled.".
  options.cancel = &cancel;
  options.progress = [&](uint64_t done, uint64_t) {
    if (done > 0) cancel = true;
  };
  std::string error;
  auto start = std::chrono::steady_clock::now();
  // ?slow=1 makes the server trickle the body, so cancellation lands mid-transfer.
  EXPECT_FALSE(http_download(server.url("/files/big.bin?slow=1"), dir / "got.bin", options, &error));
  EXPECT_EQ(error, "Cancelled.");
  EXPECT_FALSE(std::filesystem::exists(dir / "got.bin"));
  // Finishing within five seconds shows the transfer was stopped rather than left to run its full
  // length.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "stopped long before the end";
}


TEST(Fetcher, TextAnswersAreCapped) {
  TempDir dir;
  LocalServer server(dir.path());
  if (!server.ok()) GTEST_SKIP() << "python3 could not start the local test server";
  // TMPDIR points into the test directory, so any temporary files the text download creates can be
  // checked for leftovers below.
  testing::ScopedEnv tmp("TMPDIR", dir.path().c_str());
  // 9u << 20 is 9 MiB, sent with its length up front, while /endless streams without a length;
  // both go beyond what http_get accepts here.
  testing::write_text(dir / "feed.json", std::string(9u << 20, ' '));  // announced by its length
  HttpOptions options;
  options.allow_http = true;
  for (const char* path : {"/endless", "/files/feed.json"}) {
    std::string text = "untouched";
    std::string error;
    EXPECT_FALSE(http_get(server.url(path), text, options, &error)) << path;
    EXPECT_EQ(error, "The update server sent more than expected, so the download was stopped.") << path;
    // On refusal, text keeps its earlier contents, so a caller never sees a partial answer.
    EXPECT_EQ(text, "untouched") << path;
  }
  // No file with the talvenmor-http- prefix may remain after either refusal.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("talvenmor-http-")) << "left " << entry.path();

  HttpOptions limited;
  // max_bytes adds "--max-filesize" just before the URL, which stays the last argument.
  limited.max_bytes = 1000;
  std::vector<std::string> args = curl_arguments("https://example.test/x", "o", limited);
  EXPECT_EQ(std::vector<std::string>(args.end() - 3, args.end()),
            (std::vector<std::string>{"--max-filesize", "1000", "https://example.test/x"}));
}

TEST(Fetcher, CurlDiesWithTheProgram) {
  TempDir dir;
  // A stand-in curl that says who it is and then takes its time.
  testing::write_text(dir / "curl", "#!/bin/sh\necho $$ > \"" + (dir / "curl.pid").string() + ".part\"\nmv \"" +
                                        (dir / "curl.pid").string() + ".part\" \"" + (dir / "curl.pid").string() +
                                        "\"\nexec sleep 30\n");
  // The mode makes the script runnable through the PATH lookup, and PATH searches the test
  // directory before the system ones.
  std::filesystem::permissions(dir / "curl", std::filesystem::perms(0755));
  testing::ScopedEnv path("PATH", (dir.path().string() + ":/usr/bin:/bin").c_str());

  // The download runs in a child process so that SIGKILL can end it without giving it any chance
  // to clean up.
  const pid_t program = testing::start_child([&] {
    HttpOptions options;
    std::string error;
    http_download("https://127.0.0.1:1/AppImage", dir / "download", options, &error);
    return 0;
  });
  std::string curl_pid;
  // Polls for up to 500 × 10 ms = 5 s. The script writes to a .part file and renames it, so a read
  // never sees a half-written pid.
  for (int i = 0; i < 500 && curl_pid.empty(); ++i) {
    ::usleep(10000);
    curl_pid = testing::read_text(dir / "curl.pid");
  }
  ASSERT_FALSE(curl_pid.empty()) << "the stand-in curl never started";
  ::kill(program, SIGKILL);
  // wait_child is expected to give -1 for the child that was killed by the signal.
  EXPECT_EQ(testing::wait_child(program), -1);

  // stol ignores the trailing newline that echo wrote.
  const std::string proc = "/proc/" + std::to_string(std::stol(curl_pid)) + "/stat";
  auto alive = [&] {
    const std::string stat = testing::read_text(proc);  // empty once gone
    // The state letter sits two characters after the last ')', which skips any parentheses inside
    // the command name. For "1234 (sleep) S", close is 11 and stat[13] is 'S', so the process
    // counts as alive. A zombie 'Z' counts as gone.
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
  };
  // Gives the orphaned curl up to 3 s to exit.
  for (int i = 0; i < 300 && alive(); ++i) ::usleep(10000);
  EXPECT_FALSE(alive()) << "curl outlived the program that started it";
}

}  // namespace
}  // namespace talvenmor::update
