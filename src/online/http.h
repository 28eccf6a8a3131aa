// Asynchronous HTTP client for the achievements service. libcurl is loaded at
// run time; callbacks are delivered on the thread that calls pump().
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace talvenmor::http {

struct Response {
  int status = 0;     // final HTTP status; 0 when no response was received
  std::string body;   // empty when no response was received
  std::string error;  // empty on a completed transfer (whatever the status)
};

using Callback = std::function<void(Response)>;

// The most an answer may hold after its content decoding: far above any
// answer of the service, low enough that a hostile one (or a compressed
// bomb) cannot exhaust memory. Pictures are capped lower by their caller.
inline constexpr std::size_t kMaxAnswerBytes = 4u << 20;
// Redirects followed per request; each only to https (or to plain http on
// this machine's loopback address, which the local test servers use).
inline constexpr long kMaxRedirects = 3;

// Queues a GET (empty body) or a POST of exactly `body`. The callback runs
// from a later pump(), never from inside request(). A longer answer than
// `max_bytes` ends the transfer with an error.
void request(std::string url, std::string body, std::string content_type, Callback done,
             std::size_t max_bytes = kMaxAnswerBytes);

// "http://" is only trusted for this machine's loopback address.
bool loopback_http(std::string_view url);
// True when a redirect to `url` may be followed: https, or loopback http.
bool redirect_allowed(std::string_view url);

// Delivers the callbacks of every finished request, in finishing order.
void pump();

// Requests whose callback has not been delivered yet.
int pending();

// Loads libcurl on first use; true when it is usable.
bool available();
// "libcurl" or "none".
std::string backend_name();

void set_user_agent(std::string user_agent);

// Replaces the library names tried when libcurl is loaded. Only for tests, and
// only effective before the first load.
void set_library_names_for_testing(std::vector<std::string> names);

}  // namespace talvenmor::http
