/*
 * Talks to the service over HTTPS: it signs in with a key pair, keeps the token it is given and
 * turns failures into VastrelError values. A sign-in asks for a challenge, signs it, posts the
 * proof with the gamertag and stores the token from the answer. Both requests go through one post
 * method, which reads the address afresh each time. The address and the token have a mutex each
 * and are handed out as copies.
 */
#include "vastrel/vastrel.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "net/net.h"

namespace tolva::vastrel {
namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// An ordinary request is limited in total; a stream sets connect and idle limits instead and
// leaves the total at its default.
constexpr HttpLimits kRequestLimits{.total = 15s};
constexpr HttpLimits kStreamLimits{.connect = 15s, .idle = 60s};

// Answers come from outside, so the type is checked before get, which would throw on a mismatch.
// With {"message": 5} the result is nullopt, the same as for a missing key or a value that is no
// object.
std::optional<std::string> text_member(const ordered_json& v, const char* key) {
  if (!v.is_object()) return std::nullopt;
  auto it = v.find(key);
  if (it == v.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

// For failures that do not come from an error answer of the service: status, retry_in and
// attempts_left keep their defaults.
VastrelError VastrelError::local(std::string error, std::string message) {
  VastrelError e;
  e.error = std::move(error);
  e.message = std::move(message);
  return e;
}

// Absent counts are written as null, so a reader finds all five keys every time.
void to_json(ordered_json& j, const VastrelError& e) {
  j = {{"status", e.status},
       {"error", e.error},
       {"message", e.message},
       {"retryIn", e.retry_in ? ordered_json(*e.retry_in) : ordered_json(nullptr)},
       {"attemptsLeft", e.attempts_left ? ordered_json(*e.attempts_left) : ordered_json(nullptr)}};
}

void to_json(ordered_json& j, const Session& s) {
  j = {{"gamertag", s.gamertag},
       {"tag", s.tag},
       {"emailVerified", s.email_verified},
       {"verifyBy", s.verify_by ? ordered_json(*s.verify_by) : ordered_json(nullptr)}};
}

// The JSON parser stores whole numbers from 0 up as unsigned, so a parsed 30 gives 30, while -1,
// 30.0, "30" and null give nullopt. A value built in code from a plain int is stored as signed and
// gives nullopt too.
std::optional<std::uint64_t> count_of(const ordered_json& value) {
  if (!value.is_number_unsigned()) return std::nullopt;
  return value.get<std::uint64_t>();
}

bool acceptable_base(std::string_view url) { return net::secure_or_loopback(url); }

Vastrel::Vastrel(const settings::Env& env, VastrelOptions options)
    : client_(std::move(options.client)), base_(kPublishedBase) {
  // Without these clients the object still works, but post answers with a "network" error before
  // anything is sent.
  if (options.clients && http_ready()) {
    request_client_.emplace(kRequestLimits);
    stream_client_.emplace(kStreamLimits);
  }
  if (auto url = env("VASTREL_API_URL")) {
    if (acceptable_base(*url)) base_ = *url;
    else spdlog::warn("VASTREL_API_URL is neither https nor a loopback address; using {}", kPublishedBase);
  }
}

// Returns a copy, so the caller can go on using it once the lock is released.
std::string Vastrel::base() const {
  std::lock_guard lock(base_mutex_);
  return base_;
}

std::optional<std::string> Vastrel::token() const {
  std::lock_guard lock(session_mutex_);
  return token_;
}

// Copies already handed out by token() are not affected.
void Vastrel::forget_token() {
  std::lock_guard lock(session_mutex_);
  token_.reset();
}

// Only status 200 counts as success. A transport failure becomes a local "network" error; any
// other status becomes an error filled from whatever the body offers.
Outcome<ordered_json> Vastrel::post(std::string_view path, const json& body,
                                    const std::optional<std::string>& token) const {
  if (!request_client_) return std::unexpected(VastrelError::local("network", "No HTTPS client"));
  std::vector<std::string> headers{"Content-Type: application/json"};
  if (token) headers.push_back("Authorization: Bearer " + *token);
  // json keeps its keys sorted, so the body goes out in ascending key order.
  auto sent = request_client_->post(base() + std::string(path), body.dump(), headers);
  if (!sent) return std::unexpected(VastrelError::local("network", sent.error()));
  // The false turns parse exceptions off: a body that is not JSON comes back as discarded and is
  // replaced by null, in which the lookups find no members.
  auto value = ordered_json::parse(sent->body, nullptr, false);
  if (value.is_discarded()) value = nullptr;
  if (sent->status == 200) return value;
  // {"error":"banned"} gives "banned", an error member that is no string gives "", and a body
  // without one gives "server". So a 502 with an HTML page ends as status 502, error "server" and
  // an empty message.
  VastrelError e;
  e.status = static_cast<std::uint16_t>(sent->status);
  if (value.is_object() && value.contains("error"))
    e.error = value["error"].is_string() ? value["error"].get<std::string>() : "";
  else
    e.error = "server";
  e.message = text_member(value, "message").value_or("");
  if (value.is_object()) {
    if (auto it = value.find("retry_in"); it != value.end()) e.retry_in = count_of(*it);
    if (auto it = value.find("attempts_left"); it != value.end()) e.attempts_left = count_of(*it);
  }
  return std::unexpected(std::move(e));
}

// Stores the token and returns the rest; the token itself is not part of the Session. Missing or
// mistyped members fall back to defaults, and an answer without a usable token leaves token_ as it
// was.
Session Vastrel::keep_session(const ordered_json& answer) {
  // The token goes into a header line: one with control characters could add headers of its own.
  auto token = text_member(answer, "token");
  // The cast matters where char is signed: the byte 0xC3 would be -61 there and wrongly count as
  // below 0x20.
  if (token && std::ranges::any_of(*token, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    token.reset();
  if (token) {
    std::lock_guard lock(session_mutex_);
    token_ = std::move(*token);
  }
  Session s;
  if (!answer.is_object()) return s;
  s.gamertag = text_member(answer, "gamertag").value_or("");
  if (auto it = answer.find("tag"); it != answer.end()) s.tag = count_of(*it).value_or(0);
  if (auto it = answer.find("email_verified"); it != answer.end() && it->is_boolean()) s.email_verified = it->get<bool>();
  s.verify_by = text_member(answer, "verify_by");
  return s;
}

// Builds the signed part of a sign-in body. It makes a request of its own for the challenge, so a
// failure here may come from the identity, the network or the service.
Outcome<json> Vastrel::proof(const Identity& identity) const {
  auto key = identity.public_key();
  if (!key) return std::unexpected(VastrelError::local("identity", key.error()));
  auto answer = post("/v1/auth/challenge", json{{"public_key", *key}}, std::nullopt);
  if (!answer) return std::unexpected(answer.error());
  auto challenge = text_member(*answer, "challenge").value_or("");
  auto bytes = shell::base64_decode(challenge);
  // A missing challenge became "" above and is refused here as well, so nothing but exactly 32
  // bytes gets signed.
  if (!bytes || bytes->size() != 32)
    return std::unexpected(VastrelError::local("server", "The challenge is not 32 bytes"));
  // The signature covers the decoded bytes, while the body returns the challenge as the text that
  // was received.
  auto signature = identity.sign_challenge(*bytes);
  if (!signature) return std::unexpected(VastrelError::local("identity", signature.error()));
  return json{{"public_key", *key}, {"challenge", challenge}, {"signature", *signature}, {"client", client_}};
}

// Two requests in a fixed order, both without a token: the proof must exist before the session can
// be asked for. The token is stored only after the second one succeeds.
Outcome<Session> Vastrel::sign_in(const Identity& identity, const std::string& gamertag) {
  auto body = proof(identity);
  if (!body) return std::unexpected(body.error());
  (*body)["gamertag"] = gamertag;
  auto answer = post("/v1/auth/session", *body, std::nullopt);
  if (!answer) return std::unexpected(answer.error());
  return keep_session(*answer);
}

}  // namespace tolva::vastrel
