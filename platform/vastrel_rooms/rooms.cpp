/*
 * Turns the protocol's JSON into plain records and back, and checks its paths, lobby words and
 * room codes. The record readers fetch fields through small helpers that look a key up, test its
 * type and only then convert it, since nlohmann's get throws on a type mismatch. Each reader then
 * settles what a bad value means for its field: a default, a clamp, a failed search or no room.
 * The functions share no mutable state, so they need no order of calls.
 */
#include "vastrel_rooms/rooms.h"

#include <algorithm>

namespace tolva::rooms {
namespace {

constexpr std::string_view kCodeAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// The result points into the caller's value and is good only while that value lives unchanged. A
// key holding JSON null is found, so a null pointer means absent, not null.
const json* member(const json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

std::uint32_t address_of(const json& value, std::string_view key) {
  const json* m = member(value, key);
  // Parsed integers without a minus sign count as unsigned. A json built from a signed C++ integer
  // does not, and reads as 0 even when positive.
  if (!m || !m->is_number_unsigned()) return 0;
  auto n = m->get<std::uint64_t>();
  // Compared in 64 bits before narrowing: 4294967297 would otherwise wrap to 1 and pass for an
  // address.
  return n > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(n);
}

}  // namespace

bool is_room_path(std::string_view path) { return std::ranges::find(kPaths, path) != std::end(kPaths); }

bool is_lobby_word(std::string_view word) {
  return word == kLobbyReady || word == kLobbyLost || word == kLobbyEnd || word == kLobbyLeave || word == kLobbyHold;
}

bool is_code(std::string_view code) {
  // I, L, O and U are not in the alphabet, and lower case is refused, not folded.
  return code.size() == 8 && std::ranges::all_of(code, [](char c) { return kCodeAlphabet.find(c) != std::string_view::npos; });
}

std::string text_of(const json& value, std::string_view key) {
  const json* m = member(value, key);
  return m && m->is_string() ? m->get<std::string>() : std::string();
}

bool flag_of(const json& value, std::string_view key) {
  const json* m = member(value, key);
  return m && m->is_boolean() && m->get<bool>();
}

std::vector<std::string> names_of(const json& value, std::string_view key) {
  std::vector<std::string> out;
  const json* m = member(value, key);
  if (!m || !m->is_array()) return out;
  // Items of other types are dropped and the rest close up, so an index here need not match the
  // array's.
  for (const auto& item : *m)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

// The keys must stay the same as those read_room asks for: a mismatch raises no error, the field
// just reads as its default.
json to_json(const Room& room) {
  return {{"code", room.code},         {"party", room.party},         {"host", room.host},
          {"leader", room.leader},     {"in_match", room.in_match},   {"host_name", room.host_name},
          {"members", room.members},   {"virtual_ip", room.virtual_ip}, {"host_ip", room.host_ip},
          {"players", room.players}};
}

json to_json(const Search& search) {
  return {{"phase", search.phase}, {"players", search.players}, {"party", search.party}, {"mode", search.mode},
          {"error", search.error}, {"teams", search.teams},     {"code", search.code}};
}

json to_json(const PartySearch& search) {
  return {{"state", search.state},     {"modes", search.modes}, {"searching_ms", search.searching_ms},
          {"players", search.players}, {"party", search.party}};
}

std::optional<Room> read_room(const json& answer) {
  // A state answer wraps the room; the other room answers are the room.
  const json* wrapped = member(answer, "room");
  // A "room" member wins even when it is null, so the outer object's own fields are then never
  // consulted.
  const json& value = wrapped ? *wrapped : answer;
  Room room;
  room.code = text_of(value, "code");
  if (!is_code(room.code)) return std::nullopt;
  room.party = text_of(value, "party") == kInviteOnly ? std::string(kInviteOnly) : std::string(kJoinable);
  room.host = flag_of(value, "host");
  room.leader = flag_of(value, "leader");
  room.in_match = flag_of(value, "in_match");
  room.host_name = text_of(value, "host_name");
  room.members = names_of(value, "members");
  room.virtual_ip = address_of(value, "virtual_ip");
  room.host_ip = address_of(value, "host_ip");
  // Only integers count, so 1e9 keeps the default 10, while 500 becomes 64 and 0 becomes 1.
  // Clamping comes before the narrowing to int.
  if (const json* players = member(value, "players"); players && players->is_number_integer())
    room.players = std::clamp(players->get<std::int64_t>(), std::int64_t{1}, std::int64_t{64});
  return room;
}

Search read_search(const json& answer) {
  Search search;
  static constexpr std::string_view kPhases[] = {"idle", "searching", "host", "join", "stopped", "failed"};
  const std::string phase = text_of(answer, "phase");
  // A search in a phase this side does not know has failed: it would never end.
  search.phase = std::ranges::find(kPhases, phase) != std::end(kPhases) ? phase : "failed";
  search.players = names_of(answer, "players");
  search.party = names_of(answer, "party");
  search.mode = text_of(answer, "mode");
  search.error = text_of(answer, "error");
  // Runs after both fields are read, so a key the service sent is kept and only a failure without
  // one gets "server".
  if (search.phase == "failed" && search.error.empty()) search.error = "server";
  search.teams = read_teams(answer);
  search.code = text_of(answer, "code");
  return search;
}

PartySearch read_party_search(const json& answer) {
  PartySearch search;
  const std::string state = text_of(answer, "state");
  // An unknown state falls back to idle here, where an unknown search phase becomes failed.
  search.state = state == "searching" || state == "found" ? state : "idle";
  search.modes = names_of(answer, "modes");
  if (const json* ms = member(answer, "searching_ms"); ms && ms->is_number_integer())
    search.searching_ms = std::max<std::int64_t>(ms->get<std::int64_t>(), 0);
  search.players = names_of(answer, "players");
  search.party = names_of(answer, "party");
  return search;
}

std::vector<std::vector<std::string>> read_teams(const json& answer) {
  std::vector<std::vector<std::string>> teams;
  const json* list = member(answer, "teams");
  if (!list || !list->is_array()) return teams;
  for (const auto& team : *list) {
    // A team out of shape stays in its place, empty: the place is the team's number.
    std::vector<std::string> names;
    if (!team.is_array()) {
      teams.push_back(std::move(names));
      continue;
    }
    for (const auto& name : team)
      if (name.is_string()) names.push_back(name.get<std::string>());
    teams.push_back(std::move(names));
  }
  return teams;
}

}  // namespace tolva::rooms
