// Asynchronous HTTP client for the achievements service. libcurl is loaded at
// run time; callbacks are delivered on the thread that calls pump().
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace talvenmor::http {

struct Response {
  int status = 0;     // final HTTP status; 0 when no response was received
  std::string body;   // empty when no response was received
  std::string error;  // empty on a completed transfer (whatever the status)
};

using Callback = std::function<void(Response)>;

// Queues a GET (empty body) or a POST of exactly `body`. The callback runs
// from a later pump(), never from inside request().
void request(std::string url, std::string body, std::string content_type, Callback done);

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
