// A stand-in for the Vastrel service on a loopback port: challenges and
// signed sign-ins checked with the installation's public key, session tokens,
// the account endpoints echoing what they received (or answered by a `World`
// of accounts), the event channel with scripted or pushed events, one-off
// scripted answers for any path, and the service going away and coming back
// on the same port.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class DataSink;
struct Request;
struct Response;
class Server;
}  // namespace httplib

namespace tolva::fake_vastrel {

struct Received {
  std::string method;
  std::string path;
  std::string body;
  std::multimap<std::string, std::string> headers;  // names as sent

  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
  // The first header of that name, in any case; empty without one.
  std::string header(const std::string& name) const;
  bool has_header(const std::string& name) const;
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

// Whether `signature` is the Ed25519 signature of the service's sign-in message
// for `challenge`, by `public_key` (all base64).
bool verify_signature(const std::string& public_key, const std::string& challenge, const std::string& signature);

class FakeService {
 public:
  // `reuse`: connections stay open between requests.
  explicit FakeService(bool reuse = false, World* world = nullptr);
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // The port closes: requests are refused and open event channels end.
  void go_away();
  // The service answers on its port again; false when the port is taken.
  bool come_back();
  bool away() const;

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The next request of `path` gets this answer instead of the service's own.
  void answer(const std::string& path, int status, std::string body, std::string type = "application/json");
  void answer(const std::string& path, Scripted s);
  void clear_answers();
  // An event channel opened with no script left stays open and carries what
  // is pushed, until the service goes away or `end_streams`.
  void live_events(bool on);
  void push(std::string chunk);
  // To the open channels of one device key's sessions only.
  void push_to(const std::string& key, std::string chunk);
  std::size_t open_streams_of(const std::string& key) const;
  // Open channels end cleanly, as a service ends them.
  void end_streams();
  std::size_t open_streams() const;
  void events(EventScript script);
  // Every token given so far stops being accepted.
  void revoke_tokens();
  // The sessions of one key stop being accepted.
  void revoke_tokens_of(const std::string& key);
  void release();
  // Called as a request of the event channel arrives, before it is answered.
  void on_events(std::function<void()> f);

  std::vector<Received> received() const;
  std::vector<std::string> paths() const;
  Received last(const std::string& path) const;
  std::string last_token() const;

 private:
  bool listen(int port);
  std::optional<std::string> proven(const nlohmann::json& body);
  std::string new_token(const std::string& key);
  void push_locked(const std::string& key, std::string chunk);
  void stream(EventScript script, bool live, const std::string& key, httplib::Response& r);
  void handle(const httplib::Request& q, httplib::Response& r);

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

}  // namespace tolva::fake_vastrel
