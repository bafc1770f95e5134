/*
 * Checks an address with curl's own URL parser and builds a transfer from the result of that
 * check. parse_allowed serves both the yes-or-no question and the Transfer constructor, which
 * keeps the parsed address and gives it to curl. A constructor that can't finish records a refusal
 * instead of throwing, and perform then returns that text without running anything. The handle
 * borrows the address, the header list and the error buffer, so all three have to live as long as
 * it does.
 */
#include "net/net.h"

#include <algorithm>
#include <memory>

namespace tolva::net {
namespace {

// What curl allocates goes back through curl's own functions, not through delete.
struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct TextFree {
  void operator()(char* s) const { curl_free(s); }
};

// Null when the address lacks the part or curl can't deliver it.
std::unique_ptr<char, TextFree> part(CURLU* u, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(u, which, &text, 0) != CURLUE_OK) return nullptr;
  return std::unique_ptr<char, TextFree>(text);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // Setting bit 0x20 folds ASCII letters: "L" is 0x4C and becomes 0x6C, "l". Digits, dots and
  // colons already have the bit.
  return std::ranges::equal(a, b, [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

// The parsed address when the rule lets it through.
std::unique_ptr<CURLU, UrlFree> parse_allowed(std::string_view url) {
  // c_str() would end at the first NUL, so curl would judge a shorter address than the one passed
  // in.
  if (url.find('\0') != std::string_view::npos) return nullptr;
  std::unique_ptr<CURLU, UrlFree> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return nullptr;
  auto scheme = part(u.get(), CURLUPART_SCHEME);
  auto host = part(u.get(), CURLUPART_HOST);
  if (!scheme || !host || !*host.get()) return nullptr;
  std::string_view s = scheme.get(), h = host.get();
  if (s == "https") return u;
  if (s != "http") return nullptr;
  for (std::string_view loopback : {"127.0.0.1", "[::1]", "localhost"})
    if (equals_ignoring_case(h, loopback)) return u;
  return nullptr;
}

}  // namespace

bool secure_or_loopback(std::string_view url) { return parse_allowed(url) != nullptr; }

bool ready() {
  // The static is initialised once, even with several threads calling; a failure is remembered and
  // not tried again.
  static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return done;
}

Transfer::Transfer(std::string_view url, const Limits& limits, const std::vector<std::string>& headers,
                   bool follow_redirects, CURLSH* share) {
  auto parsed = parse_allowed(url);
  if (!parsed) {
    refusal_ = "not an https or loopback address: " + std::string(url);
    return;
  }
  // The order matters: no handle is created unless the global set-up succeeded.
  if (!ready() || !(handle_ = curl_easy_init())) {
    refusal_ = "the HTTP client could not be set up";
    return;
  }
  // Ownership moves to the member because curl keeps the pointer and reads the address when the
  // transfer runs.
  url_ = parsed.release();
  // curl connects to the address exactly as it was checked, not to its own reading of the text.
  curl_easy_setopt(handle_, CURLOPT_CURLU, url_);
  if (share) curl_easy_setopt(handle_, CURLOPT_SHARE, share);
  // curl writes into this member during the transfer, one reason the class can't be copied.
  curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_);
  // Plain http has to be allowed for loopback addresses; parse_allowed has already turned away
  // other http hosts.
  curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
  if (follow_redirects) {
    curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 1L);
    // The address check covers only the first request, so redirects get a stricter rule of their
    // own.
    curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, 5L);
  }
  // Keeps curl from using signals for its timeouts, which would affect the whole process.
  curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
  if (limits.total.count()) curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  if (limits.connect.count())
    curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  if (limits.idle.count()) {
    // Less than one byte a second for the whole idle time ends the transfer.
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // curl counts this in whole seconds, and 0 would switch the check off: 1500 ms becomes 1, and
    // 400 ms is raised from 0 to 1.
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::max<long long>(1, limits.idle.count() / 1000)));
  }
  // curl's own "Accept" and "Expect" would be headers nobody asked for.
  std::vector<std::string> all = headers;
  // A name with nothing after the colon tells curl to leave out its own header.
  all.push_back("Accept:");
  all.push_back("Expect:");
  for (const auto& h : all) {
    auto* grown = curl_slist_append(headers_, h.c_str());
    // On failure the old list is still intact and still in headers_, so the destructor frees it.
    if (!grown) {
      refusal_ = "the HTTP client could not be set up";
      return;
    }
    headers_ = grown;
  }
  curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
}

// The handle goes first, since it still refers to the list and the address. Members never set are
// null, as after a refusal.
Transfer::~Transfer() {
  if (handle_) curl_easy_cleanup(handle_);
  curl_slist_free_all(headers_);
  if (url_) curl_url_cleanup(url_);
}

std::string Transfer::perform() {
  if (!refusal_.empty()) return refusal_;
  // Cleared so that a message from an earlier run isn't reported again.
  error_[0] = '\0';
  CURLcode code = curl_easy_perform(handle_);
  // Success means the transfer completed; an answer such as 404 also ends here, so callers look at
  // status() as well.
  if (code == CURLE_OK) return {};
  return error_[0] ? std::string(error_) : std::string(curl_easy_strerror(code));
}

// Stays 0 without a handle or before any response has arrived.
long Transfer::status() const {
  long status = 0;
  if (handle_) curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

}  // namespace tolva::net
