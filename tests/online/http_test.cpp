#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "online/http.h"
#include "online/local_server.h"

namespace talvenmor {
namespace {

using testing::LocalServer;
using testing::TempDir;

// Pumps until `done` holds or ten seconds pass.
template <typename Pred>
bool pump_until(Pred done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    http::pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Runs one request to completion.
http::Response fetch(const std::string& url, const std::string& body = "", const std::string& type = "",
                     std::size_t max_bytes = http::kMaxAnswerBytes) {
  http::Response result;
  bool done = false;
  http::request(
      url, body, type,
      [&](http::Response r) {
        result = std::move(r);
        done = true;
      },
      max_bytes);
  EXPECT_TRUE(pump_until([&] { return done; })) << url;
  return result;
}

class HttpTransport : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!http::available()) GTEST_SKIP() << "libcurl is not installed on this machine";
    server_ = std::make_unique<LocalServer>(dir_.path());
    if (!server_->ok()) GTEST_SKIP() << "python3 could not start the local test server";
    testing::write_text(dir_ / "data.bin", std::string(4096, 'd'));
  }
  TempDir dir_;
  std::unique_ptr<LocalServer> server_;
};

TEST_F(HttpTransport, LoadsLibcurl) { EXPECT_EQ(http::backend_name(), "libcurl"); }

TEST_F(HttpTransport, GetAndPostSendWhatWasAsked) {
  http::set_user_agent("TalvenmorTest/1");
  http::Response get = fetch(server_->url("/echo"), "", "application/json");
  EXPECT_EQ(get.status, 200);
  EXPECT_EQ(get.error, "");
  EXPECT_EQ(get.body, "method=GET\ncontent-type=\nuser-agent=TalvenmorTest/1\nbody=");

  const std::string payload("r=login&u=me\0&p=x", 17);  // exact bytes, NUL included
  http::Response post = fetch(server_->url("/echo"), payload, "application/x-www-form-urlencoded");
  EXPECT_EQ(post.status, 200);
  EXPECT_EQ(post.body, "method=POST\ncontent-type=application/x-www-form-urlencoded\nuser-agent=TalvenmorTest/1\nbody=" +
                           payload);

  http::set_user_agent("Talvenmor");
}

TEST_F(HttpTransport, AnyStatusIsACompletedTransfer) {
  struct Case {
    std::string path;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"/status/404", 404, "status 404"},
      {"/status/500", 500, "status 500"},
      {"/redirect/files/data.bin", 200, std::string(4096, 'd')},
  };
  for (const Case& c : cases) {
    http::Response r = fetch(server_->url(c.path));
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
    EXPECT_EQ(r.error, "") << c.path;
  }
}

TEST_F(HttpTransport, FailedTransfersCarryNoBody) {
  http::Response cut = fetch(server_->url("/cut/data.bin"));
  EXPECT_EQ(cut.status, 0);
  EXPECT_EQ(cut.body, "");  // the half that arrived is discarded
  EXPECT_TRUE(cut.error.starts_with("Could not reach the server (")) << cut.error;
  EXPECT_TRUE(cut.error.ends_with(")")) << cut.error;

  http::Response refused = fetch("http://127.0.0.1:1/");
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(refused.body, "");
  EXPECT_TRUE(refused.error.starts_with("Could not reach the server (")) << refused.error;
}

// What an answer may hold is capped after content decoding: a long answer,
// one that announces its length and a small compressed bomb all end in an
// error without the body, and memory stays bounded.
TEST_F(HttpTransport, AnswersLargerThanTheLimitAreRefused) {
  struct Case {
    const char* name;
    std::string path;
    std::size_t limit;
  };
  testing::write_text(dir_ / "big.bin", std::string(2u << 20, 'b'));
  const Case cases[] = {
      {"no length given", "/endless?mb=16", http::kMaxAnswerBytes},
      {"length announced", "/files/big.bin", 1u << 20},
      {"gzip bomb", "/gzip?mb=64", http::kMaxAnswerBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http::Response r = fetch(server_->url(c.path), "", "", c.limit);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(r.error, "The server's answer was larger than " + std::to_string(c.limit >> 20) + " MiB");
  }
  // Within the limit the answer arrives decoded.
  http::Response small = fetch(server_->url("/gzip?mb=2"));
  EXPECT_EQ(small.status, 200);
  EXPECT_EQ(small.body, std::string(2u << 20, '\0'));
}

TEST_F(HttpTransport, RedirectsAreFollowedOnlyAFewHopsAndOnlyToHttps) {
  http::Response two = fetch(server_->url("/redirect/redirect/status/200"));
  EXPECT_EQ(two.status, 200);
  EXPECT_EQ(two.body, "status 200");

  http::Response four = fetch(server_->url("/redirect/redirect/redirect/redirect/status/200"));
  EXPECT_EQ(four.status, 0);
  EXPECT_EQ(four.error, "Could not reach the server (too many redirects)");

  // Another scheme, even on this machine, is not followed (nothing listens there).
  http::Response ftp = fetch(server_->url("/goto?url=ftp://127.0.0.1:1/file"));
  EXPECT_EQ(ftp.status, 0);
  EXPECT_EQ(ftp.error, "Could not reach the server (it redirected to an address that is not https)");
}

TEST(HttpRedirects, OnlyHttpsOrThisMachinesPlainHttp) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://retroachievements.org/dorequest.php", true},
      {"http://127.0.0.1:8080/x", true},
      {"http://localhost/x", true},
      {"http://retroachievements.org/", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://localhost.example.com/", false},
      {"ftp://127.0.0.1/", false},
      {"file:///etc/passwd", false},
      {"HTTPS://", false},
  };
  for (const Case& c : cases) EXPECT_EQ(http::redirect_allowed(c.url), c.allowed) << c.url;
}

TEST_F(HttpTransport, RequestsFromCallbacksWaitForALaterPump) {
  std::vector<std::string> order;
  http::request(server_->url("/status/204"), "", "", nullptr);  // no callback: still counted
  http::request(server_->url("/status/200"), "", "", [&](http::Response r) {
    order.push_back("first " + std::to_string(r.status));
    http::request(server_->url("/status/201"), "", "", [&](http::Response r2) {
      order.push_back("second " + std::to_string(r2.status));
    });
    // Let the chained transfer finish while this pump is still delivering.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  });
  EXPECT_EQ(http::pending(), 2);
  EXPECT_TRUE(order.empty()) << "never called from inside request";

  // Pump one call at a time: the chained request cannot finish in the pump
  // that queued it.
  ASSERT_TRUE(pump_until([&] { return !order.empty(); }));
  EXPECT_EQ(order, std::vector<std::string>{"first 200"});
  EXPECT_GE(http::pending(), 1);
  ASSERT_TRUE(pump_until([&] { return http::pending() == 0; }));
  EXPECT_EQ(order, (std::vector<std::string>{"first 200", "second 201"}));
}

TEST_F(HttpTransport, AtMostThreeTransfersAtOnce) {
  int delivered = 0;
  for (int i = 0; i < 5; ++i)
    http::request(server_->url("/hold?ms=600"), "", "", [&](http::Response r) {
      EXPECT_EQ(r.status, 200);
      ++delivered;
    });
  ASSERT_TRUE(pump_until([&] { return delivered == 5; }));
  http::Response stats = fetch(server_->url("/stats"));
  int held = std::atoi(stats.body.c_str() + std::string("max_held=").size());
  // Five jobs at once use all three workers, never more.
  EXPECT_EQ(held, 3);
}

// Without a usable library every request fails on the next pump. The library
// is loaded once per process, so the checks run in child processes of this
// test program, each with its own list of library names.
TEST(HttpWithoutLibrary, RequestsFailOnTheNextPump) {
  if (const char* names = std::getenv("TALVENMOR_TEST_CURL_NAMES")) {
    std::vector<std::string> list;
    std::stringstream in(names);
    for (std::string name; std::getline(in, name, ':');) list.push_back(name);
    http::set_library_names_for_testing(list);

    EXPECT_FALSE(http::available());
    EXPECT_EQ(http::backend_name(), "none");
    std::vector<http::Response> got;
    http::request("http://127.0.0.1:1/", "", "", [&](http::Response r) { got.push_back(std::move(r)); });
    http::request("http://127.0.0.1:1/", "x", "text/plain", nullptr);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(http::pending(), 2);
    http::pump();
    EXPECT_EQ(http::pending(), 0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].status, 0);
    EXPECT_EQ(got[0].body, "");
    EXPECT_EQ(got[0].error, "No network library was found on this system");
    return;
  }
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  // No library at all; and a library that opens but is not libcurl, which
  // decides even though a working libcurl comes next.
  for (const char* names : {"/nonexistent/libcurl.so.4:libcurl-missing.so", "libz.so.1:libcurl.so.4"}) {
    std::string command = std::string("TALVENMOR_TEST_CURL_NAMES='") + names + "' '" + self +
                          "' --gtest_filter=HttpWithoutLibrary.RequestsFailOnTheNextPump > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "child with library names " << names;
  }
}

}  // namespace
}  // namespace talvenmor
