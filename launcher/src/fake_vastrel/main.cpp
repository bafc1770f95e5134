// tolva-fake-vastrel: a stand-in for the Vastrel service on loopback, for the
// launcher's window tests. Point the launcher at it with VASTREL_API_URL.
//
// Started, it prints one line of JSON on stdout and keeps running until it is
// sent SIGTERM or SIGINT (or POST /quit):
//   {"url":"http://127.0.0.1:PORT","control":"http://127.0.0.1:CPORT","key":"<its public key>","code":"135790"}
//
// The service (url): the sign-in with the computer's Ed25519 key (challenge,
// session, e-mail-code verification), the account and its devices, e-mail
// codes (every code it sends is `code`; others are refused with "bad_code"),
// the e-mail change and its verification, export, deletion, the friends
// lists with rooms and invitations, reports, the status and the event
// channel, which stays open and carries what the control pushes. Keys are
// linked to accounts: a sign-in with a key no account knows is refused with
// "no_account", unless adopting is on. Every account also lists a second
// device, the fake's own key made at start ("key"). A device names the title
// id it reported when its key was linked by a code, else the game's.
//
// The game's rooms and matches (room_service.cpp, the paths and shapes of
// platform/vastrel_rooms): rooms hosted and joined by code, their members and
// parties, and a versus search that matches the players waiting for a mode
// (a party leader's members go along); their events go to the channels of the
// players concerned. A player with no event channel open for the grace (at
// start 15 s; the service's own time away and the minute after it do not
// count) is gone from their room and search, as if they had left.
//
// Options: --adopt (an unknown key that signs in gets the first account,
// made when there is none), --adopt-each (an unknown key gets an account of
// its own, named by its sign-in's gamertag), --code DIGITS (the e-mail code),
// --versions FILE (the game's title id from this versions registry, not the
// built-in one).
//
// The control (control), JSON bodies, answers JSON:
//   GET  /state          {"accounts":[...],"friends":{...},"status":{...},"away":bool,"streams":N,"adopt":bool,
//                         "rooms":{"rooms":[{"code","party","host","members","in_match","teams","lobby"}],
//                                  "waiting":[{"name","modes"}],"match_size":N}}
//   GET  /received       [{"method","path","body"}] of every service request so far
//   POST /away           the service's port closes; open event channels end
//   POST /back           it answers on the same port again
//   POST /answer         {"path", "status":200, "body": text or JSON, "type":"application/json",
//                         "huge": bytes of filler as the body, "base64": the body's bytes in base64,
//                         "location": a Location header,
//                         "times": 1 (0: until cleared), "delay_ms": 0}
//                        the next request(s) of path get this answer instead of the service's own
//   POST /answers/clear  drops every such answer
//   POST /event          {"event": name, "data": JSON} or {"raw": text}: one event on every open channel
//   POST /events/end     open channels end (cleanly, as the service ends them)
//   POST /status         the JSON the service's status request answers from now on
//   POST /account        {"email", "gamertag", "tag", "email_verified", "verify_by", "glow", "public_key"}:
//                        makes or changes the account of that e-mail (of the first account without
//                        one); a "public_key" is linked to it; "glow" (at start false) is the game's
//                        glow unlock, in the account's answer
//   POST /friends        members merged into the friends lists ({"friends":[...]} replaces the friends);
//                        "rooms": {"<friend id>": "<room code>"} sets the codes of joinable friends'
//                        rooms (at start friend 2, Brannoc#2210, is in room QX7M-4KD2)
//   POST /adopt          {"on": bool, "each": bool}
//   POST /match          {"players": N}: a versus match takes N waiting players (2 to 10; at start 2)
//   POST /gone           {"ms": N}: the grace of a player without an event channel (100 to 600000 ms)
//   POST /quit           ends the program
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "common/base64.h"
#include "fake_vastrel/room_service.h"
#include "fake_vastrel/service.h"
#include "vastrel/identity.h"
#include "versions/versions.h"

namespace tolva::fake_vastrel {
namespace {

using json = nlohmann::json;
using vastrel::Identity;
using vastrel::system_random;

// The game's title id in devices, presences and rooms: the registry's, as the launcher's own.
std::string the_title;

std::string iso_in(std::chrono::seconds from_now) {
  auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + from_now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return out;
}

Reply refused(int status, const std::string& error, const std::string& message) {
  return {status, {{"error", error}, {"message", message}}};
}

json text_of(const json& body, const char* key) {
  return body.is_object() && body.contains(key) && body[key].is_string() ? body[key] : json("");
}

struct Account {
  std::string email;
  std::string gamertag;
  std::uint64_t tag = 0;
  bool email_verified = true;
  json verify_by = nullptr;
  bool glow = false;  // the game's glow unlock
  std::string created_at;
  std::vector<std::string> keys;  // the devices
};

class Accounts final : public World {
 public:
  Accounts(std::string own_key, std::string code, bool adopt, bool adopt_each, std::uint32_t seed)
      : own_key_(std::move(own_key)), code_(std::move(code)), adopt_(adopt), adopt_each_(adopt_each), games_(seed) {
    friends_ = {
        {"friends",
         {{{"id", 2}, {"name", "Brannoc#2210"}, {"favourite", true},
           {"presence", {{"status", "playing"}, {"title_id", the_title}, {"party", "joinable"}, {"busy", false}}}},
          {{"id", 3}, {"name", "Ysolde#0381"}, {"favourite", false},
           {"presence", {{"status", "playing"}, {"title_id", the_title}, {"party", "invite_only"}, {"busy", false}}}},
          {{"id", 4}, {"name", "Tamsin#77"}, {"favourite", false}, {"presence", {{"status", "online"}, {"busy", false}}}},
          {{"id", 5}, {"name", "Orrin#5120"}, {"favourite", false},
           {"presence", {{"status", "offline"}, {"last_seen", iso_in(-std::chrono::hours(30))}}}}}},
        {"incoming", {{{"id", 6}, {"name", "Wenna#4040"}}}},
        {"outgoing", {{{"id", 7}, {"name", "Corvin#12"}}}},
        {"blocked", json::array()},
        {"me", {{"availability", "online"}}},
        {"invitations", json::array()},
    };
    rooms_ = {{"2", "QX7M-4KD2"}};
  }

  Reply sign_in(const std::string& path, const json& body, const std::string& key) override {
    std::lock_guard lock(mutex_);
    Account* a = nullptr;
    if (path == "/v1/account/verify") {
      std::string purpose = text_of(body, "purpose"), email = text_of(body, "email");
      if (text_of(body, "code") != code_ || !pending_.contains(purpose + " " + email))
        return {400, {{"error", "bad_code"}, {"message", "that code is not the one sent"}, {"attempts_left", 4}}};
      pending_.erase(purpose + " " + email);
      a = by_email(email);
      if (purpose == "create") {
        if (a) return refused(409, "email_taken", "an account has that e-mail");
        std::string name = text_of(body, "gamertag");
        a = &make(email, name.empty() ? "Player" : name);
        a->email_verified = false;
        a->verify_by = iso_in(std::chrono::days(7));
      }
      if (!a) return refused(404, "no_account", "no account has that e-mail");
      unlink(key);
      a->keys.push_back(key);
      if (auto title = text_of(body, "title_id").get<std::string>(); !title.empty()) titles_[key] = title;
    } else {
      a = by_key(key);
      if (!a && adopt_each_) {
        std::string name = text_of(body, "gamertag");
        a = &make("", name.empty() ? "Player" : name);
        a->keys.push_back(key);
      }
      if (!a && adopt_) {
        if (accounts_.empty()) make("", text_of(body, "gamertag"));
        a = &accounts_.front();
        a->keys.push_back(key);
      }
      if (!a) return refused(404, "no_account", "this computer is not linked to an account");
      if (auto name = text_of(body, "gamertag").get<std::string>(); !name.empty()) a->gamertag = name;
    }
    return {200, {{"gamertag", a->gamertag}, {"tag", a->tag}, {"email_verified", a->email_verified},
                  {"verify_by", a->verify_by}}};
  }

  std::optional<Reply> serve(const std::string& path, const json& body, const std::string& key) override {
    std::lock_guard lock(mutex_);
    if (path == "/v1/status") return Reply{200, status_};
    if (rooms::is_room_path(path)) {
      Account* a = by_key(key);
      if (!a) return refused(404, "no_account", "this computer is not linked to an account");
      return games_.serve(path, body, {key, a->gamertag + "#" + std::to_string(a->tag)});
    }
    if (path == "/v1/account/code") {
      std::string purpose = text_of(body, "purpose"), email = text_of(body, "email");
      if (email.find('@') == std::string::npos) return refused(400, "bad_request", "not an e-mail address");
      if (purpose == "create" && by_email(email)) return refused(409, "email_taken", "an account has that e-mail");
      if (purpose == "signin" && !by_email(email)) return refused(404, "no_account", "no account has that e-mail");
      return sent(purpose + " " + email);
    }
    if (!path.starts_with("/v1/account") && !path.starts_with("/v1/friends") && !path.starts_with("/v1/invitations") &&
        path != "/v1/reports")
      return std::nullopt;
    Account* a = by_key(key);
    if (!a) return refused(404, "no_account", "this computer is not linked to an account");
    if (path == "/v1/account") return Reply{200, view(*a, key)};
    if (path == "/v1/account/export") return Reply{200, {{"account", view(*a, key)}, {"friends", friends_}}};
    if (path == "/v1/account/email/code") {
      std::string email = text_of(body, "email");
      if (email.find('@') == std::string::npos) return refused(400, "bad_request", "not an e-mail address");
      if (by_email(email)) return refused(409, "email_taken", "an account has that e-mail");
      return sent("email " + email);
    }
    if (path == "/v1/account/email/verify") {
      std::string email = text_of(body, "email");
      if (!take("email " + email, body)) return bad_code();
      a->email = email;
      a->email_verified = true;
      a->verify_by = nullptr;
      return Reply{200, json::object()};
    }
    if (path == "/v1/account/verify-email/code") {
      if (a->email_verified) return refused(409, "already_verified", "the e-mail is verified");
      return sent("verify " + a->email);
    }
    if (path == "/v1/account/verify-email") {
      if (!take("verify " + a->email, body)) return bad_code();
      a->email_verified = true;
      a->verify_by = nullptr;
      return Reply{200, json::object()};
    }
    if (path == "/v1/account/delete/code") return sent("delete " + a->email);
    if (path == "/v1/account/delete") {
      if (!take("delete " + a->email, body)) return bad_code();
      std::erase_if(accounts_, [&](const Account& x) { return &x == a; });
      return Reply{200, json::object()};
    }
    if (path == "/v1/account/devices/remove") {
      std::erase(a->keys, text_of(body, "public_key").get<std::string>());
      return Reply{200, json::object()};
    }
    if (path == "/v1/account/web-link") return refused(404, "no_link", "no browser waits with that code");
    if (path == "/v1/account/web-link/answer") return refused(404, "no_link", "no browser waits with that code");
    return befriend(path, body);
  }

  json state() {
    std::lock_guard lock(mutex_);
    json accounts = json::array();
    for (const auto& a : accounts_) {
      auto v = view(a, "");
      v["keys"] = a.keys;
      accounts.push_back(v);
    }
    return {{"accounts", accounts}, {"friends", friends_}, {"status", status_}, {"adopt", adopt_}, {"rooms", games_.state()}};
  }
  RoomService& games() { return games_; }

  void set_status(json status) {
    std::lock_guard lock(mutex_);
    status_ = std::move(status);
  }
  void set_adopt(bool on, bool each) {
    std::lock_guard lock(mutex_);
    adopt_ = on && !each;
    adopt_each_ = on && each;
  }
  void merge_friends(const json& changes) {
    std::lock_guard lock(mutex_);
    if (!changes.is_object()) return;
    for (const auto& [k, v] : changes.items()) friends_[k] = v;
    if (changes.contains("rooms") && changes["rooms"].is_object())
      for (const auto& [id, code] : changes["rooms"].items()) rooms_[id] = code.is_string() ? code.get<std::string>() : "";
    friends_.erase("rooms");
  }
  // Makes or changes the account of an e-mail.
  Reply account(const json& body) {
    std::lock_guard lock(mutex_);
    if (!body.is_object()) return refused(400, "bad_request", "not an object");
    std::string email = text_of(body, "email");
    Account* a = email.empty() ? (accounts_.empty() ? nullptr : &accounts_.front()) : by_email(email);
    if (!a) a = &make(email, "Player");
    if (body.contains("gamertag") && body["gamertag"].is_string()) a->gamertag = body["gamertag"];
    if (body.contains("tag") && body["tag"].is_number_unsigned()) a->tag = body["tag"];
    if (body.contains("email_verified") && body["email_verified"].is_boolean()) a->email_verified = body["email_verified"];
    if (body.contains("verify_by")) a->verify_by = body["verify_by"];
    if (body.contains("glow") && body["glow"].is_boolean()) a->glow = body["glow"];
    if (auto key = text_of(body, "public_key").get<std::string>(); !key.empty()) {
      unlink(key);
      a->keys.push_back(key);
    }
    return {200, view(*a, "")};
  }

 private:
  Account* by_email(const std::string& email) {
    for (auto& a : accounts_)
      if (!email.empty() && a.email == email) return &a;
    return nullptr;
  }
  Account* by_key(const std::string& key) {
    for (auto& a : accounts_)
      if (std::ranges::find(a.keys, key) != a.keys.end()) return &a;
    return nullptr;
  }
  void unlink(const std::string& key) {
    for (auto& a : accounts_) std::erase(a.keys, key);
  }
  Account& make(std::string email, std::string gamertag) {
    Account a{.email = std::move(email), .gamertag = std::move(gamertag), .tag = 1000 + next_tag_++ * 7,
              .created_at = iso_in(-std::chrono::days(40)), .keys = {own_key_}};
    accounts_.push_back(std::move(a));
    return accounts_.back();
  }

  json view(const Account& a, const std::string& key) const {
    json devices = json::array();
    for (const auto& k : a.keys) {
      bool own = k == own_key_;
      auto reported = titles_.find(k);
      devices.push_back({{"public_key", k}, {"platform", own ? "Windows" : "Linux"},
                         {"title_id", reported != titles_.end() ? reported->second : the_title},
                         {"created_at", a.created_at}, {"last_seen_at", iso_in(std::chrono::hours(own ? -26 : 0))},
                         {"current", k == key}});
    }
    return {{"gamertag", a.gamertag}, {"tag", a.tag}, {"email", a.email}, {"email_verified", a.email_verified},
            {"verify_by", a.verify_by}, {"glow", a.glow}, {"created_at", a.created_at}, {"devices", devices}};
  }

  Reply sent(const std::string& what) {
    pending_.insert(what);
    return {200, {{"expires_in", 600}, {"resend_in", 30}, {"code_needed", true}}};
  }
  bool take(const std::string& what, const json& body) {
    if (text_of(body, "code") != code_ || !pending_.contains(what)) return false;
    pending_.erase(what);
    return true;
  }
  static Reply bad_code() {
    return {400, {{"error", "bad_code"}, {"message", "that code is not the one sent"}, {"attempts_left", 4}}};
  }

  json* person(json& list, const json& id) {
    for (auto& p : list)
      if (p.is_object() && p.value("id", json()) == id) return &p;
    return nullptr;
  }
  void drop(json& list, const json& id) {
    json kept = json::array();
    for (auto& p : list)
      if (!(p.is_object() && p.value("id", json()) == id)) kept.push_back(p);
    list = kept;
  }

  Reply befriend(const std::string& path, const json& body) {
    json id = body.is_object() ? body.value("id", json()) : json();
    auto& list = friends_["friends"];
    if (path == "/v1/friends") return {200, friends_};
    if (path == "/v1/friends/request") {
      std::string name = text_of(body, "name");
      if (name.empty()) return refused(400, "bad_request", "no name");
      friends_["outgoing"].push_back({{"id", 100 + friends_["outgoing"].size()}, {"name", name}});
      return {200, {{"result", "sent"}}};
    }
    if (path == "/v1/friends/accept") {
      json* from = person(friends_["incoming"], id);
      if (!from) return refused(404, "not_found", "no such request");
      list.push_back({{"id", id}, {"name", (*from)["name"]}, {"favourite", false},
                      {"presence", {{"status", "online"}, {"busy", false}}}});
      drop(friends_["incoming"], id);
      return {200, json::object()};
    }
    if (path == "/v1/friends/decline") return drop(friends_["incoming"], id), Reply{200, json::object()};
    if (path == "/v1/friends/cancel") return drop(friends_["outgoing"], id), Reply{200, json::object()};
    if (path == "/v1/friends/remove") return drop(list, id), Reply{200, json::object()};
    if (path == "/v1/friends/availability") {
      std::string availability = text_of(body, "availability");
      if (availability != "online" && availability != "busy" && availability != "invisible")
        return refused(400, "bad_request", "not an availability");
      friends_["me"]["availability"] = availability;
      return {200, {{"availability", availability}}};
    }
    if (path == "/v1/friends/favourite") {
      if (json* f = person(list, id)) (*f)["favourite"] = body.value("favourite", false);
      return {200, json::object()};
    }
    if (path == "/v1/friends/block") {
      if (json* f = person(list, id)) friends_["blocked"].push_back({{"id", id}, {"name", (*f)["name"]}});
      drop(list, id);
      return {200, json::object()};
    }
    if (path == "/v1/friends/unblock") return drop(friends_["blocked"], id), Reply{200, json::object()};
    if (path == "/v1/friends/room") {
      json* f = person(list, id);
      auto room = rooms_.find(id.is_number() ? std::to_string(id.get<long long>()) : id.dump());
      if (!f || room == rooms_.end() || (*f)["presence"].value("party", "") != "joinable")
        return refused(403, "invite_only", "that room takes invited players only");
      return {200, {{"code", room->second}, {"title_id", the_title}}};
    }
    if (path == "/v1/invitations/room") {
      json* invitation = person(friends_["invitations"], id);
      if (!invitation) return refused(404, "room_not_found", "that room is closed");
      return {200, {{"code", invitation->value("code", "INVT-0001")}, {"title_id", the_title}}};
    }
    if (path == "/v1/invitations/decline") return drop(friends_["invitations"], id), Reply{200, json::object()};
    if (path == "/v1/invitations") return refused(409, "not_in_room", "the player is in no room");
    if (path == "/v1/reports") return {200, json::object()};
    return refused(404, "not_found", "no such path");
  }

  std::mutex mutex_;
  std::string own_key_;
  std::string code_;
  bool adopt_;
  bool adopt_each_;
  RoomService games_;  // the game's rooms and matches
  std::vector<Account> accounts_;
  std::set<std::string> pending_;  // "purpose e-mail" of the codes sent
  std::map<std::string, std::string> titles_;  // key: the title id its device reported when it was linked
  json friends_;
  std::map<std::string, std::string> rooms_;  // friend id: room code
  json status_ = {{"email_codes", true}, {"maintenance", false}, {"motd", nullptr}, {"game", {{"online", true}}},
                  {"warnings", json::array()}};
  std::uint64_t next_tag_ = 1;
};

std::atomic<bool> quitting = false;

void on_signal(int) { quitting = true; }

void reply(httplib::Response& r, const json& body, int status = 200) {
  r.status = status;
  r.set_content(body.dump(), "application/json");
}

Scripted scripted(const json& body) {
  Scripted s;
  s.status = body.value("status", 200);
  s.content_type = body.value("type", "application/json");
  if (body.contains("huge") && body["huge"].is_number_unsigned())
    s.body.assign(body["huge"].get<std::size_t>(), 'x');
  else if (auto bytes = body.contains("base64") && body["base64"].is_string()
                            ? common::base64_decode(body["base64"].get<std::string>())
                            : std::nullopt)
    s.body.assign(bytes->begin(), bytes->end());
  else if (body.contains("body"))
    s.body = body["body"].is_string() ? body["body"].get<std::string>() : body["body"].dump();
  if (body.contains("location") && body["location"].is_string()) s.headers.emplace("Location", body["location"]);
  s.times = body.value("times", 1);
  s.delay = std::chrono::milliseconds(body.value("delay_ms", 0));
  return s;
}

std::string event_block(const json& body) {
  if (body.contains("raw") && body["raw"].is_string()) return body["raw"];
  return "event: " + body.value("event", std::string("message")) + "\ndata: " + body.value("data", json()).dump() +
         "\n\n";
}

int run(int argc, char** argv) {
  bool adopt = false, adopt_each = false;
  std::string code = "135790";
  versions::Registry registry = versions::Registry::bundled();
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--adopt") adopt = true;
    else if (a == "--adopt-each") adopt_each = true;
    else if (a == "--code" && i + 1 < argc) code = argv[++i];
    else if (a == "--versions" && i + 1 < argc) {
      std::ifstream in(argv[++i]);
      std::ostringstream text;
      text << in.rdbuf();
      auto read = versions::Registry::parse(text.str());
      if (!in || !read) {
        std::cerr << argv[i] << ": " << (read ? std::string("cannot be read") : read.error()) << "\n";
        return 2;
      }
      registry = std::move(*read);
    } else {
      std::cerr << "usage: tolva-fake-vastrel [--adopt] [--adopt-each] [--code DIGITS] [--versions FILE]\n";
      return 2;
    }
  }
  the_title = registry.title_id;
  for (auto& c : the_title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Identity own;
  if (!system_random(own.key_seed)) {
    std::cerr << "no random source\n";
    return 1;
  }
  auto key = own.public_key();
  if (!key) {
    std::cerr << key.error() << "\n";
    return 1;
  }

  Accounts world(*key, code, adopt, adopt_each, std::random_device{}());
  // A connection a request: an idle kept one would still be answered once
  // the service has gone away.
  FakeService service(false, &world);
  service.live_events(true);

  httplib::Server control;
  control.Get("/state", [&](const httplib::Request&, httplib::Response& r) {
    auto state = world.state();
    state["away"] = service.away();
    state["streams"] = service.open_streams();
    reply(r, state);
  });
  control.Get("/received", [&](const httplib::Request&, httplib::Response& r) {
    json out = json::array();
    for (const auto& got : service.received()) {
      auto body = got.json();
      out.push_back({{"method", got.method}, {"path", got.path}, {"body", body.is_discarded() ? json(got.body) : body}});
    }
    reply(r, out);
  });
  control.Post("/away", [&](const httplib::Request&, httplib::Response& r) {
    service.go_away();
    reply(r, {{"away", true}});
  });
  control.Post("/back", [&](const httplib::Request&, httplib::Response& r) {
    bool back = service.come_back();
    reply(r, {{"away", !back}}, back ? 200 : 500);
  });
  control.Post("/answer", [&](const httplib::Request& q, httplib::Response& r) {
    auto body = json::parse(q.body, nullptr, false);
    if (!body.is_object() || !body.contains("path") || !body["path"].is_string())
      return reply(r, {{"error", "an answer needs a path"}}, 400);
    service.answer(body["path"], scripted(body));
    reply(r, json::object());
  });
  control.Post("/answers/clear", [&](const httplib::Request&, httplib::Response& r) {
    service.clear_answers();
    reply(r, json::object());
  });
  control.Post("/event", [&](const httplib::Request& q, httplib::Response& r) {
    auto body = json::parse(q.body, nullptr, false);
    if (!body.is_object()) return reply(r, {{"error", "an event is an object"}}, 400);
    service.push(event_block(body));
    reply(r, {{"streams", service.open_streams()}});
  });
  control.Post("/events/end", [&](const httplib::Request&, httplib::Response& r) {
    service.end_streams();
    reply(r, json::object());
  });
  control.Post("/status", [&](const httplib::Request& q, httplib::Response& r) {
    world.set_status(json::parse(q.body, nullptr, false));
    reply(r, json::object());
  });
  control.Post("/account", [&](const httplib::Request& q, httplib::Response& r) {
    auto made = world.account(json::parse(q.body, nullptr, false));
    reply(r, made.body, made.status);
  });
  control.Post("/friends", [&](const httplib::Request& q, httplib::Response& r) {
    world.merge_friends(json::parse(q.body, nullptr, false));
    reply(r, json::object());
  });
  control.Post("/adopt", [&](const httplib::Request& q, httplib::Response& r) {
    auto body = json::parse(q.body, nullptr, false);
    if (!body.is_object()) return reply(r, {{"error", "adopting takes an object"}}, 400);
    world.set_adopt(body.value("on", true), body.value("each", false));
    reply(r, json::object());
  });
  control.Post("/match", [&](const httplib::Request& q, httplib::Response& r) {
    auto body = json::parse(q.body, nullptr, false);
    int players = body.is_object() && body.contains("players") && body["players"].is_number_integer() ? body["players"].get<int>() : 0;
    if (!world.games().set_match_size(players)) return reply(r, {{"error", "a match takes 2 to 10 players"}}, 400);
    reply(r, json::object());
  });
  control.Post("/gone", [&](const httplib::Request& q, httplib::Response& r) {
    auto body = json::parse(q.body, nullptr, false);
    long long ms = body.is_object() && body.contains("ms") && body["ms"].is_number_integer() ? body["ms"].get<long long>() : 0;
    if (!world.games().set_gone_after(std::chrono::milliseconds(ms)))
      return reply(r, {{"error", "the grace is 100 to 600000 ms"}}, 400);
    reply(r, json::object());
  });
  control.Post("/quit", [&](const httplib::Request&, httplib::Response& r) {
    quitting = true;
    reply(r, json::object());
  });
  int control_port = control.bind_to_any_port("127.0.0.1");
  std::thread controller([&] { control.listen_after_bind(); });

  struct sigaction action{};
  action.sa_handler = on_signal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  std::cout << json{{"url", service.base()}, {"control", "http://127.0.0.1:" + std::to_string(control_port)},
                    {"key", *key}, {"code", code}}
                   .dump()
            << std::endl;
  // While the service is away and for the clients' longest wait after it,
  // before they open their channels again, everyone counts as heard.
  auto away_until = std::chrono::steady_clock::time_point{};
  while (!quitting) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto now = std::chrono::steady_clock::now();
    if (service.away()) away_until = now + std::chrono::seconds(60);
    std::set<std::string> heard;
    for (const auto& player : world.games().players())
      if (now < away_until || service.open_streams_of(player) > 0) heard.insert(player);
    for (auto& event : world.games().sweep(heard, now)) service.push_to(event.key, std::move(event.block));
  }
  control.stop();
  controller.join();
  return 0;
}

}  // namespace
}  // namespace tolva::fake_vastrel

int main(int argc, char** argv) { return tolva::fake_vastrel::run(argc, argv); }
