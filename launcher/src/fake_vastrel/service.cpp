/*
 * Answers HTTP requests on a loopback port from a server running on its own thread. handle()
 * records each request, then tries in turn a scripted answer, the session check, the sign-in
 * paths, the event channel, the World if there is one, and last a plain echo. mutex_ covers the
 * state shared by handlers and callers, while life_mutex_ covers starting and stopping the server
 * and is taken first where both are needed. Open event channels sleep on changed_ and wake for
 * pushed chunks, a new epoch_ or release().
 */
#include "fake_vastrel/service.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <httplib.h>
#include <openssl/evp.h>

#include "common/base64.h"

namespace tolva::fake_vastrel {
namespace {

// The sizes are compared first, so std::equal cannot read past the end of b. The casts matter
// because std::tolower is undefined for a negative char.
bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The code and verify paths come before any session exists, so they are let through ahead of the
// "/v1/account/" prefix that would otherwise catch them.
bool needs_session(const std::string& path) {
  if (path == "/v1/account/code" || path == "/v1/account/verify") return false;
  return path == "/v1/account" || path.starts_with("/v1/account/") || path.starts_with("/v1/friends") ||
         path.starts_with("/v1/invitations") || path == "/v1/reports" || path == "/v1/events" ||
         path.starts_with("/v1/rooms/") || path.starts_with("/v1/match/");
}

void reply(httplib::Response& r, int status, const nlohmann::json& body) {
  r.status = status;
  r.set_content(body.dump(), "application/json");
}

}  // namespace

std::string Received::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (same_name(k, name)) return v;
  return {};
}

bool Received::has_header(const std::string& name) const {
  return std::ranges::any_of(headers, [&](const auto& h) { return same_name(h.first, name); });
}

// The signed message is the 15 characters of the prefix followed directly by the decoded challenge
// bytes, so a 32-byte challenge makes 47 bytes. The key must decode to 32 bytes and the signature
// to 64, the sizes Ed25519 fixes.
bool verify_signature(const std::string& public_key, const std::string& challenge, const std::string& signature) {
  auto key = common::base64_decode(public_key), sig = common::base64_decode(signature), ch = common::base64_decode(challenge);
  if (!key || !sig || !ch || key->size() != 32 || sig->size() != 64) return false;
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::string message = "vastrel-auth-v1";
  message.append(ch->begin(), ch->end());
  // No digest is named, as Ed25519 does its own hashing and is verified in one call over the whole
  // message. Both free functions below accept null, so a failed allocation needs no path of its
  // own.
  bool ok = pkey && ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
            EVP_DigestVerify(ctx, sig->data(), sig->size(), reinterpret_cast<const unsigned char*>(message.data()),
                             message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(pkey);
  return ok;
}


FakeService::FakeService(bool reuse, World* world) : reuse_(reuse), world_(world) { listen(0); }

FakeService::~FakeService() {
  // Held channels are released first, so that no handler is still waiting when go_away() joins the
  // server thread.
  release();
  go_away();
}

void FakeService::go_away() {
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
  // The server thread returns once its handlers have finished, so the epoch has to move before
  // this join or an open channel would block it. For the same reason an on_events hook must not
  // call go_away(): the join would wait for the request running the hook.
  thread_.join();
  server_.reset();
}

bool FakeService::come_back() {
  std::lock_guard life(life_mutex_);
  if (server_) return true;
  // port_ keeps the number from the first bind, so base() stays valid across an absence.
  return listen(port_);
}

bool FakeService::away() const {
  std::lock_guard life(life_mutex_);
  return !server_;
}

void FakeService::answer(const std::string& path, int status, std::string body, std::string type) {
  Scripted s;
  s.status = status;
  s.body = std::move(body);
  s.content_type = std::move(type);
  answer(path, std::move(s));
}

void FakeService::answer(const std::string& path, Scripted s) {
  std::lock_guard lock(mutex_);
  scripted_[path].push_back(std::move(s));
}

void FakeService::clear_answers() {
  std::lock_guard lock(mutex_);
  scripted_.clear();
}

void FakeService::live_events(bool on) {
  std::lock_guard lock(mutex_);
  live_ = on;
}

void FakeService::push(std::string chunk) {
  std::lock_guard lock(mutex_);
  // Each open channel gets its own copy. Nothing is kept for later, so a chunk pushed while no
  // channel is open reaches nobody.
  for (auto& stream : streams_) stream.chunks->push_back(chunk);
  changed_.notify_all();
}

void FakeService::push_to(const std::string& key, std::string chunk) {
  std::lock_guard lock(mutex_);
  push_locked(key, std::move(chunk));
}

std::size_t FakeService::open_streams_of(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return std::ranges::count(streams_, key, &Stream::key);
}

void FakeService::end_streams() {
  std::lock_guard lock(mutex_);
  ++epoch_;
  changed_.notify_all();
}

std::size_t FakeService::open_streams() const {
  std::lock_guard lock(mutex_);
  return streams_.size();
}

void FakeService::events(EventScript script) {
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(script));
}

void FakeService::revoke_tokens() {
  std::lock_guard lock(mutex_);
  // Tokens are looked up as a request arrives, so a channel already open carries on after its
  // token is revoked.
  tokens_.clear();
}

void FakeService::revoke_tokens_of(const std::string& key) {
  std::lock_guard lock(mutex_);
  std::erase_if(tokens_, [&](const auto& t) { return t.second == key; });
}

void FakeService::release() {
  std::lock_guard lock(mutex_);
  // Nothing sets this back to false: from here on a held or live channel ends as soon as its
  // scripted chunks are sent.
  released_ = true;
  changed_.notify_all();
}

void FakeService::on_events(std::function<void()> f) {
  std::lock_guard lock(mutex_);
  on_events_ = std::move(f);
}

std::vector<Received> FakeService::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<std::string> FakeService::paths() const {
  std::vector<std::string> out;
  // received() takes mutex_ itself, and the mutex is not recursive, so this method and last() must
  // not lock it.
  for (const auto& r : received()) out.push_back(r.path);
  return out;
}

Received FakeService::last(const std::string& path) const {
  auto all = received();
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (it->path == path) return *it;
  return {};
}

std::string FakeService::last_token() const {
  std::lock_guard lock(mutex_);
  return last_token_;
}

bool FakeService::listen(int port) {
  auto server = std::make_unique<httplib::Server>();
  if (!reuse_) server->set_keep_alive_max_count(1);
  server->Get(".*", [this](const httplib::Request& q, httplib::Response& r) { handle(q, r); });
  server->Post(".*", [this](const httplib::Request& q, httplib::Response& r) { handle(q, r); });
  // Port 0 is the first start and takes any free port. Later starts ask for that same port, and a
  // failed bind returns before server_ is set, so away() still holds.
  if (port == 0) port_ = server->bind_to_any_port("127.0.0.1");
  else if (!server->bind_to_port("127.0.0.1", port)) return false;
  server_ = std::move(server);
  thread_ = std::thread([s = server_.get()] { s->listen_after_bind(); });
  // stop() does nothing to a server that has not begun listening.
  while (!server_->is_running()) std::this_thread::yield();
  return true;
}

std::optional<std::string> FakeService::proven(const nlohmann::json& body) {
  if (!body.is_object() || !body.contains("public_key") || !body.contains("challenge") ||
      !body.contains("signature") || !body["public_key"].is_string() || !body["challenge"].is_string() ||
      !body["signature"].is_string())
    return std::nullopt;
  std::string key = body["public_key"], challenge = body["challenge"], signature = body["signature"];
  // A key has one outstanding challenge, the latest handed out. It is used up once the signature
  // holds, whatever the caller decides afterwards, while a failed proof leaves it in place.
  if (challenges_[key] != challenge || !verify_signature(key, challenge, signature)) return std::nullopt;
  challenges_.erase(key);
  return key;
}

// The caller holds mutex_. Tokens run "token-1", "token-2" and so on, and a new one leaves the
// key's earlier tokens valid.
std::string FakeService::new_token(const std::string& key) {
  last_token_ = "token-" + std::to_string(++issued_);
  tokens_[last_token_] = key;
  return last_token_;
}

void FakeService::push_locked(const std::string& key, std::string chunk) {
  for (auto& stream : streams_)
    if (stream.key == key) stream.chunks->push_back(chunk);
  changed_.notify_all();
}

// The caller holds mutex_, so the channel is listed in streams_ before any later push can look for
// it. The script, position and queue are shared pointers because the provider runs after this call
// has returned.
void FakeService::stream(EventScript script, bool live, const std::string& key, httplib::Response& r) {
  auto shared = std::make_shared<EventScript>(std::move(script));
  auto next = std::make_shared<std::size_t>(0);
  auto pending = std::make_shared<std::deque<std::string>>();
  bool open = live || shared->hold;
  if (open) streams_.push_back({key, pending});
  auto epoch = epoch_;
  r.set_chunked_content_provider(
      "text/event-stream",
      [this, shared, next, pending, open, epoch](std::size_t, httplib::DataSink& sink) {
        // Each call of the provider writes one piece: the scripted chunks in order, then whatever
        // has been pushed. The epoch is not checked here, so a channel being ended still sends its
        // script in full.
        if (*next < shared->chunks.size()) {
          const auto& c = shared->chunks[(*next)++];
          return sink.write(c.data(), c.size());
        }
        std::unique_lock wait(mutex_);
        while (open && !released_ && epoch_ == epoch) {
          if (!pending->empty()) {
            auto c = std::move(pending->front());
            pending->pop_front();
            // The lock is dropped before writing, so a slow reader cannot hold up other requests
            // or pushes.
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
        // The queue's address identifies the channel, since several channels may belong to one
        // key.
        std::erase_if(streams_, [&](const Stream& s) { return s.chunks == pending; });
      });
}

void FakeService::handle(const httplib::Request& q, httplib::Response& r) {
  std::unique_lock lock(mutex_);
  Received got{q.method, q.path, q.body, {}};
  for (const auto& [k, v] : q.headers) got.headers.emplace(k, v);
  received_.push_back(got);
  if (auto it = scripted_.find(q.path); it != scripted_.end() && !it->second.empty()) {
    // A copy, as the entry may be popped next. With times at 3 the entry answers as 3, 2 and 1 and
    // is then popped. At 0 it stays in front, and later scripts for the path wait until
    // clear_answers().
    auto s = it->second.front();
    if (s.times == 1) it->second.pop_front();
    else if (s.times > 1) --it->second.front().times;
    // The delay is slept without the lock, so other requests go on meanwhile.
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
    // The counter runs on between challenges, so they differ but are repeatable: the first starts
    // 37, 74, 111, and the second starts at 33 * 37 = 1221, which is 197 as a byte.
    for (auto& b : bytes) b = static_cast<std::uint8_t>(++counter_ * 37);
    auto challenge = common::base64_encode(bytes);
    challenges_[body.value("public_key", "")] = challenge;
    return reply(r, 200, {{"challenge", challenge}});
  }
  if (q.path == "/v1/auth/session" || q.path == "/v1/account/verify") {
    auto proved = proven(body);
    if (!proved) return reply(r, 401, {{"error", "bad_proof"}, {"message", "the proof does not hold"}});
    // The World is called with mutex_ held, which keeps it to one request at a time. It must not
    // call back into methods that lock, such as push_to(), and returns its events in the Reply
    // instead.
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
    // The script is taken before the hook runs, so one the hook queues serves the next connection.
    // The lock is free meanwhile, which lets the hook call this service.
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
      // Events are queued under the same lock and before the reply is set, so they are already
      // waiting on the open channels when the requester gets its answer.
      for (auto& event : answer->events) push_locked(event.key, std::move(event.block));
      return reply(r, answer->status, answer->body);
    }
  if (q.path == "/v1/status") return reply(r, 200, {{"email_codes", true}});
  reply(r, 200, {{"path", q.path}, {"body", body}});
}

}  // namespace tolva::fake_vastrel
