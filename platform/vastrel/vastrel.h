// The online service client: the service address, the two HTTP clients, the
// player's session token (in memory only) and the one JSON request that the
// account features make; its error record and the session that sign-ins
// answer.
#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/env.h"
#include "common/version.h"
#include "vastrel/http.h"
#include "vastrel/identity.h"

namespace tolva::vastrel {

inline constexpr std::string_view kPublishedBase = "https://vastrel.dunmere3tolva.com";
inline constexpr std::string_view kClient = "tolva-launcher/" TOLVA_VERSION;
// A request has 15 s in all; the event channel 15 s to connect and then up
// to 60 s between two pieces of its body.
inline constexpr HttpLimits kRequestLimits{.total = std::chrono::seconds(15)};
inline constexpr HttpLimits kStreamLimits{.connect = std::chrono::seconds(15), .idle = std::chrono::seconds(60)};

// The error of every online operation, as the pages receive it.
struct VastrelError {
  std::uint16_t status = 0;  // the answer's HTTP status; 0 when the launcher failed
  std::string error;         // "network", "server", "identity", "settings", "bad_request", "events", "export" or the service's word
  std::string message;
  std::optional<std::uint64_t> retry_in;
  std::optional<std::uint64_t> attempts_left;

  static VastrelError local(std::string error, std::string message);
  bool operator==(const VastrelError&) const = default;
};
void to_json(nlohmann::ordered_json& j, const VastrelError& e);

template <class T>
using Outcome = std::expected<T, VastrelError>;

struct Session {
  std::string gamertag;
  std::uint64_t tag = 0;
  bool email_verified = true;
  std::optional<std::string> verify_by;

  bool operator==(const Session&) const = default;
};
void to_json(nlohmann::ordered_json& j, const Session& s);

// A non-negative whole JSON number that fits 64 bits.
std::optional<std::uint64_t> count_of(const nlohmann::ordered_json& value);
// The text of an object's member, when it is one.
std::optional<std::string> text_member(const nlohmann::ordered_json& value, const char* key);

// Text from the service or another player as a dialog may draw it: on its
// one line. Each line or paragraph break (LF, CR, TAB, VT, FF, U+0085,
// U+2028, U+2029) becomes a space and every other control character (C0,
// DEL, C1) U+FFFD, so none acts as such where the text is drawn.
std::string shown_text(std::string_view text);

// What an answer of the service says: the JSON of a 200 (null when the body
// is not JSON), else the error record it carries.
Outcome<nlohmann::ordered_json> read_answer(long status, std::string_view body);

// A sign-in's answer: its session, and its token when one can go into a
// header line.
struct SessionAnswer {
  Session session;
  std::optional<std::string> token;
};
SessionAnswer read_session(const nlohmann::ordered_json& answer);

struct VastrelOptions {
  bool clients = true;  // false stands for clients that could not be built
  std::string client = std::string(kClient);
  HttpLimits request_limits = kRequestLimits;
  HttpLimits stream_limits = kStreamLimits;
};

class Vastrel {
 public:
  // The address from VASTREL_API_URL when it is https, or http on a loopback
  // host; otherwise the published service.
  explicit Vastrel(const common::Env& env = common::process_env(), VastrelOptions options = {});

  std::string base() const;
  const std::string& client() const { return client_; }
  const HttpClient* stream_client() const { return stream_client_ ? &*stream_client_ : nullptr; }

  // A copy of the session token, taken under the session lock.
  std::optional<std::string> token() const;
  void forget_token();

  // One JSON POST to the address followed by `path`, with the token as
  // bearer credential when one is given; the answer of a 200, else the error.
  Outcome<nlohmann::ordered_json> post(std::string_view path, const nlohmann::json& body,
                                       const std::optional<std::string>& token) const;

  // Keeps the answer's token, when it has one, and reads the session.
  Session keep_session(const nlohmann::ordered_json& answer);

  // The signed answer to a fresh challenge of the service.
  Outcome<nlohmann::json> proof(const Identity& identity) const;
  // The challenge and the session request; the new token is kept.
  Outcome<Session> sign_in(const Identity& identity, const std::string& gamertag);

 private:
  std::string client_;
  std::optional<HttpClient> request_client_;
  std::optional<HttpClient> stream_client_;
  mutable std::mutex base_mutex_;
  std::string base_;
  mutable std::mutex session_mutex_;
  std::optional<std::string> token_;
};

// Whether a VASTREL_API_URL value may carry the player's session.
bool acceptable_base(std::string_view url);

}  // namespace tolva::vastrel
