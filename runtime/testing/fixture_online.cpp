// The fixture statements that read the Vastrel client as the game's online
// menus and overlay do.
#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include <fmt/format.h>

#include "online/room_overlay.h"
#include "online/vastrel_overlay.h"
#include "rex/system/xam/vastrel.h"
#include "testing/fixture_statements.h"

namespace tolva::testing::fixture {

// The client's room and search in words: offline, working, connected,
// failed (the room), in_match, others (in the room), reachable (the
// service), searched (a search that ended).
bool VastrelIs(const std::string& word) {
  namespace v = rex::system::xam::vastrel;
  // Another program's step: the file it is told to wait for.
  if (word.starts_with("exists:")) return std::filesystem::exists(word.substr(7));
  const v::Status status = v::GetStatus();
  static const std::map<std::string, v::State> kStates = {
      {"offline", v::State::kOffline}, {"working", v::State::kWorking},
      {"connected", v::State::kConnected}, {"failed", v::State::kFailed}};
  if (auto state = kStates.find(word); state != kStates.end()) return status.state == state->second;
  if (word == "in_match") return status.in_match;
  if (word == "signed_in") return v::LiveSignedIn();
  if (word == "away") return !v::ServiceReachable();
  if (word == "refused") return !v::SignInRefusal().empty();
  if (word == "invited") return !v::Invitations().empty();
  if (word == "glow") return v::GetIdentity().glow;
  if (word == "others") return v::HasOtherMembers();
  if (word == "reachable") return v::ServiceReachable() && v::Connected();
  if (word == "searched") {
    const v::SearchPhase phase = v::GetSearchStatus().phase;
    return phase == v::SearchPhase::kHost || phase == v::SearchPhase::kJoin || phase == v::SearchPhase::kFailed;
  }
  throw Failure{"no Vastrel state " + word};
}

// Who the overlay lists, as it reads them: the player, the friends and the
// invitations; the overlay being asked for them refreshes them.
std::string VastrelLists() {
  namespace v = rex::system::xam::vastrel;
  v::SetOverlayShown(true);
  const v::Identity me = v::GetIdentity();
  std::string friends, invitations;
  for (const auto& f : v::Friends())
    friends += fmt::format("{}{} ({})", friends.empty() ? "" : ", ", f.name,
                           f.playing ? "playing" : f.online ? "online" : "offline");
  for (const auto& i : v::Invitations())
    invitations += fmt::format("{}{} from {}", invitations.empty() ? "" : ", ", i.id, i.from_name);
  return fmt::format("Vastrel lists {}#{} signed in {} refusal '{}': friends {}; invitations {}",
                     me.known ? me.gamertag : "?", me.tag, v::LiveSignedIn(), v::SignInRefusal(),
                     friends.empty() ? "none" : friends, invitations.empty() ? "none" : invitations);
}

// The line the overlay shows under each friend's name, in English.
std::string FriendLines() {
  namespace v = rex::system::xam::vastrel;
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  std::string lines;
  for (const auto& f : v::Friends())
    lines += fmt::format("{}{}: {}", lines.empty() ? "" : ", ", f.name, overlay::FriendLine(1, f, now.count()));
  return "Vastrel friend lines " + (lines.empty() ? std::string("none") : lines);
}

std::string VastrelNow() {
  namespace v = rex::system::xam::vastrel;
  const v::Status status = v::GetStatus();
  static constexpr const char* kWords[] = {"offline", "working", "connected", "failed"};
  std::string teams;
  for (const auto& team : v::MatchTeams()) {
    std::string names;
    for (const auto& name : team) names += (names.empty() ? "" : ",") + name;
    teams += (teams.empty() ? "" : " | ") + names;
  }
  const v::SearchStatus search = v::GetSearchStatus();
  // An error as the dialogs word it (in English).
  const std::string says = status.error.empty() ? "" : fmt::format(" \"{}\"", tolva::VastrelErrorText(1, status.error));
  return fmt::format("room {} {} host {} match {} party {} error '{}'{}, search {} {}, teams {}",
                     kWords[static_cast<int>(status.state) & 3], v::DisplayCode(status.code), status.host,
                     status.in_match, status.party_type == v::PartyType::kInviteOnly ? "invite_only" : "joinable",
                     status.error, says, static_cast<int>(search.phase), search.mode, teams.empty() ? "none" : teams);
}

}  // namespace tolva::testing::fixture
