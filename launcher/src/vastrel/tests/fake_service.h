// A stand-in for the Vastrel service on a loopback port: challenges and
// signed sign-ins checked with the installation's public key, session tokens,
// the account endpoints echoing what they received (or answered by a `World`
// of accounts), the event channel with scripted or pushed events, one-off
// scripted answers for any path, and the service going away and coming back
// on the same port.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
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
  std::multimap<std::string, std::string> headers;
  int times = 1;  // 0: until cleared
  std::chrono::milliseconds delay{0};
};

// One event block for the channels of one player's device key.
struct Addressed {
  std::string key;
  std::string block;
};

// The service's own answer to one request, and the events it raises.
struct Reply {
  Reply(int status = 200, nlohmann::json body = nullptr, std::vector<Addressed> events = {})
      : status(status), body(std::move(body)), events(std::move(events)) {}
  int status;
  nlohmann::json body;
  std::vector<Addressed> events;
};

// What a fuller stand-in adds: accounts behind the keys and answers of its
// own. Called one request at a time.
class World {
 public:
  virtual ~World() = default;
  // A sign-in whose proof holds, at "/v1/auth/session" or "/v1/account/verify":
  // a 200 with the session's members (the token is added), or a refusal.
  virtual Reply sign_in(const std::string& path, const nlohmann::json& body, const std::string& key) = 0;
  // The answer to `path`, or none for the fake's own; `key` is the public key
  // whose session the request carries, empty without one.
  virtual std::optional<Reply> serve(const std::string& path, const nlohmann::json& body, const std::string& key) = 0;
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
  auto key = common::base64_decode(public_key), sig = common::base64_decode(signature), ch = common::base64_decode(challenge);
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
  explicit FakeService(bool reuse = false, World* world = nullptr) : reuse_(reuse), world_(world) { listen(0); }
  ~FakeService() {
    release();
    go_away();
  }

  // The port closes: requests are refused and open event channels end.
  void go_away() {
    std::lock_guard life(life_mutex_);
    if (!server_) return;
    // The port closes before the channels end, so that what a client does
    // on hearing the end finds no service.
    server_->stop();
    {
      std::lock_guard lock(mutex_);
      ++epoch_;
      changed_.notify_all();
    }
    thread_.join();
    server_.reset();
  }
  // The service answers on its port again; false when the port is taken.
  bool come_back() {
    std::lock_guard life(life_mutex_);
    if (server_) return true;
    return listen(port_);
  }
  bool away() const {
    std::lock_guard life(life_mutex_);
    return !server_;
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The next request of `path` gets this answer instead of the service's own.
  void answer(const std::string& path, int status, std::string body, std::string type = "application/json") {
    Scripted s;
    s.status = status;
    s.body = std::move(body);
    s.content_type = std::move(type);
    answer(path, std::move(s));
  }
  void answer(const std::string& path, Scripted s) {
    std::lock_guard lock(mutex_);
    scripted_[path].push_back(std::move(s));
  }
  void clear_answers() {
    std::lock_guard lock(mutex_);
    scripted_.clear();
  }
  // An event channel opened with no script left stays open and carries what
  // is pushed, until the service goes away or `end_streams`.
  void live_events(bool on) {
    std::lock_guard lock(mutex_);
    live_ = on;
  }
  void push(std::string chunk) {
    std::lock_guard lock(mutex_);
    for (auto& stream : streams_) stream.chunks->push_back(chunk);
    changed_.notify_all();
  }
  // To the open channels of one device key's sessions only.
  void push_to(const std::string& key, std::string chunk) {
    std::lock_guard lock(mutex_);
    push_locked(key, std::move(chunk));
  }
  std::size_t open_streams_of(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return std::ranges::count(streams_, key, &Stream::key);
  }
  // Open channels end cleanly, as a service ends them.
  void end_streams() {
    std::lock_guard lock(mutex_);
    ++epoch_;
    changed_.notify_all();
  }
  std::size_t open_streams() const {
    std::lock_guard lock(mutex_);
    return streams_.size();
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
  // The sessions of one key stop being accepted.
  void revoke_tokens_of(const std::string& key) {
    std::lock_guard lock(mutex_);
    std::erase_if(tokens_, [&](const auto& t) { return t.second == key; });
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

  bool listen(int port) {
    auto server = std::make_unique<httplib::Server>();
    if (!reuse_) server->set_keep_alive_max_count(1);
    server->Get(".*", [this](const httplib::Request& q, httplib::Response& r) { handle(q, r); });
    server->Post(".*", [this](const httplib::Request& q, httplib::Response& r) { handle(q, r); });
    if (port == 0) port_ = server->bind_to_any_port("127.0.0.1");
    else if (!server->bind_to_port("127.0.0.1", port)) return false;
    server_ = std::move(server);
    thread_ = std::thread([s = server_.get()] { s->listen_after_bind(); });
    // stop() does nothing to a server that has not begun listening.
    while (!server_->is_running()) std::this_thread::yield();
    return true;
  }

  static bool needs_session(const std::string& path) {
    if (path == "/v1/account/code" || path == "/v1/account/verify") return false;
    return path == "/v1/account" || path.starts_with("/v1/account/") || path.starts_with("/v1/friends") ||
           path.starts_with("/v1/invitations") || path == "/v1/reports" || path == "/v1/events" ||
           path.starts_with("/v1/rooms/") || path.starts_with("/v1/match/");
  }

  void reply(httplib::Response& r, int status, const json& body) {
    r.status = status;
    r.set_content(body.dump(), "application/json");
  }

  // Checks a proof; its public key when it holds.
  std::optional<std::string> proven(const json& body) {
    if (!body.is_object() || !body.contains("public_key") || !body.contains("challenge") ||
        !body.contains("signature") || !body["public_key"].is_string() || !body["challenge"].is_string() ||
        !body["signature"].is_string())
      return std::nullopt;
    std::string key = body["public_key"], challenge = body["challenge"], signature = body["signature"];
    if (challenges_[key] != challenge || !verify_signature(key, challenge, signature)) return std::nullopt;
    challenges_.erase(key);
    return key;
  }
  std::string new_token(const std::string& key) {
    last_token_ = "token-" + std::to_string(++issued_);
    tokens_[last_token_] = key;
    return last_token_;
  }

  // One event channel: its script's chunks, then (held or live) what is
  // pushed until the epoch moves on.
  void push_locked(const std::string& key, std::string chunk) {
    for (auto& stream : streams_)
      if (stream.key == key) stream.chunks->push_back(chunk);
    changed_.notify_all();
  }

  void stream(EventScript script, bool live, const std::string& key, httplib::Response& r) {
    auto shared = std::make_shared<EventScript>(std::move(script));
    auto next = std::make_shared<std::size_t>(0);
    auto pending = std::make_shared<std::deque<std::string>>();
    bool open = live || shared->hold;
    if (open) streams_.push_back({key, pending});
    auto epoch = epoch_;
    r.set_chunked_content_provider(
        "text/event-stream",
        [this, shared, next, pending, open, epoch](std::size_t, httplib::DataSink& sink) {
          if (*next < shared->chunks.size()) {
            const auto& c = shared->chunks[(*next)++];
            return sink.write(c.data(), c.size());
          }
          std::unique_lock wait(mutex_);
          while (open && !released_ && epoch_ == epoch) {
            if (!pending->empty()) {
              auto c = std::move(pending->front());
              pending->pop_front();
              wait.unlock();
              return sink.write(c.data(), c.size());
            }
            // A comment now and then keeps the client's idle limit away and
            // finds a reader that has left.
            if (!changed_.wait_for(wait, std::chrono::seconds(15), [&] {
                  return !pending->empty() || released_ || epoch_ != epoch;
                })) {
              wait.unlock();
              return sink.write(":\n\n", 3);
            }
          }
          sink.done();
          return true;
        },
        [this, pending](bool) {
          std::lock_guard lock(mutex_);
          std::erase_if(streams_, [&](const Stream& s) { return s.chunks == pending; });
        });
  }

  void handle(const httplib::Request& q, httplib::Response& r) {
    std::unique_lock lock(mutex_);
    Received got{q.method, q.path, q.body, {}};
    for (const auto& [k, v] : q.headers) got.headers.emplace(k, v);
    received_.push_back(got);
    if (auto it = scripted_.find(q.path); it != scripted_.end() && !it->second.empty()) {
      auto s = it->second.front();
      if (s.times == 1) it->second.pop_front();
      else if (s.times > 1) --it->second.front().times;
      lock.unlock();
      std::this_thread::sleep_for(s.delay);
      r.status = s.status;
      for (const auto& [k, v] : s.headers) r.set_header(k, v);
      r.set_content(s.body, s.content_type);
      return;
    }
    auto body = got.json();
    std::string key;
    if (needs_session(q.path)) {
      auto auth = got.header("Authorization");
      auto token = tokens_.find(auth.starts_with("Bearer ") ? auth.substr(7) : std::string());
      if (token == tokens_.end())
        return reply(r, 401, {{"error", "unauthorized"}, {"message", "sign in again"}});
      key = token->second;
    }
    if (q.path == "/v1/auth/challenge") {
      std::array<std::uint8_t, 32> bytes{};
      for (auto& b : bytes) b = static_cast<std::uint8_t>(++counter_ * 37);
      auto challenge = common::base64_encode(bytes);
      challenges_[body.value("public_key", "")] = challenge;
      return reply(r, 200, {{"challenge", challenge}});
    }
    if (q.path == "/v1/auth/session" || q.path == "/v1/account/verify") {
      auto proved = proven(body);
      if (!proved) return reply(r, 401, {{"error", "bad_proof"}, {"message", "the proof does not hold"}});
      if (world_) {
        auto answer = world_->sign_in(q.path, body, *proved);
        if (answer.status == 200) answer.body["token"] = new_token(*proved);
        return reply(r, answer.status, answer.body);
      }
      return reply(r, 200, {{"token", new_token(*proved)}, {"gamertag", body.value("gamertag", "")}, {"tag", 1234},
                            {"email_verified", q.path == "/v1/auth/session"}, {"verify_by", nullptr}});
    }
    if (q.path == "/v1/events") {
      auto hook = on_events_;
      EventScript script;
      bool live = events_.empty() && live_;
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
      lock.lock();
      return stream(std::move(script), live, key, r);
    }
    if (world_)
      if (auto answer = world_->serve(q.path, body, key)) {
        for (auto& event : answer->events) push_locked(event.key, std::move(event.block));
        return reply(r, answer->status, answer->body);
      }
    if (q.path == "/v1/status") return reply(r, 200, {{"email_codes", true}});
    reply(r, 200, {{"path", q.path}, {"body", body}});
  }

  bool reuse_;
  World* world_;
  mutable std::mutex life_mutex_;  // over going away and coming back
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  std::map<std::string, std::deque<Scripted>> scripted_;
  std::deque<EventScript> events_;
  bool live_ = false;
  std::uint64_t epoch_ = 0;  // moves on as open channels are to end
  struct Stream {
    std::string key;  // of the session that opened it
    std::shared_ptr<std::deque<std::string>> chunks;
  };
  std::vector<Stream> streams_;
  std::function<void()> on_events_;
  std::vector<Received> received_;
  std::map<std::string, std::string> challenges_;
  std::map<std::string, std::string> tokens_;  // token: the public key it was given to
  std::string last_token_;
  int issued_ = 0;
  int counter_ = 0;
};

}  // namespace tolva::vastrel::testing
