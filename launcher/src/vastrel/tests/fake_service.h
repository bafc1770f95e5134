// A stand-in for the Vastrel service on a loopback port: challenges and
// signed sign-ins checked with the installation's public key, session tokens,
// the account endpoints echoing what they received, the event channel, and
// one-off scripted answers for any path.
#pragma once

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "vastrel/identity.h"

namespace tolva::vastrel::testing {

struct Received {
  std::string method;
  std::string path;
  std::string body;
  std::multimap<std::string, std::string> headers;  // names as sent

  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
  std::string header(const std::string& name) const {
    for (const auto& [k, v] : headers)
      if (same_name(k, name)) return v;
    return {};
  }
  bool has_header(const std::string& name) const {
    for (const auto& [k, v] : headers)
      if (same_name(k, name)) return true;
    return false;
  }
  static bool same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  }
};

struct Scripted {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

// One connection of the event channel: its status, then its chunks, then
// (when `hold`) it stays open until released.
struct EventScript {
  int status = 200;
  std::vector<std::string> chunks;
  std::string body;  // of a non-200 answer
  bool hold = false;

  static EventScript refusal(int status, std::string body) { return {status, {}, std::move(body), false}; }
  static EventScript stream(std::vector<std::string> chunks, bool hold = false) {
    return {200, std::move(chunks), {}, hold};
  }
};

inline bool verify_signature(const std::string& public_key, const std::string& challenge,
                             const std::string& signature) {
  auto key = shell::base64_decode(public_key), sig = shell::base64_decode(signature), ch = shell::base64_decode(challenge);
  if (!key || !sig || !ch || key->size() != 32 || sig->size() != 64) return false;
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::string message = "vastrel-auth-v1";
  message.append(ch->begin(), ch->end());
  bool ok = pkey && ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
            EVP_DigestVerify(ctx, sig->data(), sig->size(), reinterpret_cast<const unsigned char*>(message.data()),
                             message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(pkey);
  return ok;
}

class FakeService {
 public:
  // `reuse`: connections stay open between requests.
  explicit FakeService(bool reuse = false) {
    if (!reuse) server_.set_keep_alive_max_count(1);
    server_.Get(".*", [this](const httplib::Request& q, httplib::Response& r) { handle(q, r); });
    server_.Post(".*", [this](const httplib::Request& q, httplib::Response& r) { handle(q, r); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing to a server that has not begun listening.
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~FakeService() {
    release();
    server_.stop();
    thread_.join();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The next request of `path` gets this answer instead of the service's own.
  void answer(const std::string& path, int status, std::string body, std::string type = "application/json") {
    std::lock_guard lock(mutex_);
    scripted_[path].push_back({status, std::move(body), std::move(type)});
  }
  void events(EventScript script) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(script));
  }
  // Every token given so far stops being accepted.
  void revoke_tokens() {
    std::lock_guard lock(mutex_);
    tokens_.clear();
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Called as a request of the event channel arrives, before it is answered.
  void on_events(std::function<void()> f) {
    std::lock_guard lock(mutex_);
    on_events_ = std::move(f);
  }

  std::vector<Received> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : received()) out.push_back(r.path);
    return out;
  }
  Received last(const std::string& path) const {
    auto all = received();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (it->path == path) return *it;
    return {};
  }
  std::string last_token() const {
    std::lock_guard lock(mutex_);
    return last_token_;
  }

 private:
  using json = nlohmann::json;

  static bool needs_session(const std::string& path) {
    if (path == "/v1/account/code" || path == "/v1/account/verify") return false;
    return path == "/v1/account" || path.starts_with("/v1/account/") || path.starts_with("/v1/friends") ||
           path.starts_with("/v1/invitations") || path == "/v1/reports" || path == "/v1/events";
  }

  void reply(httplib::Response& r, int status, const json& body) {
    r.status = status;
    r.set_content(body.dump(), "application/json");
  }

  // Checks a proof; a new token when it holds.
  std::optional<std::string> signed_in(const json& body) {
    if (!body.is_object() || !body.contains("public_key") || !body.contains("challenge") ||
        !body.contains("signature") || !body["public_key"].is_string() || !body["challenge"].is_string() ||
        !body["signature"].is_string())
      return std::nullopt;
    std::string key = body["public_key"], challenge = body["challenge"], signature = body["signature"];
    if (challenges_[key] != challenge || !verify_signature(key, challenge, signature)) return std::nullopt;
    challenges_.erase(key);
    last_token_ = "token-" + std::to_string(++issued_);
    tokens_.insert(last_token_);
    return last_token_;
  }

  void handle(const httplib::Request& q, httplib::Response& r) {
    std::unique_lock lock(mutex_);
    Received got{q.method, q.path, q.body, {}};
    for (const auto& [k, v] : q.headers) got.headers.emplace(k, v);
    received_.push_back(got);
    if (auto it = scripted_.find(q.path); it != scripted_.end() && !it->second.empty()) {
      auto s = std::move(it->second.front());
      it->second.pop_front();
      r.status = s.status;
      r.set_content(s.body, s.content_type);
      return;
    }
    auto body = got.json();
    if (needs_session(q.path)) {
      auto auth = got.header("Authorization");
      if (!auth.starts_with("Bearer ") || !tokens_.contains(auth.substr(7)))
        return reply(r, 401, {{"error", "unauthorized"}, {"message", "sign in again"}});
    }
    if (q.path == "/v1/auth/challenge") {
      std::array<std::uint8_t, 32> bytes{};
      for (auto& b : bytes) b = static_cast<std::uint8_t>(++counter_ * 37);
      auto challenge = shell::base64_encode(bytes);
      challenges_[body.value("public_key", "")] = challenge;
      return reply(r, 200, {{"challenge", challenge}});
    }
    if (q.path == "/v1/auth/session" || q.path == "/v1/account/verify") {
      auto token = signed_in(body);
      if (!token) return reply(r, 401, {{"error", "bad_proof"}, {"message", "the proof does not hold"}});
      return reply(r, 200, {{"token", *token}, {"gamertag", body.value("gamertag", "")}, {"tag", 1234},
                            {"email_verified", q.path == "/v1/auth/session"}, {"verify_by", nullptr}});
    }
    if (q.path == "/v1/events") {
      auto hook = on_events_;
      EventScript script;
      if (!events_.empty()) {
        script = std::move(events_.front());
        events_.pop_front();
      }
      lock.unlock();
      if (hook) hook();
      if (script.status != 200) {
        r.status = script.status;
        r.set_content(script.body, "text/plain");
        return;
      }
      auto shared = std::make_shared<EventScript>(std::move(script));
      auto next = std::make_shared<std::size_t>(0);
      r.set_chunked_content_provider("text/event-stream", [this, shared, next](std::size_t, httplib::DataSink& sink) {
        if (*next < shared->chunks.size()) {
          const auto& c = shared->chunks[(*next)++];
          return sink.write(c.data(), c.size());
        }
        if (shared->hold) {
          std::unique_lock wait(mutex_);
          changed_.wait(wait, [&] { return released_; });
        }
        sink.done();
        return true;
      });
      return;
    }
    if (q.path == "/v1/status") return reply(r, 200, {{"email_codes", true}});
    reply(r, 200, {{"path", q.path}, {"body", body}});
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  std::map<std::string, std::deque<Scripted>> scripted_;
  std::deque<EventScript> events_;
  std::function<void()> on_events_;
  std::vector<Received> received_;
  std::map<std::string, std::string> challenges_;
  std::set<std::string> tokens_;
  std::string last_token_;
  int issued_ = 0;
  int counter_ = 0;
};

}  // namespace tolva::vastrel::testing
