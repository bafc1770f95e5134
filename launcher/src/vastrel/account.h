// The account side of the service: where the player's identity and gamertag
// come from, the request that signs in on demand, and the readers of the
// service's status and e-mail-code answers.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/folders.h"
#include "vastrel/vastrel.h"

namespace tolva::vastrel {

// The digest that names this computer to the service: the system's machine
// identifier (under `root`), else the identity's address; never the
// identifier itself.
std::string machine_hash(const Identity& identity, const std::filesystem::path& root = "/");

// The identity of this installation, from the saves folder (error "identity").
Outcome<Identity> vastrel_identity(const settings::Env& env);
// The runtime's user name, trimmed; "User" when it has none (error "settings").
Outcome<std::string> vastrel_gamertag(const settings::Env& env);

// Who signs in: passed in so that tests and the event channel share one form.
struct Player {
  std::function<Outcome<Identity>()> identity;
  std::function<Outcome<std::string>()> gamertag;
  std::filesystem::path root = "/";  // where /etc/machine-id is

  static Player of(const settings::Env& env, std::filesystem::path root = "/");
};

// A POST with the session token: signs in first when there is none, and once
// more when the service turns the token down (401).
Outcome<nlohmann::ordered_json> vastrel_account_request(Vastrel& vastrel, const Player& player, std::string_view path,
                                                        const nlohmann::json& body);

struct GameStatus {
  bool online = true;
  bool maintenance = false;
  std::optional<std::string> maintenance_until;
  std::optional<std::string> motd;
  std::optional<std::string> min_launcher;
};

struct Warning {
  std::string action;
  std::string scope;
  std::string at;
};

struct Status {
  bool email_codes = true;
  bool maintenance = false;
  std::optional<std::string> maintenance_until;
  std::optional<std::string> motd;
  std::optional<GameStatus> game;
  std::vector<Warning> warnings;
};
void to_json(nlohmann::ordered_json& j, const GameStatus& g);
void to_json(nlohmann::ordered_json& j, const Warning& w);
void to_json(nlohmann::ordered_json& j, const Status& s);

struct CodeSent {
  std::uint64_t expires_in = 600;
  std::uint64_t resend_in = 60;
  bool code_needed = true;
  std::optional<std::string> dev_code;  // six ASCII digits, from a development server
};
void to_json(nlohmann::ordered_json& j, const CodeSent& c);

// Any shape of answer gives a record; what is missing or mistyped takes its default.
Status status_from(const nlohmann::ordered_json& answer);
CodeSent code_sent(const nlohmann::ordered_json& answer);

// The service paths that the friends command may reach, matched whole.
inline constexpr std::array<std::string_view, 15> kFriendsPaths = {
    "/v1/friends",           "/v1/friends/request", "/v1/friends/accept",       "/v1/friends/decline",
    "/v1/friends/cancel",    "/v1/friends/remove",  "/v1/friends/block",        "/v1/friends/unblock",
    "/v1/friends/favourite", "/v1/friends/availability", "/v1/friends/room",    "/v1/invitations",
    "/v1/invitations/room",  "/v1/invitations/decline",  "/v1/reports",
};
bool friends_path(std::string_view path);

}  // namespace tolva::vastrel
