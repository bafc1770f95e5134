// The Vastrel service's rooms and matches, as both sides speak them: the
// game program's client (sdk/) sends these requests and reads these answers
// and events, and the loopback stand-in service (tolva-fake-vastrel) serves
// them. Everything here is the one description of that protocol.
//
// Every request is a POST with a JSON object body and the player's session
// (the bearer token of a sign-in), beside the launcher's own paths; failures
// answer a non-200 status with {"error": key, "message": text}, the error keys
// the game's dialogs show. Events come on the session's event channel
// ("/v1/events"), "event: <name>" with one JSON object as data.
//
// The readers take any JSON value and never throw: a member that is missing
// or of another type reads as its default, so a bad answer gives an empty
// record, not a crash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolva::rooms {

using json = nlohmann::json;

// Requests. Answers: `Room` for the room requests, `Search` for the search ones.
inline constexpr std::string_view kHostPath = "/v1/rooms/host";    // {"title_id": 8 hex digits, "players", "party"}
// A refused join leaves the player in the room they were in.
inline constexpr std::string_view kJoinPath = "/v1/rooms/join";    // {"code"}: the room, or room_not_found / room_full / already_in_party
inline constexpr std::string_view kLeavePath = "/v1/rooms/leave";  // {}: {} (also when in no room)
inline constexpr std::string_view kPartyPath = "/v1/rooms/party";  // {"party"}: the room; not_host for a member
inline constexpr std::string_view kRoomPath = "/v1/rooms/state";   // {}: {"room": the room, or null}
inline constexpr std::string_view kMapNotSharedPath = "/v1/rooms/map-not-shared";  // {}: {}; the host hears kMapNotShared
inline constexpr std::string_view kSearchPath = "/v1/match/search";  // {"game": "versus", "modes": ["playlist:11"]}: the search
inline constexpr std::string_view kStopPath = "/v1/match/stop";      // {}: the search, stopped
inline constexpr std::string_view kSearchStatePath = "/v1/match/status";  // {}: the search
inline constexpr std::string_view kPartySearchPath = "/v1/match/party";   // {}: the party leader's search, `PartySearch`
inline constexpr std::string_view kTeamsPath = "/v1/match/teams";  // {"in_lobby": bool, left out when unknown}: {"teams": [[names]]}
inline constexpr std::string_view kLobbyPath = "/v1/match/lobby";  // {"state": a `Lobby` word}: {}
inline constexpr std::string_view kInvitePath = "/v1/match/invite";  // {}: {}; the match's invite is sent again

// Every path above, for a service that routes them together.
inline constexpr std::string_view kPaths[] = {kHostPath,   kJoinPath,        kLeavePath,       kPartyPath, kRoomPath,
                                              kMapNotSharedPath, kSearchPath, kStopPath, kSearchStatePath,
                                              kPartySearchPath, kTeamsPath, kLobbyPath, kInvitePath};
bool is_room_path(std::string_view path);

// What the game tells the service of its matchmade lobby (kLobbyPath).
inline constexpr std::string_view kLobbyReady = "ready";  // the lobby is up
inline constexpr std::string_view kLobbyLost = "lost";    // a member lost the lobby
inline constexpr std::string_view kLobbyEnd = "end";      // the party leader ends the match
inline constexpr std::string_view kLobbyLeave = "leave";  // the host leaves the match
inline constexpr std::string_view kLobbyHold = "hold";    // keep the room for the next match
bool is_lobby_word(std::string_view word);

// Events on the channel, and what their data holds.
inline constexpr std::string_view kMemberJoined = "room.member_joined";  // {"code", "name", "members"}, to the others
inline constexpr std::string_view kMemberLeft = "room.member_left";      // {"code", "name", "members"}, to the others
inline constexpr std::string_view kRoomLost = "room.lost";               // {"code", "reason": "host_left" | "closed"}
inline constexpr std::string_view kHostChanged = "room.host_changed";    // {"code", "host": name, "reason": "left" | "silent"}
inline constexpr std::string_view kJoinRefused = "room.join_refused";    // {"code", "error"}: a join refused after it began
inline constexpr std::string_view kMapNotShared = "room.map_not_shared"; // {"code", "name"}, to the host
inline constexpr std::string_view kMatchFound = "match.found";           // a `Search` of phase host or join
inline constexpr std::string_view kMatchInvite = "match.invite";         // {"code", "host"}, to the players who join
inline constexpr std::string_view kMatchEnded = "match.ended";           // {"code", "reason": "host_left" | "ended"}

// Party kinds, as the requests and rooms spell them.
inline constexpr std::string_view kJoinable = "joinable";
inline constexpr std::string_view kInviteOnly = "invite_only";

// Refusals. An invite-only room answers a code as if no room had it: the
// code tells no one that the room exists.
inline constexpr std::string_view kRoomNotFound = "room_not_found";
inline constexpr std::string_view kRoomFull = "room_full";
inline constexpr std::string_view kAlreadyIn = "already_in_party";
inline constexpr std::string_view kNotHost = "not_host";
inline constexpr std::string_view kNotInRoom = "not_in_room";
inline constexpr std::string_view kBadRequest = "bad_request";

// A room as the asking player sees it.
struct Room {
  std::string code;  // eight characters of the code alphabet, no separator
  std::string party = std::string(kJoinable);
  bool host = false;    // the asking player hosts it
  bool leader = false;  // the asking player leads their party
  bool in_match = false;  // a matchmade match's room
  std::string host_name;  // "gamertag#tag"
  std::vector<std::string> members;  // "gamertag#tag", the host first
  std::uint32_t virtual_ip = 0;  // the asking player's address in the room
  std::uint32_t host_ip = 0;     // the host's
  int players = 10;              // places

  bool operator==(const Room&) const = default;
};

// One search for a match, as its player sees it.
struct Search {
  std::string phase = "idle";  // idle, searching, host, join, stopped, failed
  std::vector<std::string> players;  // found so far, or the match's
  std::vector<std::string> party;
  std::string mode;  // "playlist:" and the id, once decided
  std::string error;
  std::vector<std::vector<std::string>> teams;  // once decided
  std::string code;  // the match's room, once decided

  bool operator==(const Search&) const = default;
};

// The party leader's search, as a member follows it.
struct PartySearch {
  std::string state = "idle";  // idle, searching, found
  std::vector<std::string> modes;
  std::int64_t searching_ms = 0;
  std::vector<std::string> players;
  std::vector<std::string> party;

  bool operator==(const PartySearch&) const = default;
};

json to_json(const Room& room);
json to_json(const Search& search);
json to_json(const PartySearch& search);
// A room from a room answer, or none when it holds no room (a state answer's
// {"room": null} included) or its code is not a room code.
std::optional<Room> read_room(const json& answer);
Search read_search(const json& answer);
PartySearch read_party_search(const json& answer);
std::vector<std::vector<std::string>> read_teams(const json& answer);

// Members of an event's data or an answer, with defaults for anything else.
std::string text_of(const json& value, std::string_view key);
bool flag_of(const json& value, std::string_view key);
std::vector<std::string> names_of(const json& value, std::string_view key);

// A room code: eight characters of "0123456789ABCDEFGHJKMNPQRSTVWXYZ".
bool is_code(std::string_view code);

}  // namespace tolva::rooms
