// How tolva-fake-vastrel serves the game's rooms and matches, in the paths
// and shapes of the platform's room protocol (platform/vastrel_rooms): rooms
// with their codes, hosts and members, joinable or invite-only, and a versus
// search that makes a match of the players waiting for a common mode, a party
// leader's members carried along on the leader's team. A player whose event
// channels stay closed for a while is gone, as if they had left.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_vastrel/service.h"
#include "vastrel_rooms/rooms.h"

namespace tolva::fake_vastrel {

// A signed-in player: the device key of their session and "gamertag#tag".
struct Player {
  std::string key;
  std::string name;
};

class RoomService {
 public:
  explicit RoomService(std::uint32_t seed);

  // The answer to one of the room and match paths, with the events it raises
  // for the players concerned.
  Reply serve(const std::string& path, const nlohmann::json& body, const Player& player);

  // For the control: the rooms, the searches and what the lobbies heard.
  nlohmann::json state();
  // The players a match takes (2 to 10; at start 2).
  bool set_match_size(int players);

  // Everyone in a room or a search, by key.
  std::vector<std::string> players();
  // Takes out, as if they had left, the players not `heard` (with no event
  // channel open) at every sweep through the grace; a match's host so gone is
  // told to the others as silent. The events to send.
  std::vector<Addressed> sweep(const std::set<std::string>& heard, std::chrono::steady_clock::time_point now);
  // The grace (0.1 to 600 s; at start 15 s).
  bool set_gone_after(std::chrono::milliseconds grace);

 private:
  struct Room {
    std::string code;
    std::string party;
    std::string host;  // key
    std::vector<Player> members;  // the host first
    bool in_match = false;
    int players = 10;
    std::vector<std::vector<std::string>> teams;
    std::vector<std::string> lobby;  // the lobby words heard, in order
    std::string mode;  // a match's
    std::map<std::string, std::string> led_by;  // a match's party members carried along: key, their leader's key
  };
  struct Waiting {
    Player player;
    std::vector<std::string> modes;
    std::chrono::steady_clock::time_point since;
  };
  using Events = std::vector<Addressed>;

  std::string new_code();
  rooms::Room view(const Room& room, const std::string& key) const;
  Room* room_of(const std::string& key);
  const Room* room_of(const std::string& key) const;
  void tell(Events& events, const std::string& key, std::string_view event, const nlohmann::json& data) const;
  void tell_others(Events& events, const Room& room, const std::string& key, std::string_view event,
                   const nlohmann::json& data) const;
  // The player leaves their room, if any; a host's room is lost to the
  // others, or in a match passes to the next member (told as "silent" when
  // the host went without a word).
  void leave(const std::string& key, Events& events, bool silent = false);
  // The waiting player with the members of the room they lead, the leader first.
  std::vector<Player> party_of(const Player& leader) const;
  rooms::Search search_of(const std::string& key) const;
  void stop_waiting(const std::string& key);
  // A match of the waiting players, when enough of them share a mode.
  void match_waiting(Events& events);

  std::mutex mutex_;
  std::mt19937 random_;
  std::map<std::string, Room> rooms_;           // by code
  std::map<std::string, std::string> where_;    // key: code
  std::vector<Waiting> waiting_;                // in the order they came
  std::map<std::string, rooms::Search> found_;  // key: the search as it ended
  int match_size_ = 2;
  std::chrono::milliseconds gone_after_{15'000};
  std::map<std::string, std::chrono::steady_clock::time_point> unheard_since_;  // key
};

}  // namespace tolva::fake_vastrel
