// The two HTTP clients of the online service, on libcurl: one for short JSON
// requests and one for the long-lived event channel.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/net.h"

namespace tolva::vastrel {

struct HttpAnswer {
  long status = 0;
  std::string body;
  bool too_large = false;  // the body passed the limit and was dropped
};

using HttpLimits = net::Limits;

class HttpClient {
 public:
  // Requests of one client share their connections and TLS sessions.
  explicit HttpClient(HttpLimits limits);

  // A POST of `body`; the whole answer (empty and `too_large` past 16 MiB),
  // or the client's description of the failure. Only the headers given are
  // added.
  std::expected<HttpAnswer, std::string> post(const std::string& url, const std::string& body,
                                              const std::vector<std::string>& headers) const;

  // A GET whose body arrives piece by piece. `head` gets the status once the
  // answer's headers are in, then `piece` each received chunk; either stops
  // the transfer by returning false, which is not a failure, and so does
  // `going`, asked about once a second while the transfer waits. Answers
  // the status, or the failure's description when the answer never began.
  std::expected<long, std::string> stream(const std::string& url, const std::vector<std::string>& headers,
                                          const std::function<bool(long status)>& head,
                                          const std::function<bool(std::string_view chunk)>& piece,
                                          const std::function<bool()>& going = {}) const;

 private:
  struct Pool;
  HttpLimits limits_;
  std::shared_ptr<Pool> pool_;
};

// The process-wide TLS and transfer set-up; true when it is ready. Runs once.
bool http_ready();

}  // namespace tolva::vastrel
