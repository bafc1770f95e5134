/*
 * Makes blocking POSTs and streamed GETs with libcurl. Both build a fresh Easy, let `prepare` set
 * the common options and attach the client's Pool, through which connections, DNS entries and TLS
 * sessions are reused. `post` gathers the whole body in memory, while `stream` passes the status
 * to `head` and then the body to `piece` as it arrives, through curl callbacks that share one
 * StreamState. An HTTP error status is an ordinary answer; the error text is for transfers that
 * failed.
 */
#include "vastrel/http.h"

#include <algorithm>
#include <array>
#include <mutex>

#include <curl/curl.h>

namespace tolva::vastrel {
namespace {

// Owns what one request needs from curl. The handle points into `headers` and `error`, so all
// three must last until the transfer is over.
struct Easy {
  CURL* handle = curl_easy_init();
  curl_slist* headers = nullptr;
  char error[CURL_ERROR_SIZE] = {};
  ~Easy() {
    curl_slist_free_all(headers);
    if (handle) curl_easy_cleanup(handle);
  }
};

// Sets what both kinds of request share; false when curl refuses.
bool prepare(Easy& e, const std::string& url, const std::vector<std::string>& headers, const HttpLimits& limits,
             CURLSH* share) {
  if (!e.handle) return false;
  // Without a share, the request still works but reuses nothing from other requests.
  if (share) curl_easy_setopt(e.handle, CURLOPT_SHARE, share);
  curl_easy_setopt(e.handle, CURLOPT_ERRORBUFFER, e.error);
  curl_easy_setopt(e.handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e.handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps curl from using signals for its timeouts, which would affect the whole process when
  // requests run on several threads.
  curl_easy_setopt(e.handle, CURLOPT_NOSIGNAL, 1L);
  // A limit of zero leaves curl's own default in place.
  if (limits.total.count()) curl_easy_setopt(e.handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  if (limits.connect.count())
    curl_easy_setopt(e.handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  if (limits.idle.count()) {
    // Less than one byte a second for the whole idle time ends the transfer.
    curl_easy_setopt(e.handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // The option takes whole seconds and zero would switch the check off, so 400 ms becomes 1
    // second and 2500 ms becomes 2.
    curl_easy_setopt(e.handle, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::max<long long>(1, limits.idle.count() / 1000)));
  }
  // curl's own "Accept" and "Expect" would be headers the service never asked for.
  std::vector<std::string> all = headers;
  // A name with nothing after the colon tells curl to leave that header out.
  all.push_back("Accept:");
  all.push_back("Expect:");
  for (const auto& h : all) {
    // On failure the old list is still intact in `e.headers`, and the destructor frees it.
    auto* grown = curl_slist_append(e.headers, h.c_str());
    if (!grown) return false;
    e.headers = grown;
  }
  curl_easy_setopt(e.handle, CURLOPT_HTTPHEADER, e.headers);
  return true;
}

// The buffer holds the more detailed text but may stay empty, and then the code's general
// description is used.
std::string failure(const Easy& e, CURLcode code) {
  if (e.error[0]) return e.error;
  return curl_easy_strerror(code);
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Borrows the callbacks and the handle for a single transfer. `headed` means that `head` has had
// its turn, and `stopped` that our side ended the transfer, which tells a wanted end from a
// network failure.
struct StreamState {
  CURL* handle;
  const std::function<bool(long)>* head;
  const std::function<bool(std::string_view)>* piece;
  const std::function<bool()>* going;
  bool headed = false;
  bool stopped = false;
  long status = 0;
};

// Called for each header line; the empty line ends the block.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& s = *static_cast<StreamState*>(user);
  std::string_view line(data, size * count);
  if ((line == "\r\n" || line == "\n") && !s.headed) {
    curl_easy_getinfo(s.handle, CURLINFO_RESPONSE_CODE, &s.status);
    // With 100 and then 200, the first empty line returns here and the second one calls `head`,
    // which therefore sees only 200.
    if (s.status >= 100 && s.status < 200) return size * count;  // an interim answer; the real one follows
    s.headed = true;
    if (!(*s.head)(s.status)) {
      s.stopped = true;
      // Taking fewer bytes than offered makes curl abort the transfer.
      return 0;
    }
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& s = *static_cast<StreamState*>(user);
  // Ensures that `head` runs before the first piece even if no end of a header block was seen.
  if (!s.headed) {
    s.headed = true;
    curl_easy_getinfo(s.handle, CURLINFO_RESPONSE_CODE, &s.status);
    if (!(*s.head)(s.status)) {
      s.stopped = true;
      return 0;
    }
  }
  if (!(*s.piece)(std::string_view(data, size * count))) {
    s.stopped = true;
    return 0;
  }
  return size * count;
}

// curl also calls this while no data arrives, so a silent stream can be ended. An empty `going`
// means never stop; a nonzero return aborts.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& s = *static_cast<StreamState*>(user);
  if (!*s.going || (*s.going)()) return 0;
  s.stopped = true;
  return 1;
}

}  // namespace

// The connection cache, DNS cache and TLS sessions that a client's requests share.
struct HttpClient::Pool {
  CURLSH* share = curl_share_init();
  // One mutex for each kind of shared data, indexed by curl's own enum, so work on DNS entries
  // does not hold up work on connections.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  Pool() {
    if (!share) return;
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock);
    // The lock callbacks get this address back, so the Pool must stay where it was built.
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~Pool() {
    if (share) curl_share_cleanup(share);
  }
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Pool*>(user)->locks[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Pool*>(user)->locks[static_cast<std::size_t>(data)].unlock();
  }
};

HttpClient::HttpClient(HttpLimits limits) : limits_(limits), pool_(std::make_shared<Pool>()) {}

bool http_ready() {
  // Initialization runs once, on the first call; later calls repeat its result, even a failure.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

std::expected<HttpAnswer, std::string> HttpClient::post(const std::string& url, const std::string& body,
                                                        const std::vector<std::string>& headers) const {
  Easy e;
  if (!prepare(e, url, headers, limits_, pool_->share)) return std::unexpected("the HTTP client could not be set up");
  HttpAnswer answer;
  curl_easy_setopt(e.handle, CURLOPT_POST, 1L);
  // curl does not copy the body, so it must last through the perform call. The explicit size lets
  // it contain zero bytes.
  curl_easy_setopt(e.handle, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(e.handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(e.handle, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(e.handle, CURLOPT_WRITEDATA, &answer.body);
  if (auto code = curl_easy_perform(e.handle); code != CURLE_OK) return std::unexpected(failure(e, code));
  curl_easy_getinfo(e.handle, CURLINFO_RESPONSE_CODE, &answer.status);
  return answer;
}

std::expected<long, std::string> HttpClient::stream(const std::string& url, const std::vector<std::string>& headers,
                                                    const std::function<bool(long)>& head,
                                                    const std::function<bool(std::string_view)>& piece,
                                                    const std::function<bool()>& going) const {
  Easy e;
  if (!prepare(e, url, headers, limits_, pool_->share)) return std::unexpected("the HTTP client could not be set up");
  StreamState s{e.handle, &head, &piece, &going};
  curl_easy_setopt(e.handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(e.handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e.handle, CURLOPT_HEADERDATA, &s);
  curl_easy_setopt(e.handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e.handle, CURLOPT_WRITEDATA, &s);
  curl_easy_setopt(e.handle, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(e.handle, CURLOPT_XFERINFODATA, &s);
  curl_easy_setopt(e.handle, CURLOPT_NOPROGRESS, 0L);
  auto code = curl_easy_perform(e.handle);
  // Once the answer has begun, a broken body is the end of the answer, not a failure to send.
  if (code != CURLE_OK && !s.stopped && !s.headed) return std::unexpected(failure(e, code));
  // Stopped by `going` before any answer: the status is whatever curl has so far, 0 if none.
  if (!s.headed) curl_easy_getinfo(e.handle, CURLINFO_RESPONSE_CODE, &s.status);
  return s.status;
}

}  // namespace tolva::vastrel
