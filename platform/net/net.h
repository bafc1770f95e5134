// The launcher's two HTTP clients (the online service and the updater) meet
// here: which addresses they may use, and how a libcurl transfer is set up.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <curl/curl.h>

namespace tolva::net {

// An https address, or an http one on this machine's loopback (127.0.0.1,
// [::1], localhost): anything else would send tokens and signatures in the
// clear. The address is parsed as curl parses it, user-info part and all.
bool secure_or_loopback(std::string_view url);

struct Limits {
  std::chrono::milliseconds total{0};    // whole request; 0 for none
  std::chrono::milliseconds connect{0};  // 0 for curl's own
  std::chrono::milliseconds idle{0};     // longest wait for body bytes; 0 for none
};

// The process-wide TLS and transfer set-up; true when it is ready. Runs once.
bool ready();

// One libcurl transfer to an address that passes secure_or_loopback, with
// the protocols, limits and headers every request of the launcher shares.
// Redirects, when followed, may only go to https.
class Transfer {
 public:
  Transfer(std::string_view url, const Limits& limits, const std::vector<std::string>& headers,
           bool follow_redirects = false, CURLSH* share = nullptr);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Empty when the transfer is ready to run, else why not.
  const std::string& refusal() const { return refusal_; }
  CURL* handle() const { return handle_; }
  // Runs the transfer; empty on success, else curl's description.
  std::string perform();
  long status() const;

 private:
  CURL* handle_ = nullptr;
  CURLU* url_ = nullptr;
  curl_slist* headers_ = nullptr;
  char error_[CURL_ERROR_SIZE] = {};
  std::string refusal_;
};

}  // namespace tolva::net
