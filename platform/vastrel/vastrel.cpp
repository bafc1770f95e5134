/*
 * Signs the player in to the online service and sends its JSON requests. sign_in() has proof()
 * fetch and sign a challenge, adds the gamertag, posts the result and hands the answer to
 * keep_session(), which stores the token. Both requests go through post(), which turns transport
 * trouble into a local error record and leaves the rest to read_answer(). The token and the
 * address have a mutex each, held for a copy or a change and not across a request.
 */
#include "vastrel/vastrel.h"

#include <spdlog/spdlog.h>

#include "net/net.h"

namespace tolva::vastrel {
namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

}  // namespace

// Leaves the status at 0 and both optional counts empty. A caller that does have an HTTP status
// sets it afterwards, as open_events() does.
VastrelError VastrelError::local(std::string error, std::string message) {
  VastrelError e;
  e.error = std::move(error);
  e.message = std::move(message);
  return e;
}

// Absent counts are written as null, so the keys are the same for every error.
void to_json(ordered_json& j, const VastrelError& e) {
  j = {{"status", e.status},
       {"error", e.error},
       {"message", e.message},
       {"retryIn", e.retry_in ? ordered_json(*e.retry_in) : ordered_json(nullptr)},
       {"attemptsLeft", e.attempts_left ? ordered_json(*e.attempts_left) : ordered_json(nullptr)}};
}

// The token is no member of Session, so it cannot reach this JSON.
void to_json(ordered_json& j, const Session& s) {
  j = {{"gamertag", s.gamertag},
       {"tag", s.tag},
       {"emailVerified", s.email_verified},
       {"verifyBy", s.verify_by ? ordered_json(*s.verify_by) : ordered_json(nullptr)}};
}

bool acceptable_base(std::string_view url) { return net::secure_or_loopback(url); }

Vastrel::Vastrel(const common::Env& env, VastrelOptions options)
    : client_(std::move(options.client)), base_(kPublishedBase) {
  // If clients are not wanted or the set-up failed, both stay empty; construction still succeeds,
  // and post() answers "No HTTPS client".
  if (options.clients && http_ready()) {
    request_client_.emplace(options.request_limits);
    stream_client_.emplace(options.stream_limits);
  }
  if (auto url = env("VASTREL_API_URL")) {
    if (acceptable_base(*url)) base_ = *url;
    else spdlog::warn("VASTREL_API_URL is neither https nor a loopback address; using {}", kPublishedBase);
  }
}

std::string Vastrel::base() const {
  std::lock_guard lock(base_mutex_);
  return base_;
}

std::optional<std::string> Vastrel::token() const {
  std::lock_guard lock(session_mutex_);
  return token_;
}

// The next open_events() then finds no token and signs in first.
void Vastrel::forget_token() {
  std::lock_guard lock(session_mutex_);
  token_.reset();
}

// Sends the token it is given, not the stored one, so the sign-in requests can go out without any.
Outcome<ordered_json> Vastrel::post(std::string_view path, const json& body,
                                    const std::optional<std::string>& token) const {
  if (!request_client_) return std::unexpected(VastrelError::local("network", "No HTTPS client"));
  std::vector<std::string> headers{"Content-Type: application/json"};
  if (token) headers.push_back("Authorization: Bearer " + *token);
  // json keeps its keys sorted, so the body goes out in ascending key order.
  auto sent = request_client_->post(base() + std::string(path), body.dump(), headers);
  if (!sent) return std::unexpected(VastrelError::local("network", sent.error()));
  // Has to come before read_answer(), because the body of an oversized answer has been emptied.
  if (sent->too_large) return std::unexpected(VastrelError::local("server", "The service's answer is larger than 16 MiB"));
  return read_answer(sent->status, sent->body);
}

Session Vastrel::keep_session(const ordered_json& answer) {
  auto read = read_session(answer);
  // An answer without a token leaves the one already stored in place.
  if (read.token) {
    std::lock_guard lock(session_mutex_);
    token_ = std::move(*read.token);
  }
  return read.session;
}

Outcome<json> Vastrel::proof(const Identity& identity) const {
  auto key = identity.public_key();
  if (!key) return std::unexpected(VastrelError::local("identity", key.error()));
  auto answer = post("/v1/auth/challenge", json{{"public_key", *key}}, std::nullopt);
  if (!answer) return std::unexpected(answer.error());
  auto challenge = text_member(*answer, "challenge").value_or("");
  auto bytes = common::base64_decode(challenge);
  // The key signs nothing but a challenge of exactly 32 decoded bytes.
  if (!bytes || bytes->size() != 32)
    return std::unexpected(VastrelError::local("server", "The challenge is not 32 bytes"));
  auto signature = identity.sign_challenge(*bytes);
  if (!signature) return std::unexpected(VastrelError::local("identity", signature.error()));
  // The challenge goes back as the text that was received, not encoded anew, so it matches what
  // the service sent.
  return json{{"public_key", *key}, {"challenge", challenge}, {"signature", *signature}, {"client", client_}};
}

// An error in either request returns before keep_session(), so a failed sign-in leaves the stored
// token as it was.
Outcome<Session> Vastrel::sign_in(const Identity& identity, const std::string& gamertag) {
  auto body = proof(identity);
  if (!body) return std::unexpected(body.error());
  (*body)["gamertag"] = gamertag;
  auto answer = post("/v1/auth/session", *body, std::nullopt);
  if (!answer) return std::unexpected(answer.error());
  return keep_session(*answer);
}

}  // namespace tolva::vastrel
