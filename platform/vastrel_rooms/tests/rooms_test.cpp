/*
 * Checks that records survive a trip through JSON, that malformed answers come back as no room or
 * as defaults, and that paths and lobby words match exactly. The inputs are literals and in-memory
 * records, so no service has to run.
 */
#include <gtest/gtest.h>

#include "vastrel_rooms/rooms.h"

namespace tolva::rooms {
namespace {

TEST(VastrelRooms, ReadsBackWhatItWrites) {
  Room room{.code = "ABCD2345", .party = std::string(kInviteOnly), .host = true, .leader = true, .in_match = true,
            .host_name = "Brannoc#2210", .members = {"Brannoc#2210", "Ysolde#0381"}, .virtual_ip = 0x0A000002,
            .host_ip = 0x0A000001, .players = 10};
  // The defaulted comparison covers all members, including the order of names. The next check
  // sends the same room in its wrapped form through the same reader.
  EXPECT_EQ(read_room(to_json(room)), room);
  EXPECT_EQ(read_room(json{{"room", to_json(room)}}), room);
  Search search{.phase = "host", .players = {"A#1", "B#2"}, .party = {"A#1"}, .mode = "playlist:11", .error = "",
                .teams = {{"A#1"}, {"B#2"}}, .code = "ZZZZ0000"};
  EXPECT_EQ(read_search(to_json(search)), search);
  PartySearch party{.state = "searching", .modes = {"playlist:11"}, .searching_ms = 1500, .players = {"A#1"}, .party = {}};
  EXPECT_EQ(read_party_search(to_json(party)), party);
}

// Answers out of shape read as no room or the defaults, never a throw.
TEST(VastrelRooms, ReadsAnswersOutOfShapeAsDefaults) {
  // The codes fail for different reasons: lower case, a hyphen that makes nine characters, seven
  // characters, the excluded letter I, a number instead of a string, and nine characters inside a
  // wrapped room.
  for (const char* text : {"null", "[]", "7", "\"ABCD2345\"", R"({"room":null})", R"({"code":"abcd2345"})",
                           R"({"code":"ABCD-2345"})", R"({"code":"ABCD234"})", R"({"code":"ABCDI345"})",
                           R"({"code":12345678})", R"({"room":{"code":"ABCDEFGHJ"}})"})
    EXPECT_FALSE(read_room(json::parse(text))) << text;

  // The valid code is what keeps this room; the other fields fail one by one. The host address is
  // one past the 32-bit range, and 1e9 parses as a float, so players stays 10 instead of being
  // clamped to 64.
  auto room = read_room(json::parse(
      R"({"code":"ABCD2345","party":7,"host":"yes","members":["A#1",3,null,"B#2"],"virtual_ip":-1,"host_ip":4294967296,"players":1e9})"));
  ASSERT_TRUE(room);
  EXPECT_EQ(room->party, kJoinable);
  EXPECT_FALSE(room->host);
  EXPECT_EQ(room->members, (std::vector<std::string>{"A#1", "B#2"}));
  EXPECT_EQ(room->virtual_ip, 0u);
  EXPECT_EQ(room->host_ip, 0u);
  EXPECT_EQ(room->players, 10);

  // A phase this side does not know ends the search as failed, with a key the dialogs word.
  EXPECT_EQ(read_search(json::parse(R"({"phase":"teleporting"})")).phase, "failed");
  EXPECT_EQ(read_search(json::parse(R"({"phase":"teleporting"})")).error, "server");
  // An array has no members, so the phase reads as empty text, which is no known phase either.
  EXPECT_EQ(read_search(json::parse("[1,2]")).phase, "failed");
  EXPECT_EQ(read_search(json::parse(R"({"phase":"failed","error":"party_too_big"})")).error, "party_too_big");
  // A team out of shape keeps its place, empty.
  EXPECT_EQ(read_teams(json::parse(R"({"teams":[["A#1",2],"B#2",["C#3"]]})")),
            (std::vector<std::vector<std::string>>{{"A#1"}, {}, {"C#3"}}));
  // An object keyed by number is not taken for a list, so there are no teams at all.
  EXPECT_TRUE(read_teams(json::parse(R"({"teams":{"0":["A#1"]}})")).empty());

  EXPECT_EQ(read_party_search(json::parse(R"({"state":"lost","searching_ms":-4})")).state, "idle");
  EXPECT_EQ(read_party_search(json::parse(R"({"searching_ms":-4})")).searching_ms, 0);
}

TEST(VastrelRooms, KnowsItsPathsAndLobbyWords) {
  for (auto path : kPaths) EXPECT_TRUE(is_room_path(path)) << path;
  // Near misses: a bare prefix, a trailing slash, another case, a foreign path and empty text.
  for (const char* path : {"/v1/rooms", "/v1/rooms/host/", "/V1/rooms/host", "/v1/friends/room", ""})
    EXPECT_FALSE(is_room_path(path)) << path;
  for (auto word : {kLobbyReady, kLobbyLost, kLobbyEnd, kLobbyLeave, kLobbyHold}) EXPECT_TRUE(is_lobby_word(word));
  EXPECT_FALSE(is_lobby_word("Ready"));
}

}  // namespace
}  // namespace tolva::rooms
