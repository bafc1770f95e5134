/*
 * Runs blocking HTTP transfers on libcurl in two shapes: a POST that gathers the whole answer in
 * memory, and a GET that hands the status and the body to callbacks as they arrive. Each call
 * builds its own net::Transfer, points libcurl's callbacks at a record on its own stack and reads
 * that record once perform() has returned. What outlives a call is the share handle in the pool,
 * which copies of a client hold together and which libcurl locks through the mutexes beside it.
 */
#include "vastrel/http.h"

#include <algorithm>
#include <array>
#include <mutex>

#include <curl/curl.h>

#include "net/net.h"

namespace tolva::vastrel {
namespace {

// An answer past this is refused rather than held in memory.
constexpr std::size_t kMaxAnswer = 16u << 20;

// libcurl's write callback for post(). A return value below the offered byte count makes libcurl
// fail the transfer, so 0 stops the download before the body passes the limit; a body of exactly
// 16 MiB still fits.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto& answer = *static_cast<HttpAnswer*>(user);
  if (answer.body.size() + size * count > kMaxAnswer) {
    answer.too_large = true;
    return 0;  // ends the transfer
  }
  answer.body.append(data, size * count);
  return size * count;
}

// What one stream() call shares with its callbacks. The pointers borrow the caller's functions,
// which works because stream() returns only after the transfer has ended. `headed` is set before
// `head` is called, so `head` runs at most once; `stopped` marks an end that a callback asked for.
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
  // Lines arrive with their line ending, so a bare ending closes a header block. Once `headed` is
  // set, later header lines such as trailers pass through without a second call of `head`.
  if ((line == "\r\n" || line == "\n") && !s.headed) {
    curl_easy_getinfo(s.handle, CURLINFO_RESPONSE_CODE, &s.status);
    if (s.status >= 100 && s.status < 200) return size * count;  // an interim answer; the real one follows
    s.headed = true;
    if (!(*s.head)(s.status)) {
      s.stopped = true;
      return 0;
    }
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& s = *static_cast<StreamState*>(user);
  // When body bytes come with no finished header block before them, `head` still gets its status
  // ahead of the first piece.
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

// libcurl calls this even while no data moves, which is how a quiet channel can be stopped. An
// empty `going` lets the transfer run on; a non-zero return aborts it.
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
  // One mutex for each kind of shared data, indexed by libcurl's own enum value.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  Pool() {
    if (!share) return;
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock);
    // libcurl keeps this address for the lock callbacks, so the pool must not move; the client's
    // shared_ptr keeps it in place when clients are copied or moved.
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

bool http_ready() { return net::ready(); }

std::expected<HttpAnswer, std::string> HttpClient::post(const std::string& url, const std::string& body,
                                                        const std::vector<std::string>& headers) const {
  net::Transfer t(url, limits_, headers, false, pool_->share);
  if (!t.refusal().empty()) return std::unexpected(t.refusal());
  HttpAnswer answer;
  curl_easy_setopt(t.handle(), CURLOPT_POST, 1L);
  // libcurl keeps this pointer without copying, so `body` has to live until perform() returns. The
  // explicit size lets it hold zero bytes.
  curl_easy_setopt(t.handle(), CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(t.handle(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(t.handle(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(t.handle(), CURLOPT_WRITEDATA, &answer);
  auto failed = t.perform();
  answer.status = t.status();
  // Tested before `failed`, because the abort in collect() also shows up as a failed transfer.
  if (answer.too_large) {
    answer.body.clear();
    return answer;
  }
  if (!failed.empty()) return std::unexpected(failed);
  return answer;
}

std::expected<long, std::string> HttpClient::stream(const std::string& url, const std::vector<std::string>& headers,
                                                    const std::function<bool(long)>& head,
                                                    const std::function<bool(std::string_view)>& piece,
                                                    const std::function<bool()>& going) const {
  net::Transfer t(url, limits_, headers, false, pool_->share);
  if (!t.refusal().empty()) return std::unexpected(t.refusal());
  CURL* handle = t.handle();
  StreamState s{handle, &head, &piece, &going};
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &s);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &s);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &s);
  // Progress callbacks are off by default in libcurl; without this line `going` would not be
  // asked.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  auto failed = t.perform();
  // Once the answer has begun, a broken body is the end of the answer, not a failure to send.
  if (!failed.empty() && !s.stopped && !s.headed) return std::unexpected(failed);
  // Without a call of `head`, for instance when `going` ended the wait first, the status comes
  // from the transfer itself.
  if (!s.headed) s.status = t.status();
  return s.status;
}

}  // namespace tolva::vastrel
