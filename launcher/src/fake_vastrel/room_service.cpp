/*
 * Keeps player rooms and a match queue in memory, and answers each request path with a status, a
 * JSON body and events addressed to players. serve handles the requests: it changes rooms_ and
 * where_, the index from player key to room code, queues searches in waiting_ and keeps finished
 * or stopped ones in found_. match_waiting turns waiting parties into match rooms, and sweep drops
 * players who have gone quiet. The entry points take the mutex and the helpers do not, so a helper
 * must run with it held. Events are only returned here, for the caller to deliver.
 */
#include "fake_vastrel/room_service.h"

#include <algorithm>
#include <utility>

namespace tolva::fake_vastrel {
namespace {

using json = nlohmann::json;

// 32 symbols, with I, L, O and U left out. new_code takes its index range from the size, so the
// set can change without touching the loop there.
constexpr std::string_view kCodeAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// The reply carries no events, so serve makes its refusals before it changes a room or queues an
// event; a later refusal would lose what was queued.
Reply refused(int status, std::string_view error, const std::string& message) {
  return {status, {{"error", error}, {"message", message}}, {}};
}

std::vector<std::string> names(const std::vector<Player>& players) {
  std::vector<std::string> out;
  for (const auto& p : players) out.push_back(p.name);
  return out;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
  return std::ranges::find(list, item) != list.end();
}

bool shares(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return std::ranges::any_of(a, [&](const std::string& m) { return std::ranges::find(b, m) != b.end(); });
}

}  // namespace

RoomService::RoomService(std::uint32_t seed) : random_(seed) {}

// Accepts 2 to 10; any other value returns false and leaves the old size in force. The upper bound
// equals the player limit that match_waiting writes into a match room.
bool RoomService::set_match_size(int players) {
  if (players < 2 || players > 10) return false;
  std::lock_guard lock(mutex_);
  match_size_ = players;
  return true;
}

// Draws eight symbols and tries again while a room holds that code. A code is unique only among
// current rooms, so one from a closed room may come up again.
std::string RoomService::new_code() {
  std::uniform_int_distribution<std::size_t> digit(0, kCodeAlphabet.size() - 1);
  for (;;) {
    std::string code;
    for (int i = 0; i < 8; ++i) code.push_back(kCodeAlphabet[digit(random_)]);
    if (!rooms_.contains(code)) return code;
  }
}

// Builds the room as the player with this key sees it: host, leader and virtual_ip depend on who
// asks. Addresses follow the position in members, so the third member gets 10.0.0.3. The host
// stands first in that list, both when a room is made and after a match changes its host.
rooms::Room RoomService::view(const Room& room, const std::string& key) const {
  rooms::Room out;
  out.code = room.code;
  out.party = room.party;
  out.host = room.host == key;
  // In a match, every player leads their own party but the members carried along with theirs.
  out.leader = out.host || (room.in_match && !room.led_by.contains(key));
  out.in_match = room.in_match;
  out.players = room.players;
  out.members = names(room.members);
  for (std::size_t i = 0; i < room.members.size(); ++i) {
    const auto ip = static_cast<std::uint32_t>(0x0A000001 + i);  // 10.0.0.1 for the host
    if (room.members[i].key == room.host) {
      out.host_name = room.members[i].name;
      out.host_ip = ip;
    }
    if (room.members[i].key == key) out.virtual_ip = ip;
  }
  return out;
}

RoomService::Room* RoomService::room_of(const std::string& key) {
  // as_const picks the const overload; without it this would call itself forever. Casting const
  // away is allowed because this overload runs on a non-const object.
  return const_cast<Room*>(std::as_const(*this).room_of(key));
}

// Goes from key to code to room, and gives nullptr if either step finds nothing. The pointer is
// into rooms_, so it must not be used once that room is erased.
const RoomService::Room* RoomService::room_of(const std::string& key) const {
  auto at = where_.find(key);
  if (at == where_.end()) return nullptr;
  auto room = rooms_.find(at->second);
  return room == rooms_.end() ? nullptr : &room->second;
}

// The whole party comes back only for the host of a room that is not in a match; anyone else
// counts as a party of one. The leader is first in either case, which match_waiting relies on when
// it takes front().
std::vector<Player> RoomService::party_of(const Player& leader) const {
  const Room* room = room_of(leader.key);
  if (!room || room->in_match || room->host != leader.key) return {leader};
  return room->members;
}

void RoomService::tell(Events& events, const std::string& key, std::string_view event, const json& data) const {
  // This is the server-sent events format, where a blank line ends the event. dump() without an
  // indent writes one line and escapes line breaks inside strings, so the data cannot split the
  // frame.
  events.push_back({key, "event: " + std::string(event) + "\ndata: " + data.dump() + "\n\n"});
}

void RoomService::tell_others(Events& events, const Room& room, const std::string& key, std::string_view event,
                        const json& data) const {
  for (const auto& m : room.members)
    if (m.key != key) tell(events, m.key, event, data);
}

// Takes the player out of their room, and does nothing more if they have none. What follows
// depends on who left: an empty room is erased without events, a guest's exit is announced, a
// match passes to a new host, and a party room closes with its host. waiting_ and found_ are not
// touched, so callers clear those themselves. silent only changes the reason given when a match
// changes host.
void RoomService::leave(const std::string& key, Events& events, bool silent) {
  Room* room = room_of(key);
  where_.erase(key);
  if (!room) return;
  auto gone = std::ranges::find(room->members, key, &Player::key);
  if (gone == room->members.end()) return;
  // Copied because the erase below destroys the entry, and the events still need the name.
  const Player left = *gone;
  room->members.erase(gone);
  room->led_by.erase(key);
  if (room->members.empty()) {
    rooms_.erase(room->code);
    return;
  }
  if (room->host != key) {
    tell_others(events, *room, key, rooms::kMemberLeft,
                {{"code", room->code}, {"name", left.name}, {"members", names(room->members)}});
    return;
  }
  if (room->in_match) {
    // A match goes on with the next member as its host.
    room->host = room->members.front().key;
    tell_others(events, *room, key, rooms::kHostChanged,
                {{"code", room->code}, {"host", room->members.front().name}, {"reason", silent ? "silent" : "left"}});
    return;
  }
  // The others lose their where_ entries too, or they would still point at a code that is about to
  // be erased.
  for (const auto& m : room->members) {
    where_.erase(m.key);
    tell(events, m.key, rooms::kRoomLost, {{"code", room->code}, {"reason", "host_left"}, {"host", left.name}});
  }
  rooms_.erase(room->code);
}

// A waiting player gets a fresh picture of the queue; otherwise the answer is the result stored in
// found_, or an empty Search if there is none.
rooms::Search RoomService::search_of(const std::string& key) const {
  auto at = std::ranges::find(waiting_, key, [](const Waiting& w) { return w.player.key; });
  if (at == waiting_.end()) {
    auto found = found_.find(key);
    return found == found_.end() ? rooms::Search{} : found->second;
  }
  rooms::Search search;
  search.phase = "searching";
  // Lists players in queue order whose modes overlap with this player's, whole parties included.
  // The name check matters when a guest and their leader both wait, since the guest would be
  // listed twice. The list stops at match_size_: with size 4, parties of 3 and 2 show four names,
  // though match_waiting would not split the second party.
  for (const auto& w : waiting_) {
    if (!shares(w.modes, at->modes)) continue;
    for (const auto& p : party_of(w.player))
      if (!has(search.players, p.name) && search.players.size() < static_cast<std::size_t>(match_size_))
        search.players.push_back(p.name);
  }
  search.party = names(party_of(at->player));
  return search;
}

void RoomService::stop_waiting(const std::string& key) {
  std::erase_if(waiting_, [&](const Waiting& w) { return w.player.key == key; });
}

// Forms matches until no group fits. The lists are rebuilt on each pass because a match removes
// its players from waiting_ and may close their rooms; as every match takes at least one entry off
// the queue, the loop ends.
void RoomService::match_waiting(Events& events) {
  for (;;) {
    // Each waiting player with the party they lead; a member whose leader
    // waits too comes along with the leader.
    std::vector<std::vector<Player>> parties;
    // Runs parallel to parties: modes[i] belongs to parties[i], so both are pushed together or
    // skipped together.
    std::vector<std::vector<std::string>> modes;
    for (const auto& w : waiting_) {
      const Room* room = room_of(w.player.key);
      if (room && !room->in_match && room->host != w.player.key &&
          std::ranges::find(waiting_, room->host, [](const Waiting& x) { return x.player.key; }) != waiting_.end())
        continue;
      parties.push_back(party_of(w.player));
      modes.push_back(w.modes);
    }
    // The first mode, in the order the players came and their modes, that
    // the parties of exactly enough players share.
    const auto size = static_cast<std::size_t>(match_size_);
    std::string mode;
    std::vector<std::size_t> group;
    for (const auto& first : modes) {
      for (const auto& m : first) {
        group.clear();
        std::size_t players = 0;
        // Fills up from the front of the queue and passes over a party that would overshoot, as
        // parties are not split. With size 4 and parties of 3, 2 and 1 sharing the mode, it takes
        // 3, skips 2 (3 + 2 > 4) and takes 1.
        for (std::size_t i = 0; i < parties.size(); ++i)
          if (has(modes[i], m) && players + parties[i].size() <= size) {
            group.push_back(i);
            players += parties[i].size();
          }
        if (players == size) {
          mode = m;
          break;
        }
      }
      if (!mode.empty()) break;
    }
    if (mode.empty()) return;

    // The party rooms are still in rooms_ at this point, so the new code differs from theirs. The
    // first party in the group supplies the host, who also becomes the first member.
    Room match{.code = new_code(), .party = std::string(rooms::kInviteOnly), .host = parties[group.front()].front().key,
               .members = {}, .in_match = true, .players = 10, .teams = {{}, {}}, .lobby = {}, .mode = mode,
               .led_by = {}};
    for (std::size_t i : group) {
      const std::vector<Player>& party = parties[i];
      if (party.size() > 1) {
        // The party's room is done with: its members go along, and lose nothing.
        rooms_.erase(where_.at(party.front().key));
      }
      // A party plays on one team, the one with fewer players so far.
      auto& team = match.teams[match.teams[1].size() < match.teams[0].size() ? 1 : 0];
      for (const auto& p : party) {
        // A guest may have had a search of their own beside the leader's; it ends here as well, or
        // they could be matched again on the next pass.
        stop_waiting(p.key);
        // A larger party's room was erased above through its leader's where_ entry, so just the
        // index is left to clear. A player alone may still sit in someone else's room, and leave
        // tells the people there.
        if (party.size() > 1) where_.erase(p.key);
        else leave(p.key, events);
        match.members.push_back(p);
        team.push_back(p.name);
        if (p.key != party.front().key) match.led_by[p.key] = party.front().key;
      }
    }
    // Copied first, because match is moved from on the next line and its code could no longer be
    // relied on.
    const std::string code = match.code;
    const Room& made = rooms_[code] = std::move(match);
    const std::string& host = made.members.front().name;
    for (const auto& p : made.members) {
      where_[p.key] = code;
      // Drops any older result. Only leaders get a new one below; carried members learn of the
      // match through the party search path, which reads led_by.
      found_.erase(p.key);
      if (made.led_by.contains(p.key)) {
        // A member follows their leader in: the invite is theirs, the search was the leader's.
        tell(events, p.key, rooms::kMatchInvite, {{"code", code}, {"host", host}});
        continue;
      }
      // Rebuilds the party from led_by, leader first, since the match room holds one flat member
      // list.
      std::vector<std::string> party = {p.name};
      for (const auto& m : made.members)
        if (auto led = made.led_by.find(m.key); led != made.led_by.end() && led->second == p.key) party.push_back(m.name);
      rooms::Search search{.phase = p.key == made.host ? "host" : "join", .players = names(made.members),
                           .party = party, .mode = mode, .error = "", .teams = made.teams, .code = code};
      found_[p.key] = search;
      tell(events, p.key, rooms::kMatchFound, rooms::to_json(search));
      if (p.key != made.host) tell(events, p.key, rooms::kMatchInvite, {{"code", code}, {"host", host}});
    }
  }
}

// Holds the lock for the whole request, so matching and leaving are seen by others as one step.
// Each path either refuses or ends in answer.
Reply RoomService::serve(const std::string& path, const json& body, const Player& player) {
  std::lock_guard lock(mutex_);
  Events events;
  // Moves the events out, so it may be called once per request and only after everything has been
  // queued.
  auto answer = [&](json value) { return Reply{200, std::move(value), std::move(events)}; };
  const std::string& key = player.key;

  if (path == rooms::kHostPath) {
    std::string party = rooms::text_of(body, "party");
    if (party != rooms::kJoinable && party != rooms::kInviteOnly)
      return refused(400, rooms::kBadRequest, "a party is joinable or invite_only");
    int players = 10;
    // A missing or non-integer value keeps the default of 10, and others are clamped: 1 becomes 2
    // and 20 becomes 16. The contains check is needed because [] on a const json object requires
    // the key to exist.
    if (body.is_object() && body.contains("players") && body["players"].is_number_integer())
      players = std::clamp(body["players"].get<int>(), 2, 16);
    // The old room has to go first: once where_ points at the new room, leave could no longer find
    // the old one.
    leave(key, events);
    stop_waiting(key);
    found_.erase(key);
    Room room{.code = new_code(), .party = party, .host = key, .members = {player}, .in_match = false,
              .players = players, .teams = {}, .lobby = {}, .mode = {}, .led_by = {}};
    // Must come before the emplace, which moves room and its code away.
    where_[key] = room.code;
    auto [at, made] = rooms_.emplace(room.code, std::move(room));
    return answer(rooms::to_json(view(at->second, key)));
  }
  if (path == rooms::kJoinPath) {
    const std::string code = rooms::text_of(body, "code");
    auto at = rooms_.find(code);
    // An unknown code, an invite-only room and a running match all get the same answer.
    if (at == rooms_.end() || at->second.party != rooms::kJoinable || at->second.in_match)
      return refused(404, rooms::kRoomNotFound, "no room has that code");
    // Checked before leave below, which would otherwise take the player out of the very room they
    // ask for, and close it if they were its host.
    if (std::ranges::find(at->second.members, key, &Player::key) != at->second.members.end())
      return refused(409, rooms::kAlreadyIn, "the player is in that room already");
    if (at->second.members.size() >= static_cast<std::size_t>(at->second.players))
      return refused(409, rooms::kRoomFull, "the room is full");
    leave(key, events);
    stop_waiting(key);
    Room& room = rooms_.at(code);  // leaving may have changed the map, never this room
    room.members.push_back(player);
    where_[key] = code;
    tell_others(events, room, key, rooms::kMemberJoined,
                {{"code", code}, {"name", player.name}, {"members", names(room.members)}});
    return answer(rooms::to_json(view(room, key)));
  }
  if (path == rooms::kLeavePath) {
    leave(key, events);
    stop_waiting(key);
    found_.erase(key);
    return answer(json::object());
  }
  if (path == rooms::kRoomPath) {
    Room* room = room_of(key);
    return answer({{"room", room ? rooms::to_json(view(*room, key)) : json(nullptr)}});
  }
  if (path == rooms::kPartyPath) {
    Room* room = room_of(key);
    if (!room) return refused(409, rooms::kNotInRoom, "the player is in no room");
    if (room->host != key) return refused(403, rooms::kNotHost, "only the host sets the party");
    std::string party = rooms::text_of(body, "party");
    if (party != rooms::kJoinable && party != rooms::kInviteOnly)
      return refused(400, rooms::kBadRequest, "a party is joinable or invite_only");
    room->party = party;
    return answer(rooms::to_json(view(*room, key)));
  }
  if (path == rooms::kMapNotSharedPath) {
    Room* room = room_of(key);
    if (!room) return refused(409, rooms::kNotInRoom, "the player is in no room");
    // Only the host is told; a report from the host has nobody to go to and still succeeds.
    if (room->host != key) tell(events, room->host, rooms::kMapNotShared, {{"code", room->code}, {"name", player.name}});
    return answer(json::object());
  }
  if (path == rooms::kSearchPath) {
    auto modes = rooms::names_of(body, "modes");
    if (modes.empty()) return refused(400, rooms::kBadRequest, "a search needs modes");
    // Keeps one queue entry per player. Searching again means going to the back of the queue with
    // a new start time.
    stop_waiting(key);
    found_.erase(key);
    waiting_.push_back({player, std::move(modes), std::chrono::steady_clock::now()});
    // Runs before the answer is built, so the player who completes a group gets the finished match
    // in this reply, not a searching state.
    match_waiting(events);
    return answer(rooms::to_json(search_of(key)));
  }
  if (path == rooms::kStopPath) {
    // Read before the entry is removed. If the player was no longer waiting, perhaps because a
    // match was just made, the stored result is returned and not overwritten with "stopped".
    const bool was_waiting = std::ranges::find(waiting_, key, [](const Waiting& w) { return w.player.key; }) != waiting_.end();
    stop_waiting(key);
    rooms::Search search = search_of(key);
    if (was_waiting) {
      search = rooms::Search{};
      search.phase = "stopped";
      found_[key] = search;
    }
    return answer(rooms::to_json(search));
  }
  if (path == rooms::kSearchStatePath) return answer(rooms::to_json(search_of(key)));
  // Shows a guest the search their leader runs. Leaders, players without a room and guests whose
  // leader is not waiting get the default PartySearch.
  if (path == rooms::kPartySearchPath) {
    rooms::PartySearch out;
    Room* room = room_of(key);
    if (room && room->in_match && room->led_by.contains(key)) {
      // Carried into the leader's match.
      const std::string& leader = room->led_by.at(key);
      out.state = "found";
      out.modes = {room->mode};
      out.players = names(room->members);
      for (const auto& m : room->members)
        if (m.key == leader || (room->led_by.contains(m.key) && room->led_by.at(m.key) == leader))
          out.party.push_back(m.name);
    } else if (room && room->host != key && !room->in_match) {
      auto leader = std::ranges::find(waiting_, room->host, [](const Waiting& w) { return w.player.key; });
      if (leader != waiting_.end()) {
        out.state = "searching";
        out.modes = leader->modes;
        // A steady clock keeps the elapsed time right when the system time is changed.
        out.searching_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                 leader->since)
                               .count();
        out.players = search_of(room->host).players;
        out.party = names(room->members);
      }
    }
    return answer(rooms::to_json(out));
  }
  if (path == rooms::kTeamsPath) {
    Room* room = room_of(key);
    return answer({{"teams", room ? room->teams : std::vector<std::vector<std::string>>{}}});
  }
  if (path == rooms::kLobbyPath) {
    const std::string word = rooms::text_of(body, "state");
    if (!rooms::is_lobby_word(word)) return refused(400, rooms::kBadRequest, "not a lobby word");
    Room* room = room_of(key);
    if (!room) return refused(409, rooms::kNotInRoom, "the player is in no room");
    // Recorded before any leaving, because leave may erase the room. For the same reason room is
    // not used after the last check below.
    room->lobby.push_back(word);
    if (word == rooms::kLobbyEnd && room->in_match)
      tell_others(events, *room, key, rooms::kMatchEnded, {{"code", room->code}, {"reason", "ended"}});
    if (word == rooms::kLobbyLeave) leave(key, events);
    return answer(json::object());
  }
  if (path == rooms::kInvitePath) {
    Room* room = room_of(key);
    // Repeats the invite for a player already placed in a match. The host is refused too, having
    // no one else's match to join.
    if (!room || !room->in_match || room->host == key) return refused(409, rooms::kNotInRoom, "no match to join");
    tell(events, key, rooms::kMatchInvite, {{"code", room->code}, {"host", view(*room, key).host_name}});
    return answer(json::object());
  }
  return refused(404, "not_found", "no such path");
}

// Returns keys, not names, sorted and without repeats: a player who is both in a room and waiting
// appears once.
std::vector<std::string> RoomService::players() {
  std::lock_guard lock(mutex_);
  std::set<std::string> keys;
  for (const auto& [code, room] : rooms_)
    for (const auto& m : room.members) keys.insert(m.key);
  for (const auto& w : waiting_) keys.insert(w.player.key);
  return {keys.begin(), keys.end()};
}

// Removes players who stay unheard for gone_after_. With a grace of 5 s, a player first missed at
// 10 s is kept at 14 s and removed at 15 s. The caller gets the events to deliver.
std::vector<Addressed> RoomService::sweep(const std::set<std::string>& heard,
                                             std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  Events events;
  // Keys are collected up front because leave and stop_waiting change rooms_ and waiting_ during
  // the loop below.
  std::set<std::string> present;
  for (const auto& [code, room] : rooms_)
    for (const auto& m : room.members) present.insert(m.key);
  for (const auto& w : waiting_) present.insert(w.player.key);
  // Being heard once clears the record, so only unbroken silence counts. Players who are in no
  // room and not waiting are forgotten too.
  std::erase_if(unheard_since_, [&](const auto& u) { return !present.contains(u.first) || heard.contains(u.first); });
  for (const auto& key : present) {
    if (heard.contains(key)) continue;
    // try_emplace keeps the time already stored, so the count runs from the first sweep that
    // missed the player.
    auto [since, first] = unheard_since_.try_emplace(key, now);
    if (now - since->second < gone_after_) continue;
    unheard_since_.erase(since);
    leave(key, events, true);
    stop_waiting(key);
    found_.erase(key);
  }
  return events;
}

// Accepts 100 ms to 600 s, both included. As the grace is above zero, the sweep that first misses
// a player does not remove them.
bool RoomService::set_gone_after(std::chrono::milliseconds grace) {
  if (grace < std::chrono::milliseconds(100) || grace > std::chrono::seconds(600)) return false;
  std::lock_guard lock(mutex_);
  gone_after_ = grace;
  return true;
}

// A snapshot that lists players by name and leaves their keys out, which is why the host's key is
// looked up among the members.
json RoomService::state() {
  std::lock_guard lock(mutex_);
  json rooms = json::array();
  for (const auto& [code, room] : rooms_) {
    json members = json::array();
    std::string host;
    for (const auto& m : room.members) {
      members.push_back(m.name);
      if (m.key == room.host) host = m.name;
    }
    rooms.push_back({{"code", code}, {"party", room.party}, {"host", host}, {"members", members},
                     {"in_match", room.in_match}, {"teams", room.teams}, {"lobby", room.lobby}});
  }
  json waiting = json::array();
  for (const auto& w : waiting_) waiting.push_back({{"name", w.player.name}, {"modes", w.modes}});
  return {{"rooms", rooms}, {"waiting", waiting}, {"match_size", match_size_}};
}

}  // namespace tolva::fake_vastrel
