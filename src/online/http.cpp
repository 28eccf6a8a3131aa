/*
 * Sends HTTP requests through libcurl, loaded with dlopen on first use, on up to three detached
 * worker threads. request puts a Job on a shared queue and starts a worker when none is free. A
 * worker performs the job, following redirects itself, and moves it to a finished list. pump,
 * called from the owner's loop, takes that list and runs each callback on the calling thread. All
 * shared state sits in one HttpState guarded by its mutex, where outstanding counts each job from
 * request until its callback has run.
 */
#include "online/http.h"

#include <dlfcn.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace talvenmor::http {

namespace {

// The few libcurl types and constants used here; their ABI values are fixed
// by libcurl's documentation, so no curl headers are needed to build.
struct CurlHandle;
struct CurlSlist;
using CurlCode = int;

constexpr long kCurlGlobalAll = 3;
constexpr int kOptWriteData = 10001;
constexpr int kOptUrl = 10002;
constexpr int kOptPostFields = 10015;
constexpr int kOptUserAgent = 10018;
constexpr int kOptHttpHeader = 10023;
constexpr int kOptWriteFunction = 20011;
constexpr int kOptTimeout = 13;
constexpr int kOptFollowLocation = 52;
constexpr int kOptPostFieldSize = 60;
constexpr int kOptConnectTimeout = 78;
constexpr int kOptHttpGet = 80;
constexpr int kOptMaxFileSizeLarge = 30117;
constexpr int kOptNoSignal = 99;
constexpr int kOptAcceptEncoding = 10102;
constexpr int kInfoResponseCode = 0x200002;
constexpr int kInfoRedirectUrl = 0x100000 + 31;
constexpr CurlCode kCurlFileSizeExceeded = 63;

// loaded is true only when every function pointer below was found.
struct CurlApi {
  bool loaded = false;
  CurlCode (*global_init)(long) = nullptr;
  CurlHandle* (*easy_init)() = nullptr;
  CurlCode (*easy_setopt)(CurlHandle*, int, ...) = nullptr;
  CurlCode (*easy_perform)(CurlHandle*) = nullptr;
  CurlCode (*easy_getinfo)(CurlHandle*, int, ...) = nullptr;
  void (*easy_cleanup)(CurlHandle*) = nullptr;
  const char* (*easy_strerror)(CurlCode) = nullptr;
  CurlSlist* (*slist_append)(CurlSlist*, const char*) = nullptr;
  void (*slist_free_all)(CurlSlist*) = nullptr;
};

constexpr const char* kNoLibrary = "No network library was found on this system";
constexpr const char* kNoThread = "Could not start a network request";

struct Job {
  std::string url;
  std::string body;
  std::string content_type;
  Callback done;
  std::size_t max_bytes = kMaxAnswerBytes;
  // Set by on_write when the answer outgrew max_bytes, to pick the error message.
  bool too_large = false;
  // Stays 0 when the transfer failed; error then holds the reason.
  int status = 0;
  std::string response;
  std::string error;
};

struct HttpState {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> queue;
  std::vector<Job> finished;
  std::string user_agent = "Talvenmor";
  // Threads started; they never end, so this only goes down when starting one fails.
  int workers = 0;
  int idle_workers = 0;
  // Jobs from request until pump has handed them to their callback.
  int outstanding = 0;
};

constexpr int kMaxWorkers = 3;

// Tried in order; set_library_names_for_testing replaces the list, which matters only before the
// first load.
std::vector<std::string> g_library_names = {"libcurl.so.4", "libcurl-gnutls.so.4", "libcurl.so"};

HttpState& state() {
  static HttpState* instance = new HttpState();  // never destroyed: workers outlive main
  return *instance;
}

template <typename Fn>
bool resolve(void* library, const char* name, Fn& slot) {
  // The slot is set even when the symbol is missing, to null.
  slot = reinterpret_cast<Fn>(dlsym(library, name));
  return slot != nullptr;
}

void load_into(CurlApi& api) {
  // Starts from empty, so a failed load leaves loaded false and every pointer null.
  api = CurlApi{};
  for (const std::string& name : g_library_names) {
    void* library = dlopen(name.c_str(), RTLD_NOW);
    if (!library) continue;
    // The first library that opens decides; it stays open either way.
    bool all = resolve(library, "curl_global_init", api.global_init) &&
               resolve(library, "curl_easy_init", api.easy_init) &&
               resolve(library, "curl_easy_setopt", api.easy_setopt) &&
               resolve(library, "curl_easy_perform", api.easy_perform) &&
               resolve(library, "curl_easy_getinfo", api.easy_getinfo) &&
               resolve(library, "curl_easy_cleanup", api.easy_cleanup) &&
               resolve(library, "curl_easy_strerror", api.easy_strerror) &&
               resolve(library, "curl_slist_append", api.slist_append) &&
               resolve(library, "curl_slist_free_all", api.slist_free_all);
    if (all) {
      api.loaded = true;
      // Runs once per process, since curl() loads only once.
      api.global_init(kCurlGlobalAll);
    }
    return;
  }
}

const CurlApi& curl() {
  static CurlApi api;
  static std::once_flag once;
  // call_once makes the first caller load the library and any other caller wait for it.
  std::call_once(once, [] { load_into(api); });
  return api;
}

size_t on_write(char* data, size_t size, size_t count, void* userdata) {
  Job& job = *static_cast<Job*>(userdata);
  const size_t bytes = size * count;
  // The data arrives decoded, so this also stops a small compressed answer
  // that unpacks to gigabytes.
  if (bytes > job.max_bytes - std::min(job.max_bytes, job.response.size())) {
    job.too_large = true;
    return 0;  // ends the transfer with a write error
  }
  job.response.append(data, bytes);
  return bytes;
}

std::string size_text(std::size_t bytes) {
  // Rounds down: 8388608 gives "8 MiB" and 65536 gives "64 KiB".
  return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes >> 10) + " KiB";
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One transfer of `url`; false when it failed (`job.error` says why).
// Redirects are not followed here: the caller checks where they lead.
bool transfer(const CurlApi& api, Job& job, const std::string& url, bool post, const std::string& user_agent,
              long& status, std::string& location) {
  // A fresh handle for each hop, cleaned up below on every path.
  CurlHandle* handle = api.easy_init();
  if (!handle) {
    job.error = kNoThread;
    return false;
  }
  // Each hop starts empty, so a redirect's body is neither kept nor counted against max_bytes.
  job.response.clear();
  api.easy_setopt(handle, kOptUrl, url.c_str());
  api.easy_setopt(handle, kOptUserAgent, user_agent.c_str());
  api.easy_setopt(handle, kOptWriteFunction, &on_write);
  api.easy_setopt(handle, kOptWriteData, static_cast<void*>(&job));
  api.easy_setopt(handle, kOptFollowLocation, 0L);
  // Keeps libcurl from using signals for timeouts, which matters on worker threads.
  api.easy_setopt(handle, kOptNoSignal, 1L);
  api.easy_setopt(handle, kOptConnectTimeout, 10L);
  api.easy_setopt(handle, kOptTimeout, 30L);
  // An empty encoding list asks for every encoding libcurl can decode.
  api.easy_setopt(handle, kOptAcceptEncoding, "");
  // An announced length above the limit is refused before anything arrives.
  api.easy_setopt(handle, kOptMaxFileSizeLarge, static_cast<std::int64_t>(job.max_bytes));
  CurlSlist* headers = nullptr;
  if (post) {
    // libcurl does not copy this body, so job.body must outlive easy_perform, which it does here.
    api.easy_setopt(handle, kOptPostFields, job.body.data());
    api.easy_setopt(handle, kOptPostFieldSize, static_cast<long>(job.body.size()));
    if (!job.content_type.empty()) {
      std::string line = "Content-Type: " + job.content_type;
      headers = api.slist_append(nullptr, line.c_str());
      api.easy_setopt(handle, kOptHttpHeader, headers);
    }
  } else {
    api.easy_setopt(handle, kOptHttpGet, 1L);
  }
  const CurlCode code = api.easy_perform(handle);
  bool ok = code == 0;
  if (!ok) {
    const char* text = api.easy_strerror(code);
    job.error = job.too_large || code == kCurlFileSizeExceeded
                    ? "The server's answer was larger than " + size_text(job.max_bytes)
                    : std::string("Could not reach the server (") + (text ? text : "") + ")";
    job.response.clear();
  } else {
    status = 0;
    api.easy_getinfo(handle, kInfoResponseCode, &status);
    const char* next = nullptr;
    // The string belongs to the handle, so it is copied into location before easy_cleanup.
    api.easy_getinfo(handle, kInfoRedirectUrl, &next);
    location = next ? next : "";
  }
  if (headers) api.slist_free_all(headers);
  api.easy_cleanup(handle);
  return ok;
}

void perform(const CurlApi& api, Job& job, const std::string& user_agent) {
  std::string url = job.url;
  // A non-empty body means POST; an empty one is sent as GET.
  bool post = !job.body.empty();
  // hops counts the redirects already followed; a redirect that arrives after kMaxRedirects of
  // them fails.
  for (long hops = 0;; ++hops) {
    long status = 0;
    std::string location;
    if (!transfer(api, job, url, post, user_agent, status, location)) return;
    // A redirect status without a location is returned as an ordinary answer.
    if (!is_redirect(status) || location.empty()) {
      job.status = static_cast<int>(status);
      return;
    }
    if (hops == kMaxRedirects || !redirect_allowed(location)) {
      job.error = hops == kMaxRedirects ? "Could not reach the server (too many redirects)"
                                        : "Could not reach the server (it redirected to an address that is not https)";
      job.response.clear();
      return;
    }
    // As browsers do: 307 and 308 repeat the request, the others fetch the new place.
    if (status != 307 && status != 308) post = false;
    url = std::move(location);
  }
}

void worker_loop() {
  HttpState& s = state();
  const CurlApi& api = curl();
  std::unique_lock<std::mutex> lock(s.mutex);
  for (;;) {
    // Counted as idle before waiting, so request sees this worker as free.
    ++s.idle_workers;
    s.wake.wait(lock, [&] { return !s.queue.empty(); });
    --s.idle_workers;
    Job job = std::move(s.queue.front());
    s.queue.pop_front();
    // Copied under the lock, so a later set_user_agent applies to the next job, not this one.
    std::string user_agent = s.user_agent;
    // Unlocked during the transfer, so other workers and callers are not held up.
    lock.unlock();
    perform(api, job, user_agent);
    lock.lock();
    s.finished.push_back(std::move(job));
  }
}

}  // namespace

bool loopback_http(std::string_view url) {
  for (std::string_view prefix : {"http://127.0.0.1", "http://localhost"}) {
    if (!url.starts_with(prefix)) continue;
    if (url.size() == prefix.size()) return true;
    const char next = url[prefix.size()];
    if (next == ':' || next == '/') return true;
  }
  return false;
}

bool redirect_allowed(std::string_view url) { return url.starts_with("https://") || loopback_http(url); }

void request(std::string url, std::string body, std::string content_type, Callback done, std::size_t max_bytes) {
  Job job;
  job.url = std::move(url);
  job.body = std::move(body);
  job.content_type = std::move(content_type);
  job.done = std::move(done);
  job.max_bytes = max_bytes;
  HttpState& s = state();
  // Without the library the job fails at once but still goes through finished, so its callback
  // runs in the next pump, never inside request.
  if (!curl().loaded) {
    job.error = kNoLibrary;
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.outstanding;
    s.finished.push_back(std::move(job));
    return;
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.outstanding;
  s.queue.push_back(std::move(job));
  // Idle workers only count while there are more of them than waiting jobs:
  // an idle worker has not taken its job until it wakes up.
  if (static_cast<int>(s.queue.size()) > s.idle_workers && s.workers < kMaxWorkers) {
    ++s.workers;
    try {
      std::thread(worker_loop).detach();
    } catch (const std::system_error&) {
      // Out of threads: the running workers take the queue; with none, it fails.
      if (--s.workers == 0) {
        for (Job& waiting : s.queue) {
          waiting.error = kNoThread;
          s.finished.push_back(std::move(waiting));
        }
        s.queue.clear();
      }
    }
  }
  s.wake.notify_one();
}

void pump() {
  HttpState& s = state();
  std::vector<Job> taken;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Taken in one swap so that callbacks run without the lock; a callback may call request, which
    // takes it.
    taken.swap(s.finished);
  }
  for (Job& job : taken) {
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      // Lowered just before each callback, so pending() called inside it no longer counts that
      // job.
      --s.outstanding;
    }
    if (job.done) job.done(Response{job.status, std::move(job.response), std::move(job.error)});
  }
}

int pending() {
  HttpState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.outstanding;
}

bool available() { return curl().loaded; }

std::string backend_name() { return curl().loaded ? "libcurl" : "none"; }

void set_user_agent(std::string user_agent) {
  HttpState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.user_agent = std::move(user_agent);
}

// Takes effect only before the first call that loads the library, since the library loads once.
void set_library_names_for_testing(std::vector<std::string> names) { g_library_names = std::move(names); }

}  // namespace talvenmor::http
